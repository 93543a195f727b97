// DataFetcher reference replies: instrument lists (contracts, stocks,
// futures, general instruments, index constituents, main contracts), margin
// and commission rates, and the recorded history of instruments. Decoded
// only. Fields nothing reads are still kept, named by kind and number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "messages/market_code.hpp"
#include "wire/engine.hpp"

namespace halvex::messages {

struct CodeInfo {
    Exchange market = Exchange::none;
    std::string code;
    std::optional<std::string> trading_code;
    std::string name;
    std::string short_en;
    std::int32_t listed_date = 0;     // yyyymmdd
    std::int32_t de_listed_date = 0;  // yyyymmdd
    std::vector<std::int32_t> trading_hours;
    double contract_multiple = 0.0;
    double min_tick = 0.0;
};

struct StockInfo {
    Exchange market = Exchange::none;
    std::string code;
    std::string abbrev_name;
    std::string name;
    std::string type;
    double round_lot = 0.0;
    std::int32_t listed_date = 0;
    std::int32_t de_listed_date = 0;
};

struct FutureInfo {
    Exchange market = Exchange::none;
    std::string code;
    std::optional<std::string> underlying_target;
    std::string name;
    std::string type;
    double margin_rate = 0.0;
    double round_lot = 0.0;
    std::optional<std::int32_t> listed_date;
    double multiplier = 0.0;
    std::optional<std::int32_t> de_listed_date;
    std::string settlement;
    std::string product;
    double min_move = 0.0;
    double commission = 0.0;
    std::string commission_unit;
};

struct TargetInfo {
    Exchange market = Exchange::none;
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
    std::int32_t listed_date = 0;
    std::int32_t last_trading_date = 0;
    std::int32_t de_listed_date = 0;
    std::int32_t exercise_date = 0;
    std::int32_t delivery_date = 0;
    double cm_unit = 0.0;
    double exercise_price = 0.0;
    double margin_unit = 0.0;
};

struct IndexCodeInfo {
    Exchange market = Exchange::none;
    std::string code;
    std::string name;
    std::string block_name;
    double weight = 0.0;
    std::int32_t date = 0;
};

struct MainContract {
    Exchange market = Exchange::none;
    std::string text_2;
    std::string code;
    std::string text_4;
    std::int32_t date = 0;
    double value_6 = 0.0;
    std::string text_7;
};

struct CodeInfoList {
    std::vector<CodeInfo> items;
};
struct StockInfoList {
    std::vector<StockInfo> items;
};
struct FutureInfoList {
    std::vector<FutureInfo> items;
};
struct TargetInfoList {
    std::vector<TargetInfo> items;
};
struct IndexCodeInfoList {
    std::vector<IndexCodeInfo> items;
};
struct MainContractList {
    std::vector<MainContract> items;
};

// Margin-rate kinds: five values; 5 is absent.
inline constexpr std::uint8_t MARGIN_KIND_COUNT = 5;

struct MarginRate {
    Exchange market = Exchange::none;
    std::string text_2;
    std::string text_3;
    std::string text_4;
    std::string text_5;
    std::uint8_t kind_6 = 0;
    double long_ratio_by_money = 0.0;
    double long_ratio_by_volume = 0.0;
    double short_ratio_by_money = 0.0;
    double short_ratio_by_volume = 0.0;
    std::int32_t number_11 = 0;
};

struct CommissionRate {
    Exchange market = Exchange::none;
    std::string text_2;
    std::string text_3;
    std::string text_4;
    std::string text_5;
    double open_ratio_by_money = 0.0;
    double open_ratio_by_volume = 0.0;
    double close_ratio_by_money = 0.0;
    double close_ratio_by_volume = 0.0;
    double close_today_ratio_by_money = 0.0;
    double close_today_ratio_by_volume = 0.0;
};

// Each part is present from the start; a later occurrence merges into it.
struct MarginAndCommissionRate {
    MarketCode market_code;
    MarginRate margin_rate;
    CommissionRate commission_rate;
};

struct MarginAndCommissionList {
    std::vector<MarginAndCommissionRate> items;
};

struct HistoryInstrumentData {
    std::int64_t datetime = 0;
    double settlement = 0.0;
    double open_interest = 0.0;
    double prev_close = 0.0;
    double prev_settlement = 0.0;
    bool is_suspended = false;
    bool is_st = false;
    bool is_delisted = false;
    double up_limit_price = 0.0;
    double down_limit_price = 0.0;
};

struct InstrumentHistory {
    Exchange market = Exchange::none;
    std::string code;
    std::vector<HistoryInstrumentData> history_data;
};

struct HistoryInstrumentList {
    std::vector<InstrumentHistory> items;
};

extern const wire::TableOf<CodeInfoList> CODE_INFO_LIST;
extern const wire::TableOf<StockInfoList> STOCK_INFO_LIST;
extern const wire::TableOf<FutureInfoList> FUTURE_INFO_LIST;
extern const wire::TableOf<TargetInfoList> TARGET_INFO_LIST;
extern const wire::TableOf<IndexCodeInfoList> INDEX_CODE_INFO_LIST;
extern const wire::TableOf<MainContractList> MAIN_CONTRACT_LIST;
extern const wire::TableOf<MarginAndCommissionList> MARGIN_AND_COMMISSION_LIST;
extern const wire::TableOf<HistoryInstrumentList> HISTORY_INSTRUMENT_LIST;

wire::Error merge_code_info_list(CodeInfoList& m, wire::Reader& in) noexcept;
wire::Error merge_stock_info_list(StockInfoList& m, wire::Reader& in) noexcept;
wire::Error merge_future_info_list(FutureInfoList& m, wire::Reader& in) noexcept;
wire::Error merge_target_info_list(TargetInfoList& m, wire::Reader& in) noexcept;
wire::Error merge_index_code_info_list(IndexCodeInfoList& m, wire::Reader& in) noexcept;
wire::Error merge_main_contract_list(MainContractList& m, wire::Reader& in) noexcept;
wire::Error merge_margin_and_commission_list(MarginAndCommissionList& m, wire::Reader& in) noexcept;
wire::Error merge_history_instrument_list(HistoryInstrumentList& m, wire::Reader& in) noexcept;

}  // namespace halvex::messages
