// Records of the simulated accounts: a position and an account's equity, as
// Python sees them. Plain values: made, moved and queued without the
// interpreter (an equity change waits in its push queue as one of these).
#pragma once

#include <cstdint>
#include <string>

namespace halvex::records {

// One position of an account in one instrument; the market as its lower-case
// name, the codes as their numbers.
struct Position {
    std::int64_t account_id = 0;
    std::string market;
    std::string code;
    std::int32_t position_dir = 0;
    std::int32_t hedge_flag = 0;
    std::int32_t position_date = 0;
    double yd_position = 0.0;
    double position = 0.0;
    double long_frozen = 0.0;
    double short_frozen = 0.0;
    double long_close_order_frozen = 0.0;
    double short_close_order_frozen = 0.0;
    double long_frozen_amount = 0.0;
    double short_frozen_amount = 0.0;
    double open_volume = 0.0;
    double close_volume = 0.0;
    double open_amount = 0.0;
    double close_amount = 0.0;
    double position_cost = 0.0;
    double pre_margin = 0.0;
    double use_margin = 0.0;
    double frozen_margin = 0.0;
    double frozen_cash = 0.0;
    double frozen_commission = 0.0;
    double cash_in = 0.0;
    double commission = 0.0;
    double close_profit = 0.0;
    double position_profit = 0.0;
    double pre_settlement_price = 0.0;
    double settlement_price = 0.0;
    std::int32_t trading_day = 0;
    std::int64_t settlement_id = 0;
    double open_cost = 0.0;
    double exchange_margin = 0.0;
    double comb_position = 0.0;
    double comb_long_frozen = 0.0;
    double comb_short_frozen = 0.0;
    double close_profit_by_date = 0.0;
    double close_profit_by_trade = 0.0;
    double today_position = 0.0;
    double close_order_frozen = 0.0;
    double margin_rate_by_money = 0.0;
    double margin_rate_by_volume = 0.0;
    double strike_frozen = 0.0;
    double strike_frozen_amount = 0.0;
    double abandon_frozen = 0.0;
    double yd_strike_frozen = 0.0;
    std::int32_t precision = 0;
    std::int64_t trade_id = 0;
};

// The funds of one account at one moment.
struct AccountEquityInfo {
    std::int64_t id = 0;
    std::string name;
    std::int32_t account_type = 0;
    std::int64_t user_id = 0;
    double valid_cash = 0.0;
    double order_frozen = 0.0;
    double total_margin_frozen = 0.0;
    double future_margin_frozen = 0.0;
    double options_margin_frozen = 0.0;
    double static_value = 0.0;
    double dynamic_equity = 0.0;
    double total_profit = 0.0;
    double total_holding_value = 0.0;
    double stock_holding_value = 0.0;
    double future_holding_value = 0.0;
    double options_holding_value = 0.0;
    double stock_float_profit = 0.0;
    double future_float_profit = 0.0;
    double options_float_profit = 0.0;
    double future_close_profit = 0.0;
    double today_commission_fee = 0.0;
};

}  // namespace halvex::records
