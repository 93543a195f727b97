#include "api/converters.hpp"

#include <string>
#include <utility>

#include "api/codes.hpp"
#include "core/dates.hpp"

namespace halvex::api {

namespace {

// A date of an optional reply field: its text when present, else empty.
std::string optional_date_text(const std::optional<std::int32_t>& date) {
    return date ? yyyymmdd_to_text(*date) : std::string();
}

}  // namespace

records::TickData convert_tick(messages::TickData&& t) {
    records::TickData r;
    r.datetime = t.datetime;
    r.prev_close = t.prev_close;
    r.num_trades = t.num_trades;
    r.volume = t.volume;
    r.total_turnover = t.total_turnover;
    // The phase code of the reply is not carried: the attribute stays empty.
    r.last = t.last;
    r.open = t.open;
    r.high = t.high;
    r.low = t.low;
    r.close = t.close;
    r.open_interest = t.open_interest;
    r.prev_settlement = t.prev_settlement;
    r.limit_up = t.limit_up;
    r.limit_down = t.limit_down;
    r.ask = std::move(t.ask);
    r.bid = std::move(t.bid);
    r.ask_vol = std::move(t.ask_vol);
    r.bid_vol = std::move(t.bid_vol);
    r.settlement = t.settlement;
    return r;
}

records::MinOrDayData convert_bar(messages::Bar&& bar) {
    // Field 6 of a bar is not carried.
    return {bar.datetime, bar.open, bar.high, bar.low, bar.close, bar.volume, bar.total_turnover, bar.open_interest};
}

records::HistoryInstrumentData convert_history_instrument(messages::HistoryInstrumentData&& h) {
    return {h.datetime,     h.settlement, h.open_interest, h.prev_close,     h.prev_settlement,
            h.is_suspended, h.is_st,      h.is_delisted,   h.up_limit_price, h.down_limit_price};
}

records::TradingTime convert_trading_time(messages::TradingTime&& t) { return {t.datetime, t.num}; }

records::StockInfo convert_stock_info(messages::StockInfo&& s) {
    return {exchange_name(s.market),
            std::move(s.code),
            std::move(s.abbrev_name),
            std::move(s.name),
            std::move(s.type),
            yyyymmdd_to_text(s.listed_date),
            yyyymmdd_to_text(s.de_listed_date),
            s.round_lot};
}

records::FutureInfo convert_future_info(messages::FutureInfo&& f) {
    return {exchange_name(f.market),
            std::move(f.code),
            std::move(f.underlying_target),
            std::move(f.name),
            std::move(f.type),
            optional_date_text(f.listed_date),
            optional_date_text(f.de_listed_date),
            std::move(f.settlement),
            std::move(f.product),
            f.margin_rate,
            f.round_lot,
            f.multiplier,
            f.commission,
            std::move(f.commission_unit),
            f.min_move};
}

records::TargetInfo convert_target_info(messages::TargetInfo&& t) {
    return {exchange_name(t.market),
            std::move(t.code),
            std::move(t.name),
            t.target_type,
            t.multiple,
            t.min_move,
            t.trading_fee_open,
            t.trading_fee_close,
            t.trading_fee_close_today,
            std::move(t.trading_fee_unit),
            t.long_margin,
            t.short_margin,
            std::move(t.option_type),
            std::move(t.call_or_put),
            t.listed_date,
            t.last_trading_date,
            t.de_listed_date,
            t.exercise_date,
            t.delivery_date,
            t.cm_unit,
            t.exercise_price,
            t.margin_unit};
}

records::IndexCodeInfo convert_index_code_info(messages::IndexCodeInfo&& i) {
    return {exchange_name(i.market), std::move(i.code), std::move(i.name), std::move(i.block_name), i.weight, i.date};
}

records::MainContractInfo convert_main_contract(messages::MainContract&& m) {
    return {exchange_name(m.market) + "." + m.code, m.date};
}

records::CodeInfo convert_code_info(messages::CodeInfo&& c) {
    return {exchange_name(c.market),
            std::move(c.code),
            std::move(c.trading_code),
            std::move(c.name),
            std::move(c.short_en),
            yyyymmdd_to_text(c.listed_date),
            yyyymmdd_to_text(c.de_listed_date),
            std::move(c.trading_hours),
            c.contract_multiple,
            c.min_tick};
}

records::MarginAndCommissionRate convert_margin_and_commission(messages::MarginAndCommissionRate&& rate) {
    const messages::MarginRate& m = rate.margin_rate;
    const messages::CommissionRate& c = rate.commission_rate;
    return {exchange_name(rate.market_code.market),
            std::move(rate.market_code.code),
            {m.long_ratio_by_money, m.long_ratio_by_volume, m.short_ratio_by_money, m.short_ratio_by_volume},
            {c.open_ratio_by_money, c.open_ratio_by_volume, c.close_ratio_by_money, c.close_ratio_by_volume,
             c.close_today_ratio_by_money, c.close_today_ratio_by_volume}};
}

records::MarketCode convert_market_code(messages::MarketCode&& code) {
    return {exchange_name(code.market), std::move(code.code)};
}

records::FactorData convert_factor_data(messages::FactorData&& reply) {
    records::FactorData data;
    data.dates = std::move(reply.dates);
    data.values.reserve(reply.values.size());
    for (messages::DoubleList& row : reply.values) data.values.push_back(std::move(row.values));
    return data;
}

}  // namespace halvex::api
