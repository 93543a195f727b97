// The data-fetching functions: each reads its arguments, makes its own checks,
// runs one DataFetcher call and converts the reply into record objects.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/codes.hpp"
#include "api/converters.hpp"
#include "api/groups.hpp"
#include "api/remote.hpp"
#include "calls/data_fetcher_calls.hpp"
#include "core/dates.hpp"
#include "entity/factor_value_classes.hpp"
#include "entity/market_classes.hpp"

namespace halvex::api {

namespace {

using Texts = std::vector<std::string>;

// Every converted date argument of this file goes through this one call with DATE_PATTERN, so they
// all accept the same text form and all yield the int32 that the requests carry.
std::int32_t date_value(std::string text) { return date_text_to_yyyymmdd(std::move(text), DATE_PATTERN); }

// ---- instrument lists ----------------------------------------------------------

// The reply's records, each converted into a new object, in reply order.
template <class Convert>
auto to_list(Convert convert) {
    // The lambda keeps its own copy of convert and takes any reply with an items member, moving
    // the items out of it, so one helper serves every instrument-list reply.
    return [convert](auto&& reply) { return py::converted_list(std::move(reply.items), convert); };
}

// Call is a reference to a call object given as a template argument, so each of the four functions
// below gets its own instantiation of this one body: build the codes, call, convert the list.
template <const auto& Call, class Convert>
PyObject* instrument_info(const Texts& order_book_ids, Convert convert) {
    messages::InstrumentsRequest request;
    request.instruments = build_market_codes(order_book_ids);
    return call_and_convert(Call, request, to_list(convert));
}

// The four instrument functions share instrument_info and differ only in the call and in the
// converter applied to each record.
HALVEX_FUNCTION(get_stock_info, Texts order_book_ids) {
    return instrument_info<calls::call_get_stock_info>(order_book_ids, convert_stock_info);
}

HALVEX_FUNCTION(get_future_info, Texts order_book_ids) {
    return instrument_info<calls::call_get_future_info>(order_book_ids, convert_future_info);
}

HALVEX_FUNCTION(get_target_info, Texts order_book_ids) {
    return instrument_info<calls::call_get_target_info>(order_book_ids, convert_target_info);
}

HALVEX_FUNCTION(get_margin_and_commission, Texts order_book_ids) {
    return instrument_info<calls::call_get_margin_and_commission>(order_book_ids, convert_margin_and_commission);
}

// ---- market data ---------------------------------------------------------------

HALVEX_FUNCTION(get_tick, std::string order_book_id, std::string date, std::int64_t datetime, std::int32_t fq) {
    messages::GetTickDataRequest request;
    request.instrument = build_market_code(order_book_id);
    // An fq that is not below FQ_COUNT is sent as FQ_ABSENT instead of being refused, while
    // get_kdata raises for the same check.
    request.fq = below(fq, messages::FQ_COUNT) ? static_cast<std::uint8_t>(fq) : messages::FQ_ABSENT;
    // An empty date leaves request.date as initialised, and a datetime of 0 or less is not set, so
    // the caller may give either one alone.
    if (!date.empty()) request.date = date_value(std::move(date));
    if (datetime > 0) request.datetime = datetime;
    // Refused before the call only when neither was set; a date text that converts to 0 also
    // counts as missing.
    if (request.date == 0 && !request.datetime) return py::raise_value_error("请传入正确的日期");
    return call_and_convert(calls::call_get_tick_data, request, [](messages::TickDataList&& reply) {
        return py::converted_list(std::move(reply.items), convert_tick);
    });
}

HALVEX_FUNCTION(get_cur_rt_tick_data, std::string order_book_id) {
    messages::MarketCode request = build_market_code(order_book_id);
    // This reply is one tick, so the result is a single object rather than a list.
    return call_and_convert(calls::call_get_cur_rt_tick_data, request, [](messages::TickData&& reply) {
        return py::create_object(convert_tick(std::move(reply)));
    });
}

HALVEX_FUNCTION(get_kdata, Texts order_book_ids, std::string frequency, std::int32_t fre_num, std::string begin_date, std::string end_date, std::int32_t fq, bool filled_up, bool filled_up_zero) {
    // Both checks run before anything is built, so a bad fre_num or fq raises without a request
    // being sent.
    if (fre_num < 1) return py::raise_value_error("fre_num 必须大于 0");
    if (!below(fq, messages::FQ_COUNT)) return py::raise_value_error("fq 值错误！");
    messages::KdataRequest request;
    request.instruments = build_market_codes(order_book_ids);
    // The frequency text is not checked here: whatever frequency_from_text gives for it is sent
    // on.
    request.frequency = messages::frequency_from_text(frequency);
    // Dates go out as the caller's texts, not through date_value as in most functions of this
    // file.
    request.begin_date = std::move(begin_date);
    request.end_date = std::move(end_date);
    request.filled_up = filled_up;
    request.fq = static_cast<std::uint8_t>(fq);
    // fre_num is at least 1 here, so the cast to unsigned keeps its value.
    request.fre_num = static_cast<std::uint32_t>(fre_num);
    request.filled_up_zero = filled_up_zero;
    return call_and_convert(calls::call_get_kdata, request, [](messages::KdataList&& reply) {
        // The instruments' markets and codes are not carried: the position tells them apart.
        return py::nested_list(std::move(reply.items), [](messages::InstrumentBars&& bars) {
            // Each instrument's bars become one inner list, and the outer list holds one such list
            // per instrument in reply order.
            return py::converted_list(std::move(bars.bars), convert_bar);
        });
    });
}

HALVEX_FUNCTION(get_history_instrument, Texts order_book_ids, std::string frequency, std::uint32_t fre_num, std::string begin_date, std::string end_date) {
    messages::KdataRequest request;
    request.instruments = build_market_codes(order_book_ids);
    request.frequency = messages::frequency_from_text(frequency);
    request.begin_date = std::move(begin_date);
    request.end_date = std::move(end_date);
    // fq is fixed at 1 and filled_up is left as initialised; the caller cannot set either.
    request.fq = 1;
    request.fre_num = fre_num;
    return call_and_convert(calls::call_get_history_instrument, request, [](messages::HistoryInstrumentList&& reply) {
        return py::nested_list(std::move(reply.items), [](messages::InstrumentHistory&& history) {
            // No converter is given: each history row becomes an object as it arrives.
            return py::converted_list(std::move(history.history_data));
        });
    });
}

HALVEX_FUNCTION(get_trading_days, std::string market, std::string begin_date, std::string end_date) {
    messages::TradingDaysRequest request;
    request.market = wire_market(market);
    // Refused before the dates are read, so a bad market raises without the date texts being
    // converted.
    if (request.market == Market::None) return py::raise_value_error("市场类型错误！");
    request.begin_date = date_value(std::move(begin_date));
    request.end_date = date_value(std::move(end_date));
    // The reply's days come back as a Python list of integers, with no record class.
    return call_and_convert(calls::call_get_trading_days, request,
                            [](messages::TradingDays&& reply) { return py::int_list_result(reply.days); });
}

HALVEX_FUNCTION(get_trading_time, Texts order_book_ids, std::string frequency, std::uint32_t fre_num, std::string begin_date, std::string end_date) {
    messages::TradingTimeRequest request;
    request.instruments = build_market_codes(order_book_ids);
    const messages::Period period = messages::period_from_text(frequency);
    // fre_num is checked before the period, so with both wrong the caller sees the fre_num
    // message.
    if (fre_num == 0) return py::raise_value_error("参数 fre_num 无效, 应大于 0");
    if (period == messages::Period::none)
        return py::raise_value_error("参数 frequency 无效, 有效值 (day, week, month, min)");
    request.period = period;
    // An empty begin date leaves request.begin_date as initialised.
    if (!begin_date.empty()) request.begin_date = date_value(std::move(begin_date));
    // For Period::min an empty end date is also left as initialised, with no month added.
    if (!end_date.empty()) {
        request.end_date = date_value(std::move(end_date));
    } else if (period != messages::Period::min) {
        // Without an end date the terminal is asked up to a month ahead.
        request.end_date = date_to_yyyymmdd(add_months(today_local(), 1));
    }
    request.fre_num = fre_num;
    return call_and_convert(calls::call_get_trading_time, request,
                            [](messages::TradingTimeList&& reply) { return py::converted_list(std::move(reply.items)); });
}

HALVEX_FUNCTION(real_trade_subscribe, std::int64_t task_id, Texts order_book_ids, std::string data_type) {
    messages::RealTradeSubscribeRequest request;
    request.instruments = build_market_codes(order_book_ids);
    // data_type goes through the same frequency_from_text as get_kdata's frequency, and the result
    // is only the call's status.
    request.data_type = messages::frequency_from_text(data_type);
    request.task_id = task_id;
    return call_for_status(calls::call_real_trade_subscribe, request);
}

// ---- instrument reference ------------------------------------------------------

HALVEX_FUNCTION(get_code_list, std::string block, std::string date) {
    messages::CodeListRequest request;
    // block goes out as the caller's text; only the date is converted.
    request.date = date_value(std::move(date));
    request.block = std::move(block);
    return call_and_convert(calls::call_get_code_list, request, to_list(convert_index_code_info));
}

HALVEX_FUNCTION(get_main_contract, std::string order_book_id, std::string begin_date, std::string end_date) {
    messages::MainContractRequest request;
    request.instrument = build_market_code(order_book_id);
    request.begin_date = date_value(std::move(begin_date));
    request.end_date = date_value(std::move(end_date));
    return call_and_convert(calls::call_get_main_contract, request, to_list(convert_main_contract));
}

HALVEX_FUNCTION(get_future_real_code_by_main_contract, std::string order_book_id) {
    messages::MarketCode request = build_market_code(order_book_id);
    return call_and_convert(calls::call_get_future_real_code_by_main_contract, request,
                            [](messages::MarketCode&& reply) {
                                // The reply is one market code, converted into one object rather
                                // than a list.
                                return py::create_object(convert_market_code(std::move(reply)));
                            });
}

HALVEX_FUNCTION(get_future_contracts, std::string date, std::string market_str, std::string varieties) {
    messages::FutureContractsRequest request;
    request.date = date_value(std::move(date));
    request.market = wire_market(market_str);
    // Only SZSE and SSE are refused; any other value wire_market gives, Market::None included, is
    // sent on, unlike in get_trading_days.
    if (request.market == Market::SZSE || request.market == Market::SSE)
        return py::raise_value_error("不支持市场：" + market_str);
    request.varieties = std::move(varieties);
    return call_and_convert(calls::call_get_future_contracts, request, to_list(convert_code_info));
}

// ---- factor series -------------------------------------------------------------

template <const auto& Call, bool Local>
PyObject* factor(std::string factor_name, const Texts& order_book_ids, std::string begin_date, std::string end_date) {
    messages::FactorRequest request;
    request.begin_date = date_value(std::move(begin_date));
    request.end_date = date_value(std::move(end_date));
    request.instruments = build_market_codes(order_book_ids);
    request.factor_name = std::move(factor_name);
    // The two factor functions differ only in the call and in this flag, which the template
    // argument fixes at compile time.
    request.local = Local;
    return call_and_convert(Call, request, [](messages::FactorData&& reply) {
        // The reply is one FactorData, returned as a single object, not a list.
        return py::create_object(convert_factor_data(std::move(reply)));
    });
}

HALVEX_FUNCTION(get_factor, std::string factor_name, Texts order_book_ids, std::string begin_date, std::string end_date) {
    return factor<calls::call_get_factor, false>(std::move(factor_name), order_book_ids, std::move(begin_date),
                                                 std::move(end_date));
}

HALVEX_FUNCTION(get_local_factor, std::string factor_name, Texts order_book_ids, std::string begin_date, std::string end_date) {
    return factor<calls::call_get_local_factor, true>(std::move(factor_name), order_book_ids, std::move(begin_date),
                                                      std::move(end_date));
}

}  // namespace

// The registration list of the group: classes and functions in this order.
// (Adding a function: declare it above with HALVEX_FUNCTION and enter
// <name>_function here; a class: enter its class object.)
constinit const py::Entry DATA_FETCHER_ENTRIES[] = {
    &entity::STOCK_INFO_CLASS,
    &get_stock_info_function,
    &entity::FUTURE_INFO_CLASS,
    &get_future_info_function,
    &entity::MIN_OR_DAY_DATA_CLASS,
    &get_kdata_function,
    &entity::TICK_DATA_CLASS,
    &get_tick_function,
    &entity::INDEX_CODE_INFO_CLASS,
    &get_code_list_function,
    &get_trading_days_function,
    &entity::TRADING_TIME_CLASS,
    &get_trading_time_function,
    &entity::MAIN_CONTRACT_INFO_CLASS,
    &get_main_contract_function,
    &get_future_real_code_by_main_contract_function,
    &entity::FACTOR_DATA_CLASS,
    &get_factor_function,
    &get_local_factor_function,
    &entity::TARGET_INFO_CLASS,
    &get_target_info_function,
    &entity::HISTORY_INSTRUMENT_DATA_CLASS,
    &get_history_instrument_function,
    &real_trade_subscribe_function,
    &get_cur_rt_tick_data_function,
    &entity::MARGIN_RATE_FIELD_CLASS,
    &entity::COMMISSION_RATE_FIELD_CLASS,
    &entity::MARGIN_AND_COMMISSION_RATE_CLASS,
    &get_margin_and_commission_function,
    &get_future_contracts_function,
};
// The group refers to the entries array; module start-up adds its entries in array order, so a
// class listed before a function is registered first.
constinit const py::Group DATA_FETCHER_GROUP = DATA_FETCHER_ENTRIES;

}  // namespace halvex::api
