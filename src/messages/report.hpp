// TaskService report messages: the order performance report and the factor
// performance report of a finished task, and the request that lists stored
// reports. Decoded only (but the list request).
//
// Every singular part is a member by value, so a record at its defaults
// already holds the whole tree: the decoder merges into parts that exist and
// never makes or replaces one. List elements start at their defaults.
// Many of these messages are also the record classes Python sees, attribute
// for field (entity/report_classes.hpp), so their member names are the
// attribute names. (Adding a message: see messages/market_code.hpp.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messages/market_code.hpp"
#include "messages/task.hpp"

namespace halvex::messages {

// ---- the list of stored reports -------------------------------------------------

// The report types a finished task's state names.
inline constexpr std::uint8_t REPORT_TYPE_ORDER = 1;
inline constexpr std::uint8_t REPORT_TYPE_FACTOR = 2;

// The state of the tasks whose reports are listed (TASK_STATUS_COUNT values,
// absent not written).
struct NamesWithStatusRequest {
    // Starts at TASK_STATUS_COUNT, which the enum check in the table treats as absent. A request
    // left at its default therefore writes no field 1; set one of the TASK_STATUS_COUNT statuses
    // to name the tasks wanted.
    std::uint8_t status = TASK_STATUS_COUNT;
    // Has no entry in the table below, so it is not one of this request's wire fields.
    std::uint32_t cached_size = 0;
};
// The request kind marks the one message in this file that is encoded as well as decoded. enum_of
// bounds field 1 to the TASK_STATUS_COUNT statuses.
HALVEX_MESSAGE(NamesWithStatusRequest, NAMES_WITH_STATUS_REQUEST, request,
               field<&NamesWithStatusRequest::status>(1, enum_of(TASK_STATUS_COUNT)));

// ---- the order performance report -----------------------------------------------

struct ReportStrategyInfo {
    std::string name;
    double annu_return_rate = 0.0;
    double bm_profit_percent = 0.0;
    double alpha = 0.0;
    double beta = 0.0;
    double sharpe_ratio = 0.0;
    double info_ratio = 0.0;
    double max_draw_back_percent = 0.0;
    double adjusted_capital_turnover = 0.0;
    // A text, unlike the 32-bit integer dates in ReportBasicInfo, so it is stored as the reply
    // sends it.
    std::string draw_back_time;
};
// Field numbers are given explicitly, so moving a member changes nothing on the wire, while
// renumbering one changes which wire field fills it. Where the record is also a Python class,
// renaming a member renames its attribute.
HALVEX_MESSAGE(ReportStrategyInfo, REPORT_STRATEGY_INFO, part,
               field<&ReportStrategyInfo::name>(1),
               field<&ReportStrategyInfo::annu_return_rate>(2),
               field<&ReportStrategyInfo::bm_profit_percent>(3),
               field<&ReportStrategyInfo::alpha>(4),
               field<&ReportStrategyInfo::beta>(5),
               field<&ReportStrategyInfo::sharpe_ratio>(6),
               field<&ReportStrategyInfo::info_ratio>(7),
               field<&ReportStrategyInfo::max_draw_back_percent>(8),
               field<&ReportStrategyInfo::adjusted_capital_turnover>(9),
               field<&ReportStrategyInfo::draw_back_time>(10));

struct ReportStrategyDetails {
    // Held by value, so it exists at its defaults even when the reply has no field 1. A field 1
    // merges into it rather than replacing it.
    ReportStrategyInfo strategy_info;
};
HALVEX_MESSAGE(ReportStrategyDetails, REPORT_STRATEGY_DETAILS, part,
               field<&ReportStrategyDetails::strategy_info>(1, REPORT_STRATEGY_INFO));

struct ReportBasicInfo {
    // Shares the names annu_return_rate and max_draw_back_percent with other parts, but each copy
    // is filled only from this part's own fields 2 and 3.
    double acc_profit_percent = 0.0;
    double annu_return_rate = 0.0;
    double max_draw_back_percent = 0.0;
    double init_cash = 0.0;
    double total_property = 0.0;
    // begin_date and end_date are plain 32-bit integers; nothing in this record converts or checks
    // them.
    std::int32_t begin_date = 0;
    std::int32_t end_date = 0;
};
HALVEX_MESSAGE(ReportBasicInfo, REPORT_BASIC_INFO, part,
               field<&ReportBasicInfo::acc_profit_percent>(1),
               field<&ReportBasicInfo::annu_return_rate>(2),
               field<&ReportBasicInfo::max_draw_back_percent>(3),
               field<&ReportBasicInfo::init_cash>(4),
               field<&ReportBasicInfo::total_property>(5),
               field<&ReportBasicInfo::begin_date>(6),
               field<&ReportBasicInfo::end_date>(7));

// One point of a curve.
struct TrendLine {
    // The same point record serves the net curves, the long and short equity lists, the loss
    // curves and the monthly profit chart below.
    std::string name;
    double net_value = 0.0;
    std::int32_t date = 0;
};
HALVEX_MESSAGE(TrendLine, TREND_LINE, part,
               field<&TrendLine::name>(1),
               field<&TrendLine::net_value>(2),
               field<&TrendLine::date>(3));

// One curve. Its points travel in field 3; fields 1 and 2 are not its own.
struct TrendLineList {
    std::vector<TrendLine> datas;
};
// Only field 3 is listed, so a curve's fields 1 and 2 are not stored in it. Each field 3 adds one
// point that starts at its defaults.
HALVEX_MESSAGE(TrendLineList, TREND_LINE_LIST, part,
               field<&TrendLineList::datas>(3, TREND_LINE));

struct ReportTrend {
    ReportBasicInfo basic_info;
    // Each wire field 2 becomes a new curve element, whose points then arrive in that curve's own
    // field 3.
    std::vector<TrendLineList> net_curve_list;
};
HALVEX_MESSAGE(ReportTrend, REPORT_TREND, part,
               field<&ReportTrend::basic_info>(1, REPORT_BASIC_INFO),
               field<&ReportTrend::net_curve_list>(2, TREND_LINE_LIST));

// One holding. A fresh element has no market (0); a value outside 0..8 is
// held absent.
struct HoldInfo {
    // None is what a fresh element holds. The enum check bounds field 1 to DOMESTIC_MARKET_COUNT
    // values, so a wire value of 3 is stored and a value of 9 is held absent rather than kept as
    // an out-of-range enum.
    DomesticMarket market = DomesticMarket::None;
    std::string code;
    std::string name;
    std::string long_short_type;
    // Volume and price are doubles here, while TradeInfo keeps volume as a 64-bit integer. These
    // are separate fields and neither is converted into the other.
    double volume = 0.0;
    double price = 0.0;
    std::int32_t date = 0;
};
HALVEX_MESSAGE(HoldInfo, HOLD_INFO, part,
               field<&HoldInfo::market>(1, enum_of(DOMESTIC_MARKET_COUNT)),
               field<&HoldInfo::code>(2),
               field<&HoldInfo::name>(3),
               field<&HoldInfo::long_short_type>(4),
               field<&HoldInfo::volume>(5),
               field<&HoldInfo::price>(6),
               field<&HoldInfo::date>(7));

struct HoldList {
    // Both lists use the HOLD_INFO table; only the field number, 1 or 2, decides whether an
    // element lands among stocks or futures.
    std::vector<HoldInfo> stock_holding_list;
    std::vector<HoldInfo> future_holding_list;
};
HALVEX_MESSAGE(HoldList, HOLD_LIST, part,
               field<&HoldList::stock_holding_list>(1, HOLD_INFO),
               field<&HoldList::future_holding_list>(2, HOLD_INFO));

// One trade from opening to closing; its market is a text.
struct TradeInfo {
    std::int64_t order_id = 0;
    // A text, unlike HoldInfo's enum market, so no range check applies and any value is kept as
    // sent.
    std::string market;
    std::string code;
    std::string name;
    std::string long_short_type;
    std::int64_t volume = 0;
    // begin_time and end_time are 64-bit integers, wider than the 32-bit dates elsewhere in this
    // report; nothing here converts them.
    std::int64_t begin_time = 0;
    std::int64_t end_time = 0;
    double buy_price = 0.0;
    double sell_price = 0.0;
};
// Ten fields in member order. None has a check or a table argument, so every value is stored as
// read.
HALVEX_MESSAGE(TradeInfo, TRADE_INFO, part,
               field<&TradeInfo::order_id>(1),
               field<&TradeInfo::market>(2),
               field<&TradeInfo::code>(3),
               field<&TradeInfo::name>(4),
               field<&TradeInfo::long_short_type>(5),
               field<&TradeInfo::volume>(6),
               field<&TradeInfo::begin_time>(7),
               field<&TradeInfo::end_time>(8),
               field<&TradeInfo::buy_price>(9),
               field<&TradeInfo::sell_price>(10));

struct TradeList {
    // Stocks and futures share the TRADE_INFO table; as in HoldList, the field number alone picks
    // the list.
    std::vector<TradeInfo> stock_trade_list;
    std::vector<TradeInfo> future_trade_list;
};
HALVEX_MESSAGE(TradeList, TRADE_LIST, part,
               field<&TradeList::stock_trade_list>(1, TRADE_INFO),
               field<&TradeList::future_trade_list>(2, TRADE_INFO));

struct ReportTrade {
    // Both parts are held by value, so a reply whose trade section is empty still leaves a
    // HoldList and a TradeList, each with empty lists.
    HoldList hold_list;
    TradeList trade_list;
};
HALVEX_MESSAGE(ReportTrade, REPORT_TRADE, part,
               field<&ReportTrade::hold_list>(1, HOLD_LIST),
               field<&ReportTrade::trade_list>(2, TRADE_LIST));

struct ReportContinue {
    // The day members are 32-bit integers and the volume members doubles, numbered 1 to 4 in
    // member order.
    std::int32_t max_profit_day = 0;
    std::int32_t max_loss_day = 0;
    double max_profit_day_vol = 0.0;
    double max_loss_day_vol = 0.0;
};
HALVEX_MESSAGE(ReportContinue, REPORT_CONTINUE, part,
               field<&ReportContinue::max_profit_day>(1),
               field<&ReportContinue::max_loss_day>(2),
               field<&ReportContinue::max_profit_day_vol>(3),
               field<&ReportContinue::max_loss_day_vol>(4));

struct ReportTotalTrade {
    std::int32_t total_trade_num = 0;
    std::int32_t no_close_trade_num = 0;
    std::int32_t profit_trade_num = 0;
    std::int32_t loss_trade_num = 0;
    // win_percent and the averages are stored as sent; nothing here derives them from the trade
    // counts above.
    double win_percent = 0.0;
    double avg_profit = 0.0;
    double avg_loss = 0.0;
    double profit_loss_ratio = 0.0;
    std::int32_t adjusted_turnover_day = 0;
};
HALVEX_MESSAGE(ReportTotalTrade, REPORT_TOTAL_TRADE, part,
               field<&ReportTotalTrade::total_trade_num>(1),
               field<&ReportTotalTrade::no_close_trade_num>(2),
               field<&ReportTotalTrade::profit_trade_num>(3),
               field<&ReportTotalTrade::loss_trade_num>(4),
               field<&ReportTotalTrade::win_percent>(5),
               field<&ReportTotalTrade::avg_profit>(6),
               field<&ReportTotalTrade::avg_loss>(7),
               field<&ReportTotalTrade::profit_loss_ratio>(8),
               field<&ReportTotalTrade::adjusted_turnover_day>(9));

struct ReportTradeAna {
    ReportContinue continue_analysis;
    ReportTotalTrade total_trade_analysis;
};
HALVEX_MESSAGE(ReportTradeAna, REPORT_TRADE_ANA, part,
               field<&ReportTradeAna::continue_analysis>(1, REPORT_CONTINUE),
               field<&ReportTradeAna::total_trade_analysis>(2, REPORT_TOTAL_TRADE));

// The figures of one month.
struct ReportMonth {
    // The month is carried as text, so its form is whatever the reply sends.
    std::string month;
    double net_profit = 0.0;
    double net_profit_percent = 0.0;
    double gross_profit = 0.0;
    double gross_loss = 0.0;
    std::int32_t trade_num = 0;
    double win_percent = 0.0;
};
HALVEX_MESSAGE(ReportMonth, REPORT_MONTH, part,
               field<&ReportMonth::month>(1),
               field<&ReportMonth::net_profit>(2),
               field<&ReportMonth::net_profit_percent>(3),
               field<&ReportMonth::gross_profit>(4),
               field<&ReportMonth::gross_loss>(5),
               field<&ReportMonth::trade_num>(6),
               field<&ReportMonth::win_percent>(7));

struct ReportPeriod {
    std::vector<ReportMonth> month_analysis_list;
    // Reuses the curve point table, so each chart entry has a name, a net value and a date, like a
    // net curve point.
    std::vector<TrendLine> month_profit_chart_list;
};
HALVEX_MESSAGE(ReportPeriod, REPORT_PERIOD, part,
               field<&ReportPeriod::month_analysis_list>(1, REPORT_MONTH),
               field<&ReportPeriod::month_profit_chart_list>(2, TREND_LINE));

struct ReportSummary {
    double init_cash = 0.0;
    double init_cash_return = 0.0;
    double net_profit = 0.0;
    double gross_profit = 0.0;
    double gross_loss = 0.0;
    double profit_factor = 0.0;
    double long_net_profit = 0.0;
    double short_net_profit = 0.0;
    double avg_year_net_profit_percent = 0.0;
    double annu_return_rate = 0.0;
    double max_draw_back = 0.0;
    double max_draw_back_percent = 0.0;
    double paid_slide_price = 0.0;
    double paid_cost = 0.0;
    // Unsigned 32-bit, and a separate copy from ReportTime::trading_days. The two are read from
    // different fields (15 here, 1 there), and nothing keeps them equal.
    std::uint32_t trading_days = 0;
    std::int32_t total_object_num = 0;
};
HALVEX_MESSAGE(ReportSummary, REPORT_SUMMARY, part,
               field<&ReportSummary::init_cash>(1),
               field<&ReportSummary::init_cash_return>(2),
               field<&ReportSummary::net_profit>(3),
               field<&ReportSummary::gross_profit>(4),
               field<&ReportSummary::gross_loss>(5),
               field<&ReportSummary::profit_factor>(6),
               field<&ReportSummary::long_net_profit>(7),
               field<&ReportSummary::short_net_profit>(8),
               field<&ReportSummary::avg_year_net_profit_percent>(9),
               field<&ReportSummary::annu_return_rate>(10),
               field<&ReportSummary::max_draw_back>(11),
               field<&ReportSummary::max_draw_back_percent>(12),
               field<&ReportSummary::paid_slide_price>(13),
               field<&ReportSummary::paid_cost>(14),
               field<&ReportSummary::trading_days>(15),
               field<&ReportSummary::total_object_num>(16));

struct ReportRatio {
    double sharpe_ratio = 0.0;
    double calmar_ratio = 0.0;
    double sortino_ratio = 0.0;
    double net_profit_per_max_po_loss = 0.0;
    double cost_per_profit = 0.0;
};
// Five doubles, fields 1 to 5 in member order. A ratio missing from the reply stays 0.0.
HALVEX_MESSAGE(ReportRatio, REPORT_RATIO, part,
               field<&ReportRatio::sharpe_ratio>(1),
               field<&ReportRatio::calmar_ratio>(2),
               field<&ReportRatio::sortino_ratio>(3),
               field<&ReportRatio::net_profit_per_max_po_loss>(4),
               field<&ReportRatio::cost_per_profit>(5));

struct ReportTime {
    std::uint32_t trading_days = 0;
    double avg_hold_time = 0.0;
    std::string max_draw_down_time;
    // A 64-bit integer, while max_draw_down_time beside it is text.
    std::int64_t max_recover_time = 0;
};
HALVEX_MESSAGE(ReportTime, REPORT_TIME, part,
               field<&ReportTime::trading_days>(1),
               field<&ReportTime::avg_hold_time>(2),
               field<&ReportTime::max_draw_down_time>(3),
               field<&ReportTime::max_recover_time>(4));

struct ReportStrategyAna {
    std::vector<TrendLine> long_equity_list;
    std::vector<TrendLine> short_equity_list;
    // Each element is a whole curve, whose points arrive in its own field 3, as with ReportTrend's
    // net curves.
    std::vector<TrendLineList> equity_loss_list;
    // The three parts below are held by value, so a report without fields 4 to 6 keeps them at
    // their zero defaults.
    ReportSummary summary;
    ReportRatio ratio;
    ReportTime time;
};
// Fields 1 to 3 each add one list element, while fields 4 to 6 merge into the existing parts.
HALVEX_MESSAGE(ReportStrategyAna, REPORT_STRATEGY_ANA, part,
               field<&ReportStrategyAna::long_equity_list>(1, TREND_LINE),
               field<&ReportStrategyAna::short_equity_list>(2, TREND_LINE),
               field<&ReportStrategyAna::equity_loss_list>(3, TREND_LINE_LIST),
               field<&ReportStrategyAna::summary>(4, REPORT_SUMMARY),
               field<&ReportStrategyAna::ratio>(5, REPORT_RATIO),
               field<&ReportStrategyAna::time>(6, REPORT_TIME));

struct ReportScore {
    double net_profit_ability_score = 0.0;
    double risk_control_ability_score = 0.0;
    double extra_return_ability_score = 0.0;
    double attack_ability_score = 0.0;
    double defense_ability_score = 0.0;
    double chose_object_ability_score = 0.0;
    double chose_time_ability_score = 0.0;
    double continue_profit_score = 0.0;
    double strategy_score = 0.0;
    double profit_risk_score = 0.0;
    double attack_and_defense_score = 0.0;
    double profit_allocation_score = 0.0;
    double annual_return_score = 0.0;
    double stable_profit_score = 0.0;
    double extra_change_p_score = 0.0;
    double allocation_score = 0.0;
    double obj_profit_score = 0.0;
};
// Seventeen doubles numbered in member order. A score absent from the reply stays 0.0, which
// cannot be told apart from a real zero score.
HALVEX_MESSAGE(ReportScore, REPORT_SCORE, part,
               field<&ReportScore::net_profit_ability_score>(1),
               field<&ReportScore::risk_control_ability_score>(2),
               field<&ReportScore::extra_return_ability_score>(3),
               field<&ReportScore::attack_ability_score>(4),
               field<&ReportScore::defense_ability_score>(5),
               field<&ReportScore::chose_object_ability_score>(6),
               field<&ReportScore::chose_time_ability_score>(7),
               field<&ReportScore::continue_profit_score>(8),
               field<&ReportScore::strategy_score>(9),
               field<&ReportScore::profit_risk_score>(10),
               field<&ReportScore::attack_and_defense_score>(11),
               field<&ReportScore::profit_allocation_score>(12),
               field<&ReportScore::annual_return_score>(13),
               field<&ReportScore::stable_profit_score>(14),
               field<&ReportScore::extra_change_p_score>(15),
               field<&ReportScore::allocation_score>(16),
               field<&ReportScore::obj_profit_score>(17));

// Reply of GetOrderPerformanceReport.
struct OrderPerformanceReport {
    // A 64-bit id, unlike the 32-bit factor_id of FactorPerformanceReport.
    std::int64_t id = 0;
    std::string name;
    ReportStrategyDetails strategy_details;
    ReportTrend trend;
    ReportTrade trade;
    ReportTradeAna trade_ana;
    ReportPeriod period;
    ReportStrategyAna strategy_ana;
    ReportScore score;
    // Text as sent. Renaming the member would rename the Python attribute where this record is
    // exposed, so its spelling stays.
    std::string analysist_time;
};
// Registered as a reply, the root of the order report tree. Fields 3 to 9 merge into parts held by
// value, so after decoding every part is present, at its defaults if the reply left it out.
HALVEX_MESSAGE(OrderPerformanceReport, ORDER_PERFORMANCE_REPORT, reply,
               field<&OrderPerformanceReport::id>(1),
               field<&OrderPerformanceReport::name>(2),
               field<&OrderPerformanceReport::strategy_details>(3, REPORT_STRATEGY_DETAILS),
               field<&OrderPerformanceReport::trend>(4, REPORT_TREND),
               field<&OrderPerformanceReport::trade>(5, REPORT_TRADE),
               field<&OrderPerformanceReport::trade_ana>(6, REPORT_TRADE_ANA),
               field<&OrderPerformanceReport::period>(7, REPORT_PERIOD),
               field<&OrderPerformanceReport::strategy_ana>(8, REPORT_STRATEGY_ANA),
               field<&OrderPerformanceReport::score>(9, REPORT_SCORE),
               field<&OrderPerformanceReport::analysist_time>(10));

// ---- the factor performance report ----------------------------------------------

// The parameters a factor report was made with. Its three codes have no
// value 0: anything outside their values (0 included) is held as 0, absent.
struct FactorReportParams {
    std::string block;
    std::int32_t target_date = 0;
    std::string factor_name;
    // A part held by value and decoded with the DOMESTIC_MARKET_CODE table, so it merges like the
    // report's other parts.
    DomesticMarketCode benchmark;
    std::int64_t team_num = 0;
    std::string analysis_cycle;
    std::int32_t begin_date = 0;
    std::int32_t end_date = 0;
    // Checked by code(1, 4) in the table: a wire value of 3 is stored, while 0 or 5 is held as 0,
    // which means absent.
    std::uint8_t holding_adjust_fre = 0;  // 1 to 4
    // With code(1, 2), a wire value of 2 is kept and 3 becomes 0.
    std::uint8_t factor_direct = 0;       // 1 or 2
    std::int64_t attenuation_cycle = 0;
    std::uint8_t portfolio_way = 0;  // 1 or 2
    std::string industry_class;
    // A plain list of 32-bit integers. With no table argument, field 14 holds scalars, not nested
    // messages.
    std::vector<std::int32_t> signal_list;
};
// Fields 9, 10 and 12 carry range checks and field 4 a nested table; the remaining scalar fields
// take any value the wire holds.
HALVEX_MESSAGE(FactorReportParams, FACTOR_REPORT_PARAMS, part,
               field<&FactorReportParams::block>(1),
               field<&FactorReportParams::target_date>(2),
               field<&FactorReportParams::factor_name>(3),
               field<&FactorReportParams::benchmark>(4, DOMESTIC_MARKET_CODE),
               field<&FactorReportParams::team_num>(5),
               field<&FactorReportParams::analysis_cycle>(6),
               field<&FactorReportParams::begin_date>(7),
               field<&FactorReportParams::end_date>(8),
               field<&FactorReportParams::holding_adjust_fre>(9, code(1, 4)),
               field<&FactorReportParams::factor_direct>(10, code(1, 2)),
               field<&FactorReportParams::attenuation_cycle>(11),
               field<&FactorReportParams::portfolio_way>(12, code(1, 2)),
               field<&FactorReportParams::industry_class>(13),
               field<&FactorReportParams::signal_list>(14));

struct FactorCombinPerformance {
    double accumulate_yield = 0.0;
    double active_annual_yield = 0.0;
    double annual_turn_over_rate = 0.0;
    double ir = 0.0;
    double ic = 0.0;
};
// Five doubles in member order; compare FactorFactorPerformance below before copying numbers
// between the two.
HALVEX_MESSAGE(FactorCombinPerformance, FACTOR_COMBIN_PERFORMANCE, part,
               field<&FactorCombinPerformance::accumulate_yield>(1),
               field<&FactorCombinPerformance::active_annual_yield>(2),
               field<&FactorCombinPerformance::annual_turn_over_rate>(3),
               field<&FactorCombinPerformance::ir>(4),
               field<&FactorCombinPerformance::ic>(5));

// The same figures less the turnover, so ir is field 3 here.
struct FactorFactorPerformance {
    double accumulate_yield = 0.0;
    double active_annual_yield = 0.0;
    double ir = 0.0;
    double ic = 0.0;
};
// Numbers differ from FactorCombinPerformance from field 3 on, so copying a line between the two
// tables would put ir and ic in the wrong members.
HALVEX_MESSAGE(FactorFactorPerformance, FACTOR_FACTOR_PERFORMANCE, part,
               field<&FactorFactorPerformance::accumulate_yield>(1),
               field<&FactorFactorPerformance::active_annual_yield>(2),
               field<&FactorFactorPerformance::ir>(3),
               field<&FactorFactorPerformance::ic>(4));

// One group's yields. FactorPerformanceReport::team_yield holds one of these per group, giving a
// list of lists.
struct GroupedTeamYield {
    std::vector<double> yields;
};
HALVEX_MESSAGE(GroupedTeamYield, GROUPED_TEAM_YIELD, part, field<&GroupedTeamYield::yields>(1));

struct GroupedTurnOverRate {
    std::vector<double> rates;
};
// Same shape as GroupedTeamYield: one list of doubles in field 1, one record per group in
// turn_over_rate.
HALVEX_MESSAGE(GroupedTurnOverRate, GROUPED_TURN_OVER_RATE, part, field<&GroupedTurnOverRate::rates>(1));

struct FactorRangeValue {
    std::vector<double> range_list;
    double value = 0.0;
};
// range_list is a repeated double and value a single one; each field 1 value appends to the list.
HALVEX_MESSAGE(FactorRangeValue, FACTOR_RANGE_VALUE, part,
               field<&FactorRangeValue::range_list>(1),
               field<&FactorRangeValue::value>(2));

// The factor values of one day.
struct FactorValueList {
    std::int32_t day = 0;
    // Each wire field 2 adds a FactorRangeValue that starts at its defaults.
    std::vector<FactorRangeValue> value_list;
};
HALVEX_MESSAGE(FactorValueList, FACTOR_VALUE_LIST, part,
               field<&FactorValueList::day>(1),
               field<&FactorValueList::value_list>(2, FACTOR_RANGE_VALUE));

struct FactorValueByIndustryUnit {
    std::string industry;
    double value_20 = 0.0;
    double value_50 = 0.0;
    double value_80 = 0.0;
};
HALVEX_MESSAGE(FactorValueByIndustryUnit, FACTOR_VALUE_BY_INDUSTRY_UNIT, part,
               field<&FactorValueByIndustryUnit::industry>(1),
               field<&FactorValueByIndustryUnit::value_20>(2),
               field<&FactorValueByIndustryUnit::value_50>(3),
               field<&FactorValueByIndustryUnit::value_80>(4));

// The industry distribution of one day.
struct FactorValueByIndustry {
    std::int32_t day = 0;
    // Each field 2 adds one industry unit to this day's list.
    std::vector<FactorValueByIndustryUnit> value_unit_list;
};
HALVEX_MESSAGE(FactorValueByIndustry, FACTOR_VALUE_BY_INDUSTRY, part,
               field<&FactorValueByIndustry::day>(1),
               field<&FactorValueByIndustry::value_unit_list>(2, FACTOR_VALUE_BY_INDUSTRY_UNIT));

struct FactorCorrSignUnit {
    std::int32_t day = 0;
    double correlation = 0.0;
    double significant = 0.0;
};
HALVEX_MESSAGE(FactorCorrSignUnit, FACTOR_CORR_SIGN_UNIT, part,
               field<&FactorCorrSignUnit::day>(1),
               field<&FactorCorrSignUnit::correlation>(2),
               field<&FactorCorrSignUnit::significant>(3));

// The correlation series of one style.
struct FactorCorrSignValue {
    std::string style;
    // Each unit carries its own day, so the series of different styles are stored independently of
    // each other.
    std::vector<FactorCorrSignUnit> values_list;
};
HALVEX_MESSAGE(FactorCorrSignValue, FACTOR_CORR_SIGN_VALUE, part,
               field<&FactorCorrSignValue::style>(1),
               field<&FactorCorrSignValue::values_list>(2, FACTOR_CORR_SIGN_UNIT));

struct FactorICIRByIndustry {
    std::string industry;
    double value = 0.0;
};
HALVEX_MESSAGE(FactorICIRByIndustry, FACTOR_ICIR_BY_INDUSTRY, part,
               field<&FactorICIRByIndustry::industry>(1),
               field<&FactorICIRByIndustry::value>(2));

struct FactorICRecession {
    // The period is text, stored as the reply sends it.
    std::string period;
    double value = 0.0;
};
HALVEX_MESSAGE(FactorICRecession, FACTOR_IC_RECESSION, part,
               field<&FactorICRecession::period>(1),
               field<&FactorICRecession::value>(2));

// Reply of GetFactorPerformanceReport.
struct FactorPerformanceReport {
    std::int32_t factor_id = 0;
    FactorReportParams param;
    FactorCombinPerformance combin_perm;
    FactorFactorPerformance factor_perm;
    // Scalar lists like this one carry no table argument in the registration, unlike the lists of
    // parts; nothing here checks that the lists have matching lengths.
    std::vector<std::int32_t> time_line;
    std::vector<double> bench_mark_yield;
    std::vector<double> combin_yield;
    std::vector<double> factor_yield;
    // Each wire field 9 adds one whole group; the yields themselves live one level down, in
    // GroupedTeamYield::yields.
    std::vector<GroupedTeamYield> team_yield;
    std::vector<double> extra_yield;
    std::vector<GroupedTurnOverRate> turn_over_rate;
    std::vector<double> rank_ic;
    std::vector<FactorValueList> values_by_date;
    std::vector<FactorValueByIndustry> industry_dist_by_date;
    std::vector<FactorCorrSignValue> style_correlation;
    std::vector<FactorICIRByIndustry> icir_by_industry;
    std::vector<FactorICRecession> ic_recession;
    std::vector<std::int32_t> real_holding_adjust_day;
    std::vector<std::int32_t> real_trading_day;
};
// Registered as a reply. Fields 2 to 4 merge into parts held by value, fields 9, 11 and 13 to 17
// each add one element to a list of parts, and the rest fill scalar lists.
HALVEX_MESSAGE(FactorPerformanceReport, FACTOR_PERFORMANCE_REPORT, reply,
               field<&FactorPerformanceReport::factor_id>(1),
               field<&FactorPerformanceReport::param>(2, FACTOR_REPORT_PARAMS),
               field<&FactorPerformanceReport::combin_perm>(3, FACTOR_COMBIN_PERFORMANCE),
               field<&FactorPerformanceReport::factor_perm>(4, FACTOR_FACTOR_PERFORMANCE),
               field<&FactorPerformanceReport::time_line>(5),
               field<&FactorPerformanceReport::bench_mark_yield>(6),
               field<&FactorPerformanceReport::combin_yield>(7),
               field<&FactorPerformanceReport::factor_yield>(8),
               field<&FactorPerformanceReport::team_yield>(9, GROUPED_TEAM_YIELD),
               field<&FactorPerformanceReport::extra_yield>(10),
               field<&FactorPerformanceReport::turn_over_rate>(11, GROUPED_TURN_OVER_RATE),
               field<&FactorPerformanceReport::rank_ic>(12),
               field<&FactorPerformanceReport::values_by_date>(13, FACTOR_VALUE_LIST),
               field<&FactorPerformanceReport::industry_dist_by_date>(14, FACTOR_VALUE_BY_INDUSTRY),
               field<&FactorPerformanceReport::style_correlation>(15, FACTOR_CORR_SIGN_VALUE),
               field<&FactorPerformanceReport::icir_by_industry>(16, FACTOR_ICIR_BY_INDUSTRY),
               field<&FactorPerformanceReport::ic_recession>(17, FACTOR_IC_RECESSION),
               field<&FactorPerformanceReport::real_holding_adjust_day>(18),
               field<&FactorPerformanceReport::real_trading_day>(19));

}  // namespace halvex::messages
