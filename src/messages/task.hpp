// TaskService messages: task creation, task logs and task state, the report
// request, and the orders, trades and factor values a strategy hands in for
// analysis. (Adding a message: see messages/market_code.hpp.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messages/market_code.hpp"
#include "messages/market_data.hpp"

namespace halvex::messages {

using wire::ALWAYS;

// The kinds of task CreateTask makes.
inline constexpr std::uint8_t TASK_TYPE_STRATEGY = 1;
// Values for CreateTaskRequest::task_type, which is encoded with code(). They are not consecutive,
// so no count or absent state is defined for them.
inline constexpr std::uint8_t TASK_TYPE_FACTOR = 2;
inline constexpr std::uint8_t TASK_TYPE_REALTRADE = 4;
// Task frequencies: eight codes, 0 (not written) to 7.
inline constexpr std::uint8_t TASK_FREQUENCY_COUNT = 8;

// A task's state: six values, 6 absent.
inline constexpr std::uint8_t TASK_STATUS_COUNT = 6;
inline constexpr std::uint8_t TASK_STATUS_ABSENT = 0;  // no report exists
// The two values of TaskStatus::status at which a task has ended; on 5, TaskStatus::message
// carries the reason.
inline constexpr std::uint8_t TASK_STATUS_FINISHED = 4;
inline constexpr std::uint8_t TASK_STATUS_FAILED = 5;

// The enumerations of an analysed order, each absent at its count.
inline constexpr std::uint8_t ORDER_ACT_COUNT = 3;
// With 17 order categories, 0 to 16 are kept and 17 marks the field absent.
inline constexpr std::uint8_t ORDER_CTG_COUNT = 17;
inline constexpr std::uint8_t OFFSET_FLAG_COUNT = 9;
inline constexpr std::uint8_t TIME_IN_FORCE_COUNT = 7;
inline constexpr std::uint8_t ORDER_STATUS_COUNT = 5;
// Codes written only when not 0: an account's order mode, a factor
// analysis's holding adjustment.
inline constexpr std::uint8_t ORDER_MODE_COUNT = 4;
inline constexpr std::uint8_t HOLDING_ADJUST_FRE_COUNT = 5;

// ---- tasks and task logs --------------------------------------------------------

struct OutputLogRequest {
    // The task the log text belongs to; the text goes at field 2 as given.
    std::int64_t task_id = 0;
    std::string log;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(OutputLogRequest, OUTPUT_LOG_REQUEST, request,
               field<&OutputLogRequest::task_id>(1),
               field<&OutputLogRequest::log>(2));

// The request of CreateTask; its reply is a TaskRecord whose id names the new task.
struct CreateTaskRequest {
    std::string name;
    // Takes one of the TASK_TYPE_ values (1, 2 or 4) and is encoded with code().
    std::uint8_t task_type = 0;
    std::int64_t owner_id = 0;  // the strategy, or the factor
    std::int64_t number_4 = 0;  // never set
    // Encoded with code(0, 7): a frequency of 3 sends field 5, and a frequency of 0 leaves field 5
    // out.
    std::uint8_t frequency = 0;
    std::int32_t frequency_num = 0;
    std::int32_t begin_date = 0;
    std::int32_t end_date = 0;
    // Repeated fields 9 and 10, holding one entry per element in vector order.
    std::vector<std::string> targets;
    std::vector<std::int64_t> account_ids;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(CreateTaskRequest, CREATE_TASK_REQUEST, request,
               field<&CreateTaskRequest::name>(1),
               field<&CreateTaskRequest::task_type>(2, code()),
               field<&CreateTaskRequest::owner_id>(3),
               field<&CreateTaskRequest::number_4>(4),
               field<&CreateTaskRequest::frequency>(5, code(0, TASK_FREQUENCY_COUNT - 1)),
               field<&CreateTaskRequest::frequency_num>(6),
               field<&CreateTaskRequest::begin_date>(7),
               field<&CreateTaskRequest::end_date>(8),
               field<&CreateTaskRequest::targets>(9),
               field<&CreateTaskRequest::account_ids>(10));

// Reply of CreateTask (the new task's id), and one stored report of a list.
struct TaskRecord {
    // TaskRecordList uses the same record for its elements, so a change here affects both the
    // CreateTask reply and the report lists.
    std::string name;
    std::int64_t id = 0;
    std::string text_3;
};
HALVEX_MESSAGE(TaskRecord, TASK_RECORD, reply,
               field<&TaskRecord::name>(1),
               field<&TaskRecord::id>(2),
               field<&TaskRecord::text_3>(3));

HALVEX_LIST_MESSAGE(TaskRecordList, TASK_RECORD_LIST, reply, TaskRecord, TASK_RECORD);

// Request of both report methods: the task, and a flag that is always set.
struct PerformanceReportRequest {
    std::string text_1;  // never set
    std::int64_t task_id = 0;
    // Defaults to true, so every request built from a fresh record already carries the flag that
    // both report methods expect.
    bool flag_3 = true;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(PerformanceReportRequest, PERFORMANCE_REPORT_REQUEST, request,
               field<&PerformanceReportRequest::text_1>(1),
               field<&PerformanceReportRequest::task_id>(2),
               field<&PerformanceReportRequest::flag_3>(3));

struct QueryTaskStatusRequest {
    // Field 1 is the only field; the reply is a TaskStatus.
    std::int64_t task_id = 0;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(QueryTaskStatusRequest, QUERY_TASK_STATUS_REQUEST, request,
               field<&QueryTaskStatusRequest::task_id>(1));

struct TaskStatus {
    std::string text_1;
    std::uint8_t status = 0;  // TASK_STATUS_COUNT values
    std::string message;      // why the task failed
    std::vector<std::string> texts_4;
    std::uint8_t report_type = 0;  // 1 order report, 2 factor report; 0 none
    std::int64_t number_6 = 0;
    std::int64_t number_7 = 0;
    // Checked with code(0, 7), the same bounds that CreateTaskRequest::frequency uses.
    std::uint8_t kind_8 = 0;
    std::int32_t number_9 = 0;
    std::int32_t number_10 = 0;
    std::int32_t number_11 = 0;
};
// Only status uses enum_of; fields 5 and 8 use code with fixed bounds, so status is the only
// member of this message with an absent state.
HALVEX_MESSAGE(TaskStatus, TASK_STATUS, reply,
               field<&TaskStatus::text_1>(1),
               field<&TaskStatus::status>(2, enum_of(TASK_STATUS_COUNT)),
               field<&TaskStatus::message>(3),
               field<&TaskStatus::texts_4>(4),
               field<&TaskStatus::report_type>(5, code(0, 4)),
               field<&TaskStatus::number_6>(6),
               field<&TaskStatus::number_7>(7),
               field<&TaskStatus::kind_8>(8, code(0, 7)),
               field<&TaskStatus::number_9>(9),
               field<&TaskStatus::number_10>(10),
               field<&TaskStatus::number_11>(11));

// ---- order analysis ---------------------------------------------------------------

// The account settings of an order analysis. The seven settings from
// cost_fee_stock on are sent even when zero.
struct AccountInfo {
    std::string name;
    double valid_cash = 0.0;
    double init_cash = 0.0;
    std::uint8_t frequency = 0;   // written when not 0
    std::uint8_t fq = FQ_ABSENT;  // FQ_COUNT values; 0 is written
    // Field 6, an unsigned 32-bit count, unlike the int32 frequency_num of CreateTaskRequest.
    std::uint32_t fre_num = 0;
    // Dates are strings here, while CreateTaskRequest and FactorTaskParams carry begin_date and
    // end_date as int32.
    std::string begin_date;
    std::string end_date;
    std::uint8_t order_mode = 0;  // written when not 0
    std::string benchmark;
    // The first of the seven ALWAYS fields, 11 to 17. A fee of 0 is still written, so the receiver
    // gets an explicit zero instead of no field.
    double cost_fee_stock = 0.0;
    double cost_fee_future = 0.0;
    double rate = 0.0;
    double slide_price = 0.0;
    double margin_multiply = 0.0;
    double margin = 0.0;
    double multiple = 0.0;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(AccountInfo, ACCOUNT_INFO, part,
               field<&AccountInfo::name>(1),
               field<&AccountInfo::valid_cash>(2),
               field<&AccountInfo::init_cash>(3),
               field<&AccountInfo::frequency>(4, code(0, TASK_FREQUENCY_COUNT - 1)),
               field<&AccountInfo::fq>(5, enum_of(FQ_COUNT)),
               field<&AccountInfo::fre_num>(6),
               field<&AccountInfo::begin_date>(7),
               field<&AccountInfo::end_date>(8),
               field<&AccountInfo::order_mode>(9, code(0, ORDER_MODE_COUNT - 1)),
               field<&AccountInfo::benchmark>(10),
               field<&AccountInfo::cost_fee_stock>(11, ALWAYS),
               field<&AccountInfo::cost_fee_future>(12, ALWAYS),
               field<&AccountInfo::rate>(13, ALWAYS),
               field<&AccountInfo::slide_price>(14, ALWAYS),
               field<&AccountInfo::margin_multiply>(15, ALWAYS),
               field<&AccountInfo::margin>(16, ALWAYS),
               field<&AccountInfo::multiple>(17, ALWAYS));

// One order or trade handed in for analysis; its market among all markets.
struct AnalysisOrder {
    std::int64_t atm_order_id = 0;
    std::int64_t client_order_id = 0;
    std::int64_t number_3 = 0;  // never set
    std::int64_t number_4 = 0;  // never set
    // A Market checked against MARKET_WIRE_COUNT, not the DomesticMarket of SimOrder and
    // DomesticMarketCode.
    Market market = Market::None;
    std::string code;
    // Each code starts at its count, the absent state, so a code left unset is not written.
    // SimOrder starts the same codes at 0 instead, which writes them.
    std::uint8_t order_act = ORDER_ACT_COUNT;
    std::uint8_t order_ctg = ORDER_CTG_COUNT;
    std::uint8_t offset_flag = OFFSET_FLAG_COUNT;
    std::uint8_t order_time_in_force = TIME_IN_FORCE_COUNT;
    // A string here, while SimOrder carries create_time and filled_time as 64-bit integers.
    std::string create_time;
    std::string filled_time;
    double price = 0.0;
    // Integer volumes; SimOrder holds the same quantities as doubles.
    std::int64_t volume = 0;
    double filled_price = 0.0;
    std::int64_t volume_traded = 0;
    double frozen_cash = 0.0;
    std::int64_t frozen_volume = 0;
    // Absent by default, like the four codes above it.
    std::uint8_t order_status = ORDER_STATUS_COUNT;
    std::string order_tag;
    std::string exchange_notice;
    std::string name;
    std::uint32_t cached_size = 0;
};
// Field numbers skip 5, 6 and 9: market is field 7 and code is field 8, so after number_4 a
// member's field number no longer matches its position.
HALVEX_MESSAGE(AnalysisOrder, ANALYSIS_ORDER, part,
               field<&AnalysisOrder::atm_order_id>(1),
               field<&AnalysisOrder::client_order_id>(2),
               field<&AnalysisOrder::number_3>(3),
               field<&AnalysisOrder::number_4>(4),
               field<&AnalysisOrder::market>(7, enum_of(MARKET_WIRE_COUNT)),
               field<&AnalysisOrder::code>(8),
               field<&AnalysisOrder::order_act>(10, enum_of(ORDER_ACT_COUNT)),
               field<&AnalysisOrder::order_ctg>(11, enum_of(ORDER_CTG_COUNT)),
               field<&AnalysisOrder::offset_flag>(12, enum_of(OFFSET_FLAG_COUNT)),
               field<&AnalysisOrder::order_time_in_force>(13, enum_of(TIME_IN_FORCE_COUNT)),
               field<&AnalysisOrder::create_time>(14),
               field<&AnalysisOrder::filled_time>(15),
               field<&AnalysisOrder::price>(16),
               field<&AnalysisOrder::volume>(17),
               field<&AnalysisOrder::filled_price>(18),
               field<&AnalysisOrder::volume_traded>(19),
               field<&AnalysisOrder::frozen_cash>(20),
               field<&AnalysisOrder::frozen_volume>(21),
               field<&AnalysisOrder::order_status>(22, enum_of(ORDER_STATUS_COUNT)),
               field<&AnalysisOrder::order_tag>(23),
               field<&AnalysisOrder::exchange_notice>(24),
               field<&AnalysisOrder::name>(25));

// One cash movement of an order, sent in AnalyzeOrderRequest's cash_flows at field 5.
struct TradeCashFlow {
    std::int64_t order_id = 0;
    std::int64_t cash_time = 0;
    std::uint8_t cash_direction = 0;  // 1 or 2; 0 not written
    double amount = 0.0;
    std::uint32_t cached_size = 0;
};
// cash_direction uses code(0, 2), so its default of 0 leaves field 3 out.
HALVEX_MESSAGE(TradeCashFlow, TRADE_CASH_FLOW, part,
               field<&TradeCashFlow::order_id>(1),
               field<&TradeCashFlow::cash_time>(2),
               field<&TradeCashFlow::cash_direction>(3, code(0, 2)),
               field<&TradeCashFlow::amount>(4));

// The price move of one instrument.
struct TargetUpdown {
    // Checked against MARKET_WIRE_COUNT, like AnalysisOrder::market.
    Market market = Market::None;
    std::string code;
    std::string name;
    double updown = 0.0;
    double last_price = 0.0;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(TargetUpdown, TARGET_UPDOWN, part,
               field<&TargetUpdown::market>(1, enum_of(MARKET_WIRE_COUNT)),
               field<&TargetUpdown::code>(2),
               field<&TargetUpdown::name>(3),
               field<&TargetUpdown::updown>(4),
               field<&TargetUpdown::last_price>(5));

// Cash flows come before price moves on the wire, the other way round from
// the arguments of the Python function.
struct AnalyzeOrderRequest {
    std::int64_t task_id = 0;
    AccountInfo account;
    // orders and trades share the AnalysisOrder record and differ only by field number, 3 against
    // 4, so which vector an entry sits in decides how the receiver tells them apart.
    std::vector<AnalysisOrder> orders;
    std::vector<AnalysisOrder> trades;
    std::vector<TradeCashFlow> cash_flows;
    std::vector<TargetUpdown> target_updowns;
    std::uint32_t cached_size = 0;
};
// The nested AccountInfo goes at field 2, right after the task id.
HALVEX_MESSAGE(AnalyzeOrderRequest, ANALYZE_ORDER_REQUEST, request,
               field<&AnalyzeOrderRequest::task_id>(1),
               field<&AnalyzeOrderRequest::account>(2, ACCOUNT_INFO),
               field<&AnalyzeOrderRequest::orders>(3, ANALYSIS_ORDER),
               field<&AnalyzeOrderRequest::trades>(4, ANALYSIS_ORDER),
               field<&AnalyzeOrderRequest::cash_flows>(5, TRADE_CASH_FLOW),
               field<&AnalyzeOrderRequest::target_updowns>(6, TARGET_UPDOWN));

// ---- factor analysis --------------------------------------------------------------

// An instrument of the task and factor messages: a domestic market.
struct DomesticMarketCode {
    // Checked against DOMESTIC_MARKET_COUNT; FactorTaskParams uses this record for its benchmark
    // and FactorValues for its instrument.
    DomesticMarket market = DomesticMarket::None;
    std::string code;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(DomesticMarketCode, DOMESTIC_MARKET_CODE, part,
               field<&DomesticMarketCode::market>(1, enum_of(DOMESTIC_MARKET_COUNT)),
               field<&DomesticMarketCode::code>(2));

struct FactorTaskParams {
    std::string text_1;         // never set
    std::int32_t number_2 = 0;  // never set
    std::string text_3;         // never set
    // Nested at field 4, between two text fields that are never set.
    DomesticMarketCode benchmark;
    std::string text_5;  // never set
    std::int64_t team_num = 0;
    std::string text_7;  // never set
    std::int32_t begin_date = 0;
    std::int32_t end_date = 0;
    std::uint8_t holding_adjust_fre = 0;  // 0 to 4
    // Encoded with code(0, 2), so 0, its default, leaves field 11 out; portfolio_way at field 13
    // works the same way.
    std::uint8_t factor_direct = 0;       // 1 or 2
    std::int64_t attenuation_cycle = 0;
    std::uint8_t portfolio_way = 0;  // 1 or 2
    std::string industry_class;
    // Repeated int32 field 15, kept in vector order.
    std::vector<std::int32_t> signal_list;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(FactorTaskParams, FACTOR_TASK_PARAMS, part,
               field<&FactorTaskParams::text_1>(1),
               field<&FactorTaskParams::number_2>(2),
               field<&FactorTaskParams::text_3>(3),
               field<&FactorTaskParams::benchmark>(4, DOMESTIC_MARKET_CODE),
               field<&FactorTaskParams::text_5>(5),
               field<&FactorTaskParams::team_num>(6),
               field<&FactorTaskParams::text_7>(7),
               field<&FactorTaskParams::begin_date>(8),
               field<&FactorTaskParams::end_date>(9),
               field<&FactorTaskParams::holding_adjust_fre>(10, code(0, HOLDING_ADJUST_FRE_COUNT - 1)),
               field<&FactorTaskParams::factor_direct>(11, code(0, 2)),
               field<&FactorTaskParams::attenuation_cycle>(12),
               field<&FactorTaskParams::portfolio_way>(13, code(0, 2)),
               field<&FactorTaskParams::industry_class>(14),
               field<&FactorTaskParams::signal_list>(15));

struct FactorValues {
    DomesticMarketCode market_code;
    // Repeated doubles at field 2, in vector order, after the instrument at field 1.
    std::vector<double> values;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(FactorValues, FACTOR_VALUES, part,
               field<&FactorValues::market_code>(1, DOMESTIC_MARKET_CODE),
               field<&FactorValues::values>(2));

// Holds the parameters at field 2, the dates at field 3 and one FactorValues per instrument at
// field 4.
struct AnalyseFactorRequest {
    std::int64_t task_id = 0;
    FactorTaskParams params;
    std::vector<std::int32_t> date_list;
    std::vector<FactorValues> factor_values;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(AnalyseFactorRequest, ANALYSE_FACTOR_REQUEST, request,
               field<&AnalyseFactorRequest::task_id>(1),
               field<&AnalyseFactorRequest::params>(2, FACTOR_TASK_PARAMS),
               field<&AnalyseFactorRequest::date_list>(3),
               field<&AnalyseFactorRequest::factor_values>(4, FACTOR_VALUES));

}  // namespace halvex::messages
