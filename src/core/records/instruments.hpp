// Instrument reference records, market codes and the price-change input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvex::records {

// Listing and delisting dates are held as text, unlike the int32 dates of TargetInfo.
struct StockInfo {
    std::string market;
    std::string code;
    std::string abbrev_name;
    std::string name;
    std::string type;
    std::string listed_date;
    std::string de_listed_date;
    double round_lot = 0.0;
};

struct FutureInfo {
    std::string market;
    std::string code;
    // May be absent; nullopt is kept apart from an empty string.
    std::optional<std::string> underlying_target;
    std::string name;
    std::string type;
    std::string listed_date;
    std::string de_listed_date;
    std::string settlement;
    std::string product;
    double margin_rate = 0.0;
    double round_lot = 0.0;
    double multiplier = 0.0;
    double commission = 0.0;
    std::string commission_unit;
    double min_move = 0.0;
};

// Fee, margin and option fields of one instrument together; its dates are int32 values rather than
// text.
struct TargetInfo {
    std::string market;
    std::string code;
    std::string name;
    std::int32_t target_type = 0;
    double multiple = 0.0;
    double min_move = 0.0;
    double trading_fee_open = 0.0;
    double trading_fee_close = 0.0;
    double trading_fee_close_today = 0.0;
    std::string trading_fee_unit;
    double long_margin = 0.0;
    double short_margin = 0.0;
    std::string option_type;
    std::string call_or_put;
    // All five dates default to 0 when not filled.
    std::int32_t listed_date = 0;
    std::int32_t last_trading_date = 0;
    std::int32_t de_listed_date = 0;
    std::int32_t exercise_date = 0;
    std::int32_t delivery_date = 0;
    double cm_unit = 0.0;
    double exercise_price = 0.0;
    double margin_unit = 0.0;
};

// The bare pair of market and code that most records here open with.
struct MarketCode {
    std::string market;
    std::string code;
};

// A contract id paired with an int32 date; it carries no market field.
struct MainContractInfo {
    std::string order_book_id;
    std::int32_t date = 0;
};

// One futures contract of a market.
struct CodeInfo {
    std::string market;
    std::string code;
    // Optional like underlying_target: nullopt when no trading code is given.
    std::optional<std::string> trading_code;
    std::string name;
    std::string short_en;
    std::string listed_date;
    std::string de_listed_date;
    // Trading hours as a flat int32 list, empty by default.
    std::vector<std::int32_t> trading_hours;
    // Both default to 0.0 until filled.
    double contract_multiple = 0.0;
    double min_tick = 0.0;
};

// One member of an index or block.
struct IndexCodeInfo {
    std::string market;
    std::string code;
    std::string name;
    std::string block_name;
    // The member's weight in the block on the given date; 0.0 by default.
    double weight = 0.0;
    std::int32_t date = 0;
};

// Price change of one instrument, handed in for order analysis.
struct TargetUpdownInfo {
    std::string market;
    std::string code;
    std::string name;
    double updown = 0.0;
    double last_price = 0.0;
};

}  // namespace halvex::records
