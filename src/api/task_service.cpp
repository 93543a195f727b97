// The task functions: tasks created, task ids announced, task logs written,
// orders or factor values handed in for analysis under a task, and the
// performance reports of finished tasks fetched.
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/codes.hpp"
#include "api/converters.hpp"
#include "api/groups.hpp"
#include "api/remote.hpp"
#include "calls/report_calls.hpp"
#include "calls/task_calls.hpp"
#include "core/call_wait.hpp"
#include "core/pending_calls.hpp"
#include "entity/factor_value_classes.hpp"
#include "entity/market_classes.hpp"
#include "entity/report_classes.hpp"
#include "entity/trading_classes.hpp"

namespace halvex::api {

namespace {

// A frequency outside the eight task frequencies would go out as 0 and make
// a task of another frequency than the one asked for: refused instead.
constexpr const char* BAD_FREQUENCY_TEXT = "参数 frequency 无效, 有效值 0 到 7";

// ---- codes of the requests -------------------------------------------------------
//
// Python hands in plain int32 values; each is compared as an unsigned number
// with the end of its code's range, so a negative value is out of range too.

// A code whose 0 is not written: the value when in range, else 0.
std::uint8_t code_or_zero(std::int32_t value, std::uint8_t count) noexcept {
    return below(value, count) ? static_cast<std::uint8_t>(value) : 0;
}
// A two-valued code: 1 and 2 kept, everything else 0.
std::uint8_t one_or_two(std::int32_t value) noexcept {
    return value == 1 || value == 2 ? static_cast<std::uint8_t>(value) : 0;
}

messages::DomesticMarketCode new_market_code(records::MarketCode&& code) {
    return messages::DomesticMarketCode{wire_domestic_market(code.market), std::move(code.code), 0};
}

// ---- task creation, the task id, task logs --------------------------------------

PyObject* create_task(messages::CreateTaskRequest& request) {
    return call_and_convert(calls::call_create_task, request,
                            [](messages::TaskRecord&& record) { return py::int_result(record.id); });
}

// The fields both strategy tasks share.
messages::CreateTaskRequest strategy_task(std::uint8_t task_type, std::int64_t strategy_id, std::string name,
                                          std::int32_t frequency, std::int32_t frequency_num,
                                          std::int32_t begin_date) {
    messages::CreateTaskRequest request;
    request.name = std::move(name);
    request.task_type = task_type;
    request.owner_id = strategy_id;
    request.frequency = static_cast<std::uint8_t>(frequency);
    request.frequency_num = frequency_num;
    request.begin_date = begin_date;
    return request;
}

HALVEX_FUNCTION(create_strategy_task, std::int64_t strategy_id, std::string name, std::int32_t frequency,
                std::int32_t frequency_num, std::int32_t begin_date, std::int32_t end_date) {
    if (!below(frequency, messages::TASK_FREQUENCY_COUNT)) return py::raise_value_error(BAD_FREQUENCY_TEXT);
    messages::CreateTaskRequest request = strategy_task(messages::TASK_TYPE_STRATEGY, strategy_id, std::move(name),
                                                        frequency, frequency_num, begin_date);
    request.end_date = end_date;
    return create_task(request);
}

// A real-trade task runs on: it has no end date.
HALVEX_FUNCTION(create_realtrade_task, std::int64_t strategy_id, std::string name, std::int32_t frequency,
                std::int32_t frequency_num, std::int32_t begin_date, std::vector<std::string> targets,
                std::vector<std::int64_t> account_ids) {
    if (!below(frequency, messages::TASK_FREQUENCY_COUNT)) return py::raise_value_error(BAD_FREQUENCY_TEXT);
    messages::CreateTaskRequest request = strategy_task(messages::TASK_TYPE_REALTRADE, strategy_id, std::move(name),
                                                        frequency, frequency_num, begin_date);
    request.targets = std::move(targets);
    request.account_ids = std::move(account_ids);
    return create_task(request);
}

HALVEX_FUNCTION(create_factor_task, std::int32_t factor_id, std::string name) {
    messages::CreateTaskRequest request;
    request.name = std::move(name);
    request.task_type = messages::TASK_TYPE_FACTOR;
    request.owner_id = factor_id;
    return create_task(request);
}

HALVEX_FUNCTION(output_log, std::int64_t task_id, std::string log) {
    messages::OutputLogRequest request;
    request.task_id = task_id;
    request.log = std::move(log);
    return call_for_status(calls::call_output_log, request);
}

// Nothing answers the notice, but a notice that did not go out is reported
// like a call that could not be sent.
HALVEX_FUNCTION(set_task_id, std::int64_t task_id) {
    (void)call_runtime();
    if (!calls::send_task_id(task_id)) return py::raise_value_error(NOT_CONNECTED_TEXT);
    return py::none_result();
}

// ---- analyses ---------------------------------------------------------------------

messages::AccountInfo convert_account_info(records::AccountInfo&& a) {
    return {
        .name = std::move(a.name),
        .valid_cash = a.valid_cash,
        .init_cash = a.init_cash,
        .frequency = code_or_zero(a.frequency, messages::TASK_FREQUENCY_COUNT),
        .fq = enum_code(a.fq, messages::FQ_COUNT),
        .fre_num = a.fre_num,
        .begin_date = std::move(a.begin_date),
        .end_date = std::move(a.end_date),
        .order_mode = code_or_zero(a.order_mode, messages::ORDER_MODE_COUNT),
        .benchmark = std::move(a.benchmark),
        .cost_fee_stock = a.cost_fee_stock,
        .cost_fee_future = a.cost_fee_future,
        .rate = a.rate,
        .slide_price = a.slide_price,
        .margin_multiply = a.margin_multiply,
        .margin = a.margin,
        .multiple = a.multiple,
    };
}

// The account id stays behind; the market goes as its code among all markets.
messages::AnalysisOrder convert_order_for_analysis(records::Order&& o) {
    return {
        .atm_order_id = o.atm_order_id,
        .client_order_id = o.client_order_id,
        .market = wire_market(o.market),
        .code = std::move(o.code),
        .order_act = enum_code(o.order_act, messages::ORDER_ACT_COUNT),
        .order_ctg = enum_code(o.order_ctg, messages::ORDER_CTG_COUNT),
        .offset_flag = enum_code(o.offset_flag, messages::OFFSET_FLAG_COUNT),
        .order_time_in_force = enum_code(o.order_time_in_force, messages::TIME_IN_FORCE_COUNT),
        .create_time = std::move(o.create_time),
        .filled_time = std::move(o.filled_time),
        .price = o.price,
        .volume = o.volume,
        .filled_price = o.filled_price,
        .volume_traded = o.volume_traded,
        .frozen_cash = o.frozen_cash,
        .frozen_volume = o.frozen_volume,
        .order_status = enum_code(o.order_status, messages::ORDER_STATUS_COUNT),
        .order_tag = std::move(o.order_tag),
        .exchange_notice = std::move(o.exchange_notice),
        .name = std::move(o.name),
    };
}

messages::TargetUpdown convert_target_updown(records::TargetUpdownInfo&& t) {
    return messages::TargetUpdown{wire_market(t.market), std::move(t.code), std::move(t.name), t.updown,
                                  t.last_price, 0};
}

messages::TradeCashFlow convert_cash_flow(const records::TradeCashFlow& f) {
    return messages::TradeCashFlow{f.order_id, f.cash_time, one_or_two(f.cash_direction), f.amount, 0};
}

HALVEX_FUNCTION(analysis_order, std::int64_t task_id, records::AccountInfo py_account,
                std::vector<records::Order> py_order_list, std::vector<records::Order> py_trade_list,
                std::vector<records::TargetUpdownInfo> py_target_updown_list,
                std::vector<records::TradeCashFlow> py_trade_cash_flow_list) {
    messages::AnalyzeOrderRequest request;
    request.task_id = task_id;
    request.account = convert_account_info(std::move(py_account));
    request.orders = convert_all<messages::AnalysisOrder>(std::move(py_order_list), convert_order_for_analysis);
    request.trades = convert_all<messages::AnalysisOrder>(std::move(py_trade_list), convert_order_for_analysis);
    request.cash_flows = convert_all<messages::TradeCashFlow>(std::move(py_trade_cash_flow_list), convert_cash_flow);
    request.target_updowns =
        convert_all<messages::TargetUpdown>(std::move(py_target_updown_list), convert_target_updown);
    return call_for_status(calls::call_analyze_order, request);
}

// block, target_date, factor_name and analysis_cycle are not sent.
messages::FactorTaskParams convert_factor_task_params(records::FactorTaskParams&& p) {
    messages::FactorTaskParams out;
    out.benchmark = new_market_code(std::move(p.benchmark));
    out.team_num = p.team_num;
    out.begin_date = p.begin_date;
    out.end_date = p.end_date;
    out.holding_adjust_fre = code_or_zero(p.holding_adjust_fre, messages::HOLDING_ADJUST_FRE_COUNT);
    out.factor_direct = one_or_two(p.factor_direct);
    out.attenuation_cycle = p.attenuation_cycle;
    out.portfolio_way = one_or_two(p.portfolio_way);
    out.industry_class = std::move(p.industry_class);
    out.signal_list = std::move(p.signal_list);
    return out;
}

messages::FactorValues convert_factor_value(records::FactorValue&& v) {
    return messages::FactorValues{new_market_code(std::move(v.market_code)), std::move(v.values), 0};
}

HALVEX_FUNCTION(analysis_factor, std::int64_t task_id, records::FactorTaskParams py_params,
                std::vector<std::int32_t> date_list, std::vector<records::FactorValue> py_factor_value_list) {
    messages::AnalyseFactorRequest request;
    request.task_id = task_id;
    request.params = convert_factor_task_params(std::move(py_params));
    request.date_list = std::move(date_list);
    request.factor_values = convert_all<messages::FactorValues>(std::move(py_factor_value_list), convert_factor_value);
    return call_for_status(calls::call_analyse_factor_with_value, request);
}


// ---- performance reports ------------------------------------------------------------

constexpr const char* NO_REPORT_TEXT = "绩效不存在！";
constexpr const char* UNKNOWN_STATUS_TEXT = "任务状态未知, 请判断传入结果 id 是否正确";
constexpr const char* REPORT_TYPE_TEXT = "报告类型错误, 请判断传入结果 id 是否正确";
constexpr const char* FETCH_FAILED_PREFIX = "获取报告错误：";
// How long get_performance waits before it asks for a running task again.
constexpr std::chrono::milliseconds POLL_INTERVAL{300};

// A report call: its reply turned into a new object of the report's class,
// or ValueError "获取报告错误：" and the failure.
template <const auto& Call, class Convert>
PyObject* fetch_report(std::int64_t task_id, Convert convert) {
    messages::PerformanceReportRequest request;
    request.task_id = task_id;
    auto reply = Call(request);
    if (!reply.ok()) return py::raise_value_error(FETCH_FAILED_PREFIX + reply.status.err_msg);
    if (!reply.body) internal_error("a successful reply without its record");
    return py::create_object(convert(std::move(*reply.body)));
}

// Asks for the task's state until its report is ready, then fetches the
// report of the type the state names. Between two asks the calling thread
// sleeps with the interpreter let go, like a waiting call, so a signal
// handler that raises (Ctrl-C's above all) ends a wait for a task that never
// finishes.
HALVEX_FUNCTION(get_performance, std::int64_t task_id) {
    (void)call_runtime();
    messages::QueryTaskStatusRequest query;
    query.task_id = task_id;
    std::uint8_t report_type = 0;
    for (;;) {
        auto reply = calls::call_query_task_status(query);
        if (!reply.ok()) return py::raise_failure(reply.status);
        if (!reply.body) internal_error("a successful reply without its record");
        const messages::TaskStatus& state = *reply.body;
        if (state.status == messages::TASK_STATUS_ABSENT) return py::raise_value_error(NO_REPORT_TEXT);
        if (state.status == messages::TASK_STATUS_FAILED) return py::raise_value_error(state.message);
        if (state.status == messages::TASK_STATUS_FINISHED) {
            report_type = state.report_type;
            break;
        }
        if (state.status >= messages::TASK_STATUS_COUNT) return py::raise_value_error(UNKNOWN_STATUS_TEXT);
        sleep_with_host_let_go(POLL_INTERVAL);
    }
    if (report_type == messages::REPORT_TYPE_ORDER)
        return fetch_report<calls::call_get_order_performance_report>(task_id, convert_order_performance);
    if (report_type == messages::REPORT_TYPE_FACTOR)
        return fetch_report<calls::call_get_factor_performance_report>(task_id, convert_factor_performance);
    return py::raise_value_error(REPORT_TYPE_TEXT);
}

// The stored reports of finished tasks.
template <const auto& Call>
PyObject* finished_reports() {
    messages::NamesWithStatusRequest request;
    request.status = messages::TASK_STATUS_FINISHED;
    return call_and_convert(Call, request, [](messages::TaskRecordList&& list) {
        return py::converted_list(std::move(list.items), [](messages::TaskRecord&& r) {
            return records::PerformanceBaseInfo{.id = r.id, .name = std::move(r.name)};
        });
    });
}

HALVEX_FUNCTION(get_tab_strategy_id) {
    return finished_reports<calls::call_get_order_analysing_performance_names_with_status>();
}

HALVEX_FUNCTION(get_tab_factor_id) {
    return finished_reports<calls::call_get_factor_analysing_performance_names_with_status>();
}

}  // namespace

// The registration list of the group. (Adding a function: declare it above
// with HALVEX_FUNCTION and enter <name>_function here.)
constinit const py::Entry TASK_SERVICE_ENTRIES[] = {
    &output_log_function,
    &set_task_id_function,
    &create_strategy_task_function,
    &create_realtrade_task_function,
    &create_factor_task_function,
    &entity::ORDER_CLASS,
    &entity::TARGET_UPDOWN_INFO_CLASS,
    &entity::TRADE_CASH_FLOW_CLASS,
    &entity::ACCOUNT_INFO_CLASS,
    &analysis_order_function,
    &entity::FACTOR_TASK_PARAMS_CLASS,
    &entity::MARKET_CODE_CLASS,
    &entity::FACTOR_VALUE_CLASS,
    &analysis_factor_function,
    &entity::PR_STRATEGY_INFO_CLASS,
    &entity::PR_STRATEGY_DETAILS_CLASS,
    &entity::PR_BASIC_INFO_CLASS,
    &entity::PR_TREND_LINE_CLASS,
    &entity::PR_TREND_LINE_LIST_CLASS,
    &entity::PR_TREND_CLASS,
    &entity::PR_HOLD_INFO_CLASS,
    &entity::PR_HOLD_LIST_CLASS,
    &entity::PR_TRADE_INFO_CLASS,
    &entity::PR_TRADE_LIST_CLASS,
    &entity::PR_TRADE_CLASS,
    &entity::PR_CONTINUE_CLASS,
    &entity::PR_TOTAL_TRADE_CLASS,
    &entity::PR_TRADE_ANA_CLASS,
    &entity::PR_MONTH_CLASS,
    &entity::PR_PERIOD_CLASS,
    &entity::PR_SUMMARY_CLASS,
    &entity::PR_RATIO_CLASS,
    &entity::PR_TIME_CLASS,
    &entity::PR_STRATEGY_ANA_CLASS,
    &entity::PR_SCORE_CLASS,
    &entity::ORDER_PERFORMANCE_REPORT_CLASS,
    &entity::FACTOR_COMBIN_PERFORMANCE_CLASS,
    &entity::FACTOR_FACTOR_PERFORMANCE_CLASS,
    &entity::GROUPED_TEAM_YIELD_CLASS,
    &entity::GROUPED_TURN_OVER_RATE_CLASS,
    &entity::FACTOR_VALUE_LIST_CLASS,
    &entity::FACTOR_VALUE_BY_INDUSTRY_UNIT_CLASS,
    &entity::FACTOR_VALUE_BY_INDUSTRY_CLASS,
    &entity::FACTOR_CORR_SIGN_UNIT_CLASS,
    &entity::FACTOR_CORR_SIGN_VALUE_CLASS,
    &entity::FACTOR_ICIR_BY_INDUSTRY_CLASS,
    &entity::FACTOR_IC_RECESSION_CLASS,
    &entity::FACTOR_PERFORMANCE_CLASS,
    &entity::PERFORMANCE_BASE_INFO_CLASS,
    &get_performance_function,
    &get_tab_strategy_id_function,
    &get_tab_factor_id_function,
};
constinit const py::Group TASK_SERVICE_GROUP = TASK_SERVICE_ENTRIES;

}  // namespace halvex::api
