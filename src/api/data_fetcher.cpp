// The data-fetching functions: each reads its arguments, makes its own checks,
// runs one DataFetcher call and converts the reply into record objects.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/codes.hpp"
#include "api/converters.hpp"
#include "api/functions.hpp"
#include "api/remote.hpp"
#include "calls/data_fetcher_calls.hpp"
#include "core/dates.hpp"
#include "entity/factor_value_classes.hpp"
#include "entity/market_classes.hpp"

namespace halvex::api {

namespace {

using py::Signature;
using Texts = std::vector<std::string>;

std::int32_t date_value(std::string text) { return date_text_to_yyyymmdd(std::move(text), DATE_PATTERN); }

// Codes of a few values taken as unsigned 32-bit numbers, so that negative
// values count as large ones.
bool below(std::int32_t value, std::uint32_t count) { return static_cast<std::uint32_t>(value) < count; }

// ---- instrument lists ----------------------------------------------------------

// The reply's records, each converted into a new object, in reply order.
template <class Convert>
auto to_list(Convert convert) {
    return [convert](auto&& reply) { return py::converted_list(std::move(reply.items), convert); };
}

template <const auto& Call, class Convert>
PyObject* instrument_info(const Texts& order_book_ids, Convert convert) {
    messages::InstrumentsRequest request;
    request.instruments = build_market_codes(order_book_ids);
    return call_and_convert(Call, request, to_list(convert));
}

constexpr Signature GET_STOCK_INFO{"get_stock_info", {"order_book_ids"}};
PyObject* get_stock_info(Texts order_book_ids) {
    return instrument_info<calls::call_get_stock_info>(order_book_ids, convert_stock_info);
}

constexpr Signature GET_FUTURE_INFO{"get_future_info", {"order_book_ids"}};
PyObject* get_future_info(Texts order_book_ids) {
    return instrument_info<calls::call_get_future_info>(order_book_ids, convert_future_info);
}

constexpr Signature GET_TARGET_INFO{"get_target_info", {"order_book_ids"}};
PyObject* get_target_info(Texts order_book_ids) {
    return instrument_info<calls::call_get_target_info>(order_book_ids, convert_target_info);
}

constexpr Signature GET_MARGIN_AND_COMMISSION{"get_margin_and_commission", {"order_book_ids"}};
PyObject* get_margin_and_commission(Texts order_book_ids) {
    return instrument_info<calls::call_get_margin_and_commission>(order_book_ids, convert_margin_and_commission);
}

// ---- market data ---------------------------------------------------------------

constexpr Signature GET_TICK{"get_tick", {"order_book_id", "date", "datetime", "fq"}};
PyObject* get_tick(std::string order_book_id, std::string date, std::int64_t datetime, std::int32_t fq) {
    messages::GetTickDataRequest request;
    request.instrument = build_market_code(order_book_id);
    request.fq = below(fq, messages::FQ_COUNT) ? static_cast<std::uint8_t>(fq) : messages::FQ_ABSENT;
    if (!date.empty()) request.date = date_value(std::move(date));
    if (datetime > 0) request.datetime = datetime;
    if (request.date == 0 && !request.datetime) return py::raise_value_error("请传入正确的日期");
    return call_and_convert(calls::call_get_tick_data, request, [](messages::TickDataList&& reply) {
        return py::converted_list(std::move(reply.ticks), convert_tick);
    });
}

constexpr Signature GET_CUR_RT_TICK_DATA{"get_cur_rt_tick_data", {"order_book_id"}};
PyObject* get_cur_rt_tick_data(std::string order_book_id) {
    messages::MarketCode request = build_market_code(order_book_id);
    return call_and_convert(calls::call_get_cur_rt_tick_data, request, [](messages::TickData&& reply) {
        return py::create_object(convert_tick(std::move(reply)));
    });
}

constexpr Signature GET_KDATA{"get_kdata",
                              {"order_book_ids", "frequency", "fre_num", "begin_date", "end_date", "fq", "filled_up",
                               "filled_up_zero"}};
PyObject* get_kdata(Texts order_book_ids, std::string frequency, std::int32_t fre_num, std::string begin_date,
                    std::string end_date, std::int32_t fq, bool filled_up, bool filled_up_zero) {
    if (fre_num < 1) return py::raise_value_error("fre_num 必须大于 0");
    if (!below(fq, messages::FQ_COUNT)) return py::raise_value_error("fq 值错误！");
    messages::KdataRequest request;
    request.instruments = build_market_codes(order_book_ids);
    request.frequency = parse_frequency(frequency);
    request.begin_date = std::move(begin_date);
    request.end_date = std::move(end_date);
    request.filled_up = filled_up;
    request.fq = static_cast<std::uint8_t>(fq);
    request.fre_num = static_cast<std::uint32_t>(fre_num);
    request.filled_up_zero = filled_up_zero;
    return call_and_convert(calls::call_get_kdata, request, [](messages::KdataList&& reply) {
        // The instruments' markets and codes are not carried: the position tells them apart.
        return py::nested_list(std::move(reply.instruments), [](messages::InstrumentBars&& bars) {
            return py::converted_list(std::move(bars.bars), convert_bar);
        });
    });
}

constexpr Signature GET_HISTORY_INSTRUMENT{"get_history_instrument",
                                           {"order_book_ids", "frequency", "fre_num", "begin_date", "end_date"}};
PyObject* get_history_instrument(Texts order_book_ids, std::string frequency, std::uint32_t fre_num,
                                 std::string begin_date, std::string end_date) {
    messages::KdataRequest request;
    request.instruments = build_market_codes(order_book_ids);
    request.frequency = parse_frequency(frequency);
    request.begin_date = std::move(begin_date);
    request.end_date = std::move(end_date);
    request.fq = 1;
    request.fre_num = fre_num;
    return call_and_convert(calls::call_get_history_instrument, request, [](messages::HistoryInstrumentList&& reply) {
        return py::nested_list(std::move(reply.items), [](messages::InstrumentHistory&& history) {
            return py::converted_list(std::move(history.history_data), convert_history_instrument);
        });
    });
}

constexpr Signature GET_TRADING_DAYS{"get_trading_days", {"market", "begin_date", "end_date"}};
PyObject* get_trading_days(std::string market, std::string begin_date, std::string end_date) {
    messages::TradingDaysRequest request;
    request.market = parse_exchange(market);
    if (request.market == messages::Exchange::none) return py::raise_value_error("市场类型错误！");
    request.begin_date = date_value(std::move(begin_date));
    request.end_date = date_value(std::move(end_date));
    return call_and_convert(calls::call_get_trading_days, request,
                            [](messages::TradingDays&& reply) { return py::int_list_result(reply.days); });
}

constexpr Signature GET_TRADING_TIME{"get_trading_time",
                                     {"order_book_ids", "frequency", "fre_num", "begin_date", "end_date"}};
PyObject* get_trading_time(Texts order_book_ids, std::string frequency, std::uint32_t fre_num, std::string begin_date,
                           std::string end_date) {
    messages::TradingTimeRequest request;
    request.instruments = build_market_codes(order_book_ids);
    const messages::Period period = parse_period(frequency);
    if (fre_num == 0) return py::raise_value_error("参数 fre_num 无效, 应大于 0");
    if (period == messages::Period::none)
        return py::raise_value_error("参数 frequency 无效, 有效值 (day, week, month, min)");
    request.period = period;
    if (!begin_date.empty()) request.begin_date = date_value(std::move(begin_date));
    if (!end_date.empty()) {
        request.end_date = date_value(std::move(end_date));
    } else if (period != messages::Period::min) {
        // Without an end date the terminal is asked up to a month ahead.
        request.end_date = date_to_yyyymmdd(add_months(today_local(), 1));
    }
    request.fre_num = fre_num;
    return call_and_convert(calls::call_get_trading_time, request, [](messages::TradingTimeList&& reply) {
        return py::converted_list(std::move(reply.times), convert_trading_time);
    });
}

constexpr Signature REAL_TRADE_SUBSCRIBE{"real_trade_subscribe", {"task_id", "order_book_ids", "data_type"}};
PyObject* real_trade_subscribe(std::int64_t task_id, Texts order_book_ids, std::string data_type) {
    messages::RealTradeSubscribeRequest request;
    request.instruments = build_market_codes(order_book_ids);
    request.data_type = parse_frequency(data_type);
    request.task_id = task_id;
    return call_for_status(calls::call_real_trade_subscribe, request);
}

// ---- instrument reference ------------------------------------------------------

constexpr Signature GET_CODE_LIST{"get_code_list", {"block", "date"}};
PyObject* get_code_list(std::string block, std::string date) {
    messages::CodeListRequest request;
    request.date = date_value(std::move(date));
    request.block = std::move(block);
    return call_and_convert(calls::call_get_code_list, request, to_list(convert_index_code_info));
}

constexpr Signature GET_MAIN_CONTRACT{"get_main_contract", {"order_book_id", "begin_date", "end_date"}};
PyObject* get_main_contract(std::string order_book_id, std::string begin_date, std::string end_date) {
    messages::MainContractRequest request;
    request.instrument = build_market_code(order_book_id);
    request.begin_date = date_value(std::move(begin_date));
    request.end_date = date_value(std::move(end_date));
    return call_and_convert(calls::call_get_main_contract, request, to_list(convert_main_contract));
}

constexpr Signature GET_FUTURE_REAL_CODE_BY_MAIN_CONTRACT{"get_future_real_code_by_main_contract", {"order_book_id"}};
PyObject* get_future_real_code_by_main_contract(std::string order_book_id) {
    messages::MarketCode request = build_market_code(order_book_id);
    return call_and_convert(calls::call_get_future_real_code_by_main_contract, request,
                            [](messages::MarketCode&& reply) {
                                return py::create_object(convert_market_code(std::move(reply)));
                            });
}

constexpr Signature GET_FUTURE_CONTRACTS{"get_future_contracts", {"date", "market_str", "varieties"}};
PyObject* get_future_contracts(std::string date, std::string market_str, std::string varieties) {
    messages::FutureContractsRequest request;
    request.date = date_value(std::move(date));
    request.market = parse_exchange(market_str);
    if (request.market == messages::Exchange::szse || request.market == messages::Exchange::sse)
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
    request.local = Local;
    return call_and_convert(Call, request, [](messages::FactorData&& reply) {
        return py::create_object(convert_factor_data(std::move(reply)));
    });
}

constexpr Signature GET_FACTOR{"get_factor", {"factor_name", "order_book_ids", "begin_date", "end_date"}};
PyObject* get_factor(std::string factor_name, Texts order_book_ids, std::string begin_date, std::string end_date) {
    return factor<calls::call_get_factor, false>(std::move(factor_name), order_book_ids, std::move(begin_date),
                                                 std::move(end_date));
}

constexpr Signature GET_LOCAL_FACTOR{"get_local_factor", {"factor_name", "order_book_ids", "begin_date", "end_date"}};
PyObject* get_local_factor(std::string factor_name, Texts order_book_ids, std::string begin_date,
                           std::string end_date) {
    return factor<calls::call_get_local_factor, true>(std::move(factor_name), order_book_ids, std::move(begin_date),
                                                      std::move(end_date));
}

}  // namespace

PyMethodDef GET_STOCK_INFO_DEF = py::fast_method<GET_STOCK_INFO, get_stock_info>();
PyMethodDef GET_FUTURE_INFO_DEF = py::fast_method<GET_FUTURE_INFO, get_future_info>();
PyMethodDef GET_KDATA_DEF = py::fast_method<GET_KDATA, get_kdata>();
PyMethodDef GET_TICK_DEF = py::fast_method<GET_TICK, get_tick>();
PyMethodDef GET_CODE_LIST_DEF = py::fast_method<GET_CODE_LIST, get_code_list>();
PyMethodDef GET_TRADING_DAYS_DEF = py::fast_method<GET_TRADING_DAYS, get_trading_days>();
PyMethodDef GET_TRADING_TIME_DEF = py::fast_method<GET_TRADING_TIME, get_trading_time>();
PyMethodDef GET_MAIN_CONTRACT_DEF = py::fast_method<GET_MAIN_CONTRACT, get_main_contract>();
PyMethodDef GET_FUTURE_REAL_CODE_BY_MAIN_CONTRACT_DEF =
    py::fast_method<GET_FUTURE_REAL_CODE_BY_MAIN_CONTRACT, get_future_real_code_by_main_contract>();
PyMethodDef GET_FACTOR_DEF = py::fast_method<GET_FACTOR, get_factor>();
PyMethodDef GET_LOCAL_FACTOR_DEF = py::fast_method<GET_LOCAL_FACTOR, get_local_factor>();
PyMethodDef GET_TARGET_INFO_DEF = py::fast_method<GET_TARGET_INFO, get_target_info>();
PyMethodDef GET_HISTORY_INSTRUMENT_DEF = py::fast_method<GET_HISTORY_INSTRUMENT, get_history_instrument>();
PyMethodDef REAL_TRADE_SUBSCRIBE_DEF = py::fast_method<REAL_TRADE_SUBSCRIBE, real_trade_subscribe>();
PyMethodDef GET_CUR_RT_TICK_DATA_DEF = py::fast_method<GET_CUR_RT_TICK_DATA, get_cur_rt_tick_data>();
PyMethodDef GET_MARGIN_AND_COMMISSION_DEF = py::fast_method<GET_MARGIN_AND_COMMISSION, get_margin_and_commission>();
PyMethodDef GET_FUTURE_CONTRACTS_DEF = py::fast_method<GET_FUTURE_CONTRACTS, get_future_contracts>();

}  // namespace halvex::api
