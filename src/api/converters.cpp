/*
 * Converts decoded reply messages into the record structs handed to Python, with one function per
 * message type. Each function takes its message by rvalue reference, so strings and vectors are
 * moved out and the message must not be read afterwards. Wire markets become names through
 * market_name or market_text, and dates become text through yyyymmdd_to_text or format_datetime.
 * An enumerated code that the decoder kept as absent (at or above its count) is handled in one of
 * two ways: orders, accounts and positions pass it to internal_error, while real-time bars and
 * account equity are returned as nullopt. Report conversions pass most sections through whole and
 * rebuild only holdings' markets and factor parameters.
 */
#include "api/converters.hpp"

#include <string>
#include <utility>

#include "core/dates.hpp"
#include "core/internal_error.hpp"
#include "core/market.hpp"
#include "core/records/numeric.hpp"

namespace halvex::api {

namespace {

// A date of an optional reply field: its text when present, else empty.
std::string optional_date_text(const std::optional<std::int32_t>& date) {
    // An absent date gives an empty string without calling yyyymmdd_to_text. A present value goes
    // through the same formatting that convert_stock_info applies to its required dates.
    return date ? yyyymmdd_to_text(*date) : std::string();
}

}  // namespace

// Scalars are copied, and the four depth vectors ask, bid, ask_vol and bid_vol are moved, so t's
// vectors are left moved-from.
records::TickData convert_tick(messages::TickData&& t) {
    // The phase code of the reply is not carried: the attribute stays empty.
    return {
        .datetime = t.datetime,
        .prev_close = t.prev_close,
        .num_trades = t.num_trades,
        .volume = t.volume,
        .total_turnover = t.total_turnover,
        .trading_phase_code = {},
        .last = t.last,
        .open = t.open,
        .high = t.high,
        .low = t.low,
        .close = t.close,
        .open_interest = t.open_interest,
        .prev_settlement = t.prev_settlement,
        .limit_up = t.limit_up,
        .limit_down = t.limit_down,
        .ask = std::move(t.ask),
        .bid = std::move(t.bid),
        .ask_vol = std::move(t.ask_vol),
        .bid_vol = std::move(t.bid_vol),
        .settlement = t.settlement,
    };
}

// Every remaining bar field is copied straight across. Unlike convert_rt_bar, this carries no
// market or code and cannot fail.
records::MinOrDayData convert_bar(messages::Bar&& bar) {
    // Field 6 of a bar is not carried.
    return {
        .datetime = bar.datetime,
        .open = bar.open,
        .high = bar.high,
        .low = bar.low,
        .close = bar.close,
        .volume = bar.volume,
        .total_turnover = bar.total_turnover,
        .open_interest = bar.open_interest,
    };
}

std::optional<records::RtMinOrDayData> convert_rt_bar(messages::RtBar&& bar) {
    // A market that arrived outside the known ones names no exchange: the bar
    // is not queued as one of some other market.
    const std::optional<std::string_view> market = market_text(bar.market);
    // An unknown market drops the whole record as nullopt, where domestic_market_name below calls
    // internal_error for the same case.
    if (!market) return std::nullopt;
    // The market text is copied into an owning string because market_text yields only a view. The
    // code string is moved out of the bar.
    return records::RtMinOrDayData{
        .datetime = bar.datetime,
        .market = std::string(*market),
        .code = std::move(bar.code),
        .open = bar.open,
        .high = bar.high,
        .low = bar.low,
        .close = bar.close,
        .settlement = bar.settlement,
        .volume = bar.volume,
        .total_turnover = bar.total_turnover,
        .open_interest = bar.open_interest,
    };
}

// Only the three identifiers are carried over, and none of them is checked, so this function never
// returns nullopt.
std::optional<records::OrderChangeInfo> convert_order_change(messages::OrderStatusChange&& change) {
    return records::OrderChangeInfo{
        .account_id = change.account_id,
        .sys_id = change.sys_id,
        .client_id = change.client_id,
    };
}

// Both dates are formatted unconditionally, unlike convert_future_info, where either date may be
// absent and then becomes empty text.
records::StockInfo convert_stock_info(messages::StockInfo&& s) {
    // market_name gives the text of the wire market. The string fields are moved out of s and
    // round_lot is copied.
    return {
        .market = market_name(s.market),
        .code = std::move(s.code),
        .abbrev_name = std::move(s.abbrev_name),
        .name = std::move(s.name),
        .type = std::move(s.type),
        .listed_date = yyyymmdd_to_text(s.listed_date),
        .de_listed_date = yyyymmdd_to_text(s.de_listed_date),
        .round_lot = s.round_lot,
    };
}

// The listing and delisting dates are optional in this message and go through optional_date_text.
// The numeric terms (margin rate, lot, multiplier, commission, minimum move) are copied as they
// arrived.
records::FutureInfo convert_future_info(messages::FutureInfo&& f) {
    return {
        .market = market_name(f.market),
        .code = std::move(f.code),
        .underlying_target = std::move(f.underlying_target),
        .name = std::move(f.name),
        .type = std::move(f.type),
        .listed_date = optional_date_text(f.listed_date),
        .de_listed_date = optional_date_text(f.de_listed_date),
        .settlement = std::move(f.settlement),
        .product = std::move(f.product),
        .margin_rate = f.margin_rate,
        .round_lot = f.round_lot,
        .multiplier = f.multiplier,
        .commission = f.commission,
        .commission_unit = std::move(f.commission_unit),
        .min_move = f.min_move,
    };
}

// The target's dates are passed through as their reply values, with none of the text formatting
// used for stock, future and code info.
records::TargetInfo convert_target_info(messages::TargetInfo&& t) {
    return {
        .market = market_name(t.market),
        .code = std::move(t.code),
        .name = std::move(t.name),
        .target_type = t.target_type,
        .multiple = t.multiple,
        .min_move = t.min_move,
        .trading_fee_open = t.trading_fee_open,
        .trading_fee_close = t.trading_fee_close,
        .trading_fee_close_today = t.trading_fee_close_today,
        .trading_fee_unit = std::move(t.trading_fee_unit),
        .long_margin = t.long_margin,
        .short_margin = t.short_margin,
        .option_type = std::move(t.option_type),
        .call_or_put = std::move(t.call_or_put),
        .listed_date = t.listed_date,
        .last_trading_date = t.last_trading_date,
        .de_listed_date = t.de_listed_date,
        .exercise_date = t.exercise_date,
        .delivery_date = t.delivery_date,
        .cm_unit = t.cm_unit,
        .exercise_price = t.exercise_price,
        .margin_unit = t.margin_unit,
    };
}

// Only the market becomes its name. Weight and date are copied unchanged, and the three strings
// are moved.
records::IndexCodeInfo convert_index_code_info(messages::IndexCodeInfo&& i) {
    return {
        .market = market_name(i.market),
        .code = std::move(i.code),
        .name = std::move(i.name),
        .block_name = std::move(i.block_name),
        .weight = i.weight,
        .date = i.date,
    };
}

records::MainContractInfo convert_main_contract(messages::MainContract&& m) {
    // The order book id is rebuilt as market name, a point, and the code. With a market named M
    // and code "rb2410", for example, it becomes "M.rb2410". m.code is an lvalue in the
    // concatenation, so it is copied rather than moved.
    return {.order_book_id = market_name(m.market) + "." + m.code, .date = m.date};
}

// Both dates are formatted as text. Trading hours and the names move over as they arrived, and the
// multiple and minimum tick are copied.
records::CodeInfo convert_code_info(messages::CodeInfo&& c) {
    return {
        .market = market_name(c.market),
        .code = std::move(c.code),
        .trading_code = std::move(c.trading_code),
        .name = std::move(c.name),
        .short_en = std::move(c.short_en),
        .listed_date = yyyymmdd_to_text(c.listed_date),
        .de_listed_date = yyyymmdd_to_text(c.de_listed_date),
        .trading_hours = std::move(c.trading_hours),
        .contract_multiple = c.contract_multiple,
        .min_tick = c.min_tick,
    };
}

records::MarginAndCommissionRate convert_margin_and_commission(messages::MarginAndCommissionRate&& rate) {
    // m and c are references into rate. They are read only for doubles, so moving
    // rate.market_code.code below does not disturb them.
    const messages::MarginRate& m = rate.margin_rate;
    const messages::CommissionRate& c = rate.commission_rate;
    // The flat reply ratios are regrouped into the record's nested margin_rate and commission_rate
    // members field by field, with no value changed.
    return {
        .market = market_name(rate.market_code.market),
        .code = std::move(rate.market_code.code),
        .margin_rate =
            {
                .long_ratio_by_money = m.long_ratio_by_money,
                .long_ratio_by_volume = m.long_ratio_by_volume,
                .short_ratio_by_money = m.short_ratio_by_money,
                .short_ratio_by_volume = m.short_ratio_by_volume,
            },
        .commission_rate =
            {
                .open_ratio_by_money = c.open_ratio_by_money,
                .open_ratio_by_volume = c.open_ratio_by_volume,
                .close_ratio_by_money = c.close_ratio_by_money,
                .close_ratio_by_volume = c.close_ratio_by_volume,
                .close_today_ratio_by_money = c.close_today_ratio_by_money,
                .close_today_ratio_by_volume = c.close_today_ratio_by_volume,
            },
    };
}

records::MarketCode convert_market_code(messages::MarketCode&& code) {
    // The plain market-code pair: the market becomes its name, and the code is moved.
    return {.market = market_name(code.market), .code = std::move(code.code)};
}

// Each row of values arrives wrapped in a DoubleList message. Its inner vector is moved out, so
// the result is a plain vector of vectors in the same row order. For example, a reply with three
// DoubleList rows gives data.values of size three.
records::FactorData convert_factor_data(messages::FactorData&& reply) {
    records::FactorData data;
    data.dates = std::move(reply.dates);
    // Reserving the row count up front means the loop's push_back never reallocates.
    data.values.reserve(reply.values.size());
    for (messages::DoubleList& row : reply.values) data.values.push_back(std::move(row.values));
    return data;
}

// ---- simulated accounts ------------------------------------------------------
// A code the decoder kept as absent (its value was outside the enumeration)
// has no value to give: the record is refused.

namespace {

// A code of count values, as the record's integer; absent (count) refuses
// the record.
std::int32_t code_value(std::uint8_t code, std::uint8_t count, const char* record, const char* field) {
    // The count is also the absent marker, so any code at or above it is refused. With a count of
    // 4, codes 0 to 3 pass, while 4 calls internal_error with a message such as
    // "PyOrder.order_act: the reply's code is outside its range".
    if (code >= count) internal_error(std::string(record) + "." + field + ": the reply's code is outside its range");
    return code;
}

// This is code_value's counterpart for markets. A market with no text reaches internal_error
// naming the record's market field, and a known one is copied out of the view.
std::string domestic_market_name(DomesticMarket market, const char* record) {
    const std::optional<std::string_view> text = market_text(market);
    if (!text) internal_error(std::string(record) + ".market: the reply's code is outside its range");
    return std::string(*text);
}

}  // namespace

// Each of the five enumerated fields goes through code_value with its own count, so a single
// out-of-range code stops the whole order. Create and fill times go through format_datetime, and
// the three quantities go through records::saturating_int64, while prices and frozen cash stay
// doubles.
records::Order convert_order(messages::SimOrder&& o) {
    using namespace messages;
    // The order's name is not carried (the reply's text 9 is dropped);
    // quantities arrive as doubles and are shown as integers.
    return {
        .account_id = o.account_id,
        .atm_order_id = o.atm_order_id,
        .client_order_id = o.client_order_id,
        .market = domestic_market_name(o.market, "PyOrder"),
        .code = std::move(o.code),
        .name = {},
        .order_act = code_value(o.order_act, ORDER_ACT_COUNT, "PyOrder", "order_act"),
        .order_ctg = code_value(o.order_ctg, ORDER_CTG_COUNT, "PyOrder", "order_ctg"),
        .offset_flag = code_value(o.offset_flag, OFFSET_FLAG_COUNT, "PyOrder", "offset_flag"),
        .order_time_in_force = code_value(o.order_time_in_force, TIME_IN_FORCE_COUNT, "PyOrder", "order_time_in_force"),
        .create_time = format_datetime(o.create_time),
        .filled_time = format_datetime(o.filled_time),
        .price = o.price,
        .volume = records::saturating_int64(o.volume),
        .filled_price = o.filled_price,
        .volume_traded = records::saturating_int64(o.volume_traded),
        .frozen_cash = o.frozen_cash,
        .frozen_volume = records::saturating_int64(o.frozen_volume),
        .order_status = code_value(o.order_status, ORDER_STATUS_COUNT, "PyOrder", "order_status"),
        .order_tag = std::move(o.order_tag),
        .exchange_notice = std::move(o.exchange_notice),
    };
}

records::Account convert_account(messages::SimAccount&& a) {
    using namespace messages;
    // parent_id is optional in the reply and absent becomes 0. account_type, trade_way and status
    // are checked against their counts through code_value, and the two times are formatted.
    return {
        .id = a.id,
        .name = std::move(a.name),
        .account_type = code_value(a.account_type, ACCOUNT_TYPE_COUNT, "PyAccount", "account_type"),
        .parent_id = a.parent_id.value_or(0),
        .created_time = format_datetime(a.created_time),
        .use_risk_expr = a.use_risk_expr,
        .risk_expr = a.risk_expr,
        .cash_in = a.cash_in,
        .trade_way = code_value(a.trade_way, TRADE_WAY_COUNT, "PyAccount", "trade_way"),
        .status = code_value(a.status, ACCOUNT_STATUS_COUNT, "PyAccount", "status"),
        .user_id = a.user_id,
    };
}

records::Position convert_position(messages::Position&& p) {
    // Only the market, position direction and hedge flag are checked and can refuse the record.
    // Every other field is copied unchanged, and code is the only member moved.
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

std::optional<records::AccountEquityInfo> convert_account_equity(messages::AccountEquity&& e) {
    // Unlike convert_account, an account type outside its enumeration does not call
    // internal_error: the equity record is returned as nullopt. A type that passes is then stored
    // as its raw code.
    if (e.account_type >= messages::ACCOUNT_TYPE_COUNT) return std::nullopt;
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

// ---- performance reports ------------------------------------------------------------
//
// Most of a report is shown as its messages and moves over whole; what
// differs is a holding's market (a code on the wire, a text here), the factor
// report's parameters (the class of the analysis request) and the roots.

namespace {

// A domestic market's lower-case name; "" for none and for the absent state.
std::string domestic_market_name_or_empty(DomesticMarket market) {
    // value_or("") covers both a market with no text and the absent state, so holdings and
    // benchmarks on this path never call internal_error.
    return std::string(market_text(market).value_or(""));
}

// Only the market changes form here. Name, code and side text move over, and volume, price and
// date are copied.
records::PRHoldInfo convert_hold_info(messages::HoldInfo&& h) {
    return {
        .market = domestic_market_name_or_empty(h.market),
        .code = std::move(h.code),
        .name = std::move(h.name),
        .long_short_type = std::move(h.long_short_type),
        .volume = h.volume,
        .price = h.price,
        .date = h.date,
    };
}

records::PRTrade convert_report_trade(messages::ReportTrade&& t) {
    // Both holding lists are mapped element by element through convert_all with convert_hold_info,
    // while the trade list is moved over whole.
    return {
        .hold_list =
            {
                .stock_holding_list =
                    convert_all<records::PRHoldInfo>(std::move(t.hold_list.stock_holding_list), convert_hold_info),
                .future_holding_list =
                    convert_all<records::PRHoldInfo>(std::move(t.hold_list.future_holding_list), convert_hold_info),
            },
        .trade_list = std::move(t.trade_list),
    };
}

// The codes travel without a value 0; absent is held as 0, the value of a
// new PyFactorTaskParams, so that a report of default parameters converts.
records::FactorTaskParams convert_factor_report_params(messages::FactorReportParams&& p) {
    // Only the benchmark's market is rewritten, through domestic_market_name_or_empty. The text
    // and list parameters move over, and the numeric ones, such as dates, team count and cycles,
    // are copied.
    return {
        .block = std::move(p.block),
        .target_date = p.target_date,
        .factor_name = std::move(p.factor_name),
        .benchmark = {.market = domestic_market_name_or_empty(p.benchmark.market), .code = std::move(p.benchmark.code)},
        .team_num = p.team_num,
        .analysis_cycle = std::move(p.analysis_cycle),
        .begin_date = p.begin_date,
        .end_date = p.end_date,
        .holding_adjust_fre = p.holding_adjust_fre,
        .factor_direct = p.factor_direct,
        .attenuation_cycle = p.attenuation_cycle,
        .portfolio_way = p.portfolio_way,
        .industry_class = std::move(p.industry_class),
        .signal_list = std::move(p.signal_list),
    };
}

}  // namespace

// Every trade keeps the order id it arrived with.
records::OrderPerformanceReport convert_order_performance(messages::OrderPerformanceReport&& r) {
    // Only the trade section is rebuilt, through convert_report_trade. Every other section, from
    // strategy details to the analysis time, is moved over unchanged.
    return {
        .id = r.id,
        .name = std::move(r.name),
        .strategy_details = std::move(r.strategy_details),
        .trend = std::move(r.trend),
        .trade = convert_report_trade(std::move(r.trade)),
        .trade_ana = std::move(r.trade_ana),
        .period = std::move(r.period),
        .strategy_ana = std::move(r.strategy_ana),
        .score = std::move(r.score),
        .analysist_time = std::move(r.analysist_time),
    };
}

// The factor id is the report's own.
records::FactorPerformance convert_factor_performance(messages::FactorPerformanceReport&& r) {
    // The parameters go through convert_factor_report_params. All the yield, turnover, IC and
    // distribution series are moved over unchanged, in the order they arrived.
    return {
        .factor_id = r.factor_id,
        .param = convert_factor_report_params(std::move(r.param)),
        .combin_perm = std::move(r.combin_perm),
        .factor_perm = std::move(r.factor_perm),
        .time_line = std::move(r.time_line),
        .bench_mark_yield = std::move(r.bench_mark_yield),
        .combin_yield = std::move(r.combin_yield),
        .factor_yield = std::move(r.factor_yield),
        .team_yield = std::move(r.team_yield),
        .extra_yield = std::move(r.extra_yield),
        .turn_over_rate = std::move(r.turn_over_rate),
        .rank_ic = std::move(r.rank_ic),
        .values_by_date = std::move(r.values_by_date),
        .industry_dist_by_date = std::move(r.industry_dist_by_date),
        .style_correlation = std::move(r.style_correlation),
        .icir_by_industry = std::move(r.icir_by_industry),
        .ic_recession = std::move(r.ic_recession),
        .real_holding_adjust_day = std::move(r.real_holding_adjust_day),
        .real_trading_day = std::move(r.real_trading_day),
    };
}

}  // namespace halvex::api
