// The simulated-account converters: reply records to the values of
// PyPosition and PyAccountEquityInfo (and, with the task records, PyOrder and
// PyAccount). A code the decoder kept as absent (its value was outside the
// enumeration) has no value to give: the record is refused.
#include <string>
#include <utility>

#include "api/converters.hpp"
#include "core/dates.hpp"
#include "core/internal_error.hpp"
#include "core/market.hpp"

namespace halvex::api {

namespace {

// A code of count values, as the record's integer; absent (count) refuses
// the record.
std::int32_t code_value(std::uint8_t code, std::uint8_t count, const char* record, const char* field) {
    // Any code at or above count ends in internal_error, with a message naming the record and
    // field, such as "PyPosition.hedge_flag". For example, with count 3, the absent value 3 fails
    // and 2 comes back as 2.
    if (code >= count) internal_error(std::string(record) + "." + field + ": the reply's code is outside its range");
    // Widening the in-range byte to int32 keeps its number.
    return code;
}

// Looks up the name by number, so domestic code v is named as Market v. The name is right only
// while the two enumerations share their first DOMESTIC_MARKET_COUNT values.
std::string domestic_market_name(DomesticMarket market, const char* record) {
    const auto v = static_cast<std::uint8_t>(market);
    // A code at or past DOMESTIC_MARKET_COUNT gives no name. It ends in internal_error with
    // "<record>.market" in the text.
    if (v >= DOMESTIC_MARKET_COUNT) internal_error(std::string(record) + ".market: the reply's code is outside its range");
    return market_name(static_cast<Market>(v));
}

}  // namespace

// Only the code string is moved out; every other field is copied as it is. A bad market,
// position_dir or hedge_flag does not yield nullopt here, because it goes through internal_error.
records::Position convert_position(messages::Position&& p) {
    return {
        .account_id = p.account_id,
        .market = domestic_market_name(p.market, "PyPosition"),
        .code = std::move(p.code),
        .position_dir = code_value(p.position_dir, messages::POSITION_DIR_COUNT, "PyPosition", "position_dir"),
        .hedge_flag = code_value(p.hedge_flag, messages::HEDGE_FLAG_COUNT, "PyPosition", "hedge_flag"),
        .position_date = p.position_date,
        .yd_position = p.yd_position,
        .position = p.position,
        .long_frozen = p.long_frozen,
        .short_frozen = p.short_frozen,
        .long_close_order_frozen = p.long_close_order_frozen,
        .short_close_order_frozen = p.short_close_order_frozen,
        .long_frozen_amount = p.long_frozen_amount,
        .short_frozen_amount = p.short_frozen_amount,
        .open_volume = p.open_volume,
        .close_volume = p.close_volume,
        .open_amount = p.open_amount,
        .close_amount = p.close_amount,
        .position_cost = p.position_cost,
        .pre_margin = p.pre_margin,
        .use_margin = p.use_margin,
        .frozen_margin = p.frozen_margin,
        .frozen_cash = p.frozen_cash,
        .frozen_commission = p.frozen_commission,
        .cash_in = p.cash_in,
        .commission = p.commission,
        .close_profit = p.close_profit,
        .position_profit = p.position_profit,
        .pre_settlement_price = p.pre_settlement_price,
        .settlement_price = p.settlement_price,
        .trading_day = p.trading_day,
        .settlement_id = p.settlement_id,
        .open_cost = p.open_cost,
        .exchange_margin = p.exchange_margin,
        .comb_position = p.comb_position,
        .comb_long_frozen = p.comb_long_frozen,
        .comb_short_frozen = p.comb_short_frozen,
        .close_profit_by_date = p.close_profit_by_date,
        .close_profit_by_trade = p.close_profit_by_trade,
        .today_position = p.today_position,
        .close_order_frozen = p.close_order_frozen,
        .margin_rate_by_money = p.margin_rate_by_money,
        .margin_rate_by_volume = p.margin_rate_by_volume,
        .strike_frozen = p.strike_frozen,
        .strike_frozen_amount = p.strike_frozen_amount,
        .abandon_frozen = p.abandon_frozen,
        .yd_strike_frozen = p.yd_strike_frozen,
        .precision = p.precision,
        .trade_id = p.trade_id,
    };
}

// This is the converter that dispatch_pushed_message uses for equity pushes. Returning nullopt
// makes queue_pushed return false, so nothing is queued and BAD_PUSH_TEXT is logged.
std::optional<records::AccountEquityInfo> convert_account_equity(messages::AccountEquity&& e) {
    // Any account_type at or above ACCOUNT_TYPE_COUNT refuses the record, including the absent
    // value ACCOUNT_TYPE_COUNT itself.
    if (e.account_type >= messages::ACCOUNT_TYPE_COUNT) return std::nullopt;
    // account_type passes through as its raw in-range code, not a name. Only the name string is
    // moved; the amounts are copied.
    return records::AccountEquityInfo{
        .id = e.id,
        .name = std::move(e.name),
        .account_type = e.account_type,
        .user_id = e.user_id,
        .valid_cash = e.valid_cash,
        .order_frozen = e.order_frozen,
        .total_margin_frozen = e.total_margin_frozen,
        .future_margin_frozen = e.future_margin_frozen,
        .options_margin_frozen = e.options_margin_frozen,
        .static_value = e.static_value,
        .dynamic_equity = e.dynamic_equity,
        .total_profit = e.total_profit,
        .total_holding_value = e.total_holding_value,
        .stock_holding_value = e.stock_holding_value,
        .future_holding_value = e.future_holding_value,
        .options_holding_value = e.options_holding_value,
        .stock_float_profit = e.stock_float_profit,
        .future_float_profit = e.future_float_profit,
        .options_float_profit = e.options_float_profit,
        .future_close_profit = e.future_close_profit,
        .today_commission_fee = e.today_commission_fee,
    };
}

}  // namespace halvex::api
