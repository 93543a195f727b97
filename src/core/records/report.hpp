// The records of a performance report where the record classes show
// something else than the report's messages: a holding's market as a text
// (and so the lists and the section that hold holdings), the report roots,
// and the entry of a list of stored reports. Everything else of a report is
// shown as its message, field for field (entity/report_classes.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records/factor_values.hpp"
#include "messages/report.hpp"

namespace halvex::records {

struct PRHoldInfo {
    std::string market;  // the lower-case market name, "" for none
    std::string code;
    std::string name;
    std::string long_short_type;
    double volume = 0.0;
    double price = 0.0;
    std::int32_t date = 0;
};

struct PRHoldList {
    std::vector<PRHoldInfo> stock_holding_list;
    std::vector<PRHoldInfo> future_holding_list;
};

struct PRTrade {
    PRHoldList hold_list;
    messages::TradeList trade_list;
};

struct OrderPerformanceReport {
    std::int64_t id = 0;
    std::string name;
    messages::ReportStrategyDetails strategy_details;
    messages::ReportTrend trend;
    PRTrade trade;
    messages::ReportTradeAna trade_ana;
    messages::ReportPeriod period;
    messages::ReportStrategyAna strategy_ana;
    messages::ReportScore score;
    std::string analysist_time;
};

// The parameters are those of the analysis request's class.
struct FactorPerformance {
    std::int32_t factor_id = 0;
    FactorTaskParams param;
    messages::FactorCombinPerformance combin_perm;
    messages::FactorFactorPerformance factor_perm;
    std::vector<std::int32_t> time_line;
    std::vector<double> bench_mark_yield;
    std::vector<double> combin_yield;
    std::vector<double> factor_yield;
    std::vector<messages::GroupedTeamYield> team_yield;
    std::vector<double> extra_yield;
    std::vector<messages::GroupedTurnOverRate> turn_over_rate;
    std::vector<double> rank_ic;
    std::vector<messages::FactorValueList> values_by_date;
    std::vector<messages::FactorValueByIndustry> industry_dist_by_date;
    std::vector<messages::FactorCorrSignValue> style_correlation;
    std::vector<messages::FactorICIRByIndustry> icir_by_industry;
    std::vector<messages::FactorICRecession> ic_recession;
    std::vector<std::int32_t> real_holding_adjust_day;
    std::vector<std::int32_t> real_trading_day;
};

// One stored report: its task.
struct PerformanceBaseInfo {
    std::int64_t id = 0;
    std::string name;
};

}  // namespace halvex::records
