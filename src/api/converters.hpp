// Reply records to the values of the record classes, one record at a time,
// where the class shows something else than the message: member by member
// (designated initialisers, so that every member is named), lists moved,
// market codes turned into market texts, dates into date texts. The
// functions apply them to each record of a reply, in reply order, as they
// create the objects. A class that shows its message field for field is
// declared over the message itself and needs no converter.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/records/factor_values.hpp"
#include "core/records/fees.hpp"
#include "core/records/instruments.hpp"
#include "core/records/market_data.hpp"
#include "core/records/report.hpp"
#include "core/records/sim_accounts.hpp"
#include "core/records/trading.hpp"
#include "messages/market_code.hpp"
#include "messages/market_data.hpp"
#include "messages/reference.hpp"
#include "messages/report.hpp"
#include "messages/sim_account.hpp"

namespace halvex::api {

// Every element of items converted by convert (element, moved in -> value),
// in order.
template <class Out, class In, class Convert>
std::vector<Out> convert_all(std::vector<In>&& items, Convert convert) {
    std::vector<Out> out;
    out.reserve(items.size());
    for (In& item : items) out.push_back(convert(std::move(item)));
    return out;
}

records::TickData convert_tick(messages::TickData&& tick);
records::MinOrDayData convert_bar(messages::Bar&& bar);
// Nothing when the bar's market arrived absent.
std::optional<records::RtMinOrDayData> convert_rt_bar(messages::RtBar&& bar);
// Field 1 of the change is not carried.
std::optional<records::OrderChangeInfo> convert_order_change(messages::OrderStatusChange&& change);

records::StockInfo convert_stock_info(messages::StockInfo&& info);
records::FutureInfo convert_future_info(messages::FutureInfo&& info);
records::TargetInfo convert_target_info(messages::TargetInfo&& info);
records::IndexCodeInfo convert_index_code_info(messages::IndexCodeInfo&& info);
records::MainContractInfo convert_main_contract(messages::MainContract&& contract);
records::CodeInfo convert_code_info(messages::CodeInfo&& info);
records::MarginAndCommissionRate convert_margin_and_commission(messages::MarginAndCommissionRate&& rate);
records::MarketCode convert_market_code(messages::MarketCode&& code);
records::FactorData convert_factor_data(messages::FactorData&& reply);

// Simulated accounts. A code outside its range is an internal error, except
// for the equity, whose pushed changes are dropped instead: there no record
// comes back.
records::Order convert_order(messages::SimOrder&& order);
records::Account convert_account(messages::SimAccount&& account);
records::Position convert_position(messages::Position&& position);
std::optional<records::AccountEquityInfo> convert_account_equity(messages::AccountEquity&& equity);

// Performance reports: a holding's market arrives as a code and is shown as
// its text, "" for none and for a code outside the known ones.
records::OrderPerformanceReport convert_order_performance(messages::OrderPerformanceReport&& report);
records::FactorPerformance convert_factor_performance(messages::FactorPerformanceReport&& report);

}  // namespace halvex::api
