// Factor input values, fetched factor series and factor task parameters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records/instruments.hpp"

namespace halvex::records {

// The factor values of one instrument, one per date of the accompanying list.
struct FactorValue {
    MarketCode market_code;
    std::vector<double> values;
};

struct FactorData {
    std::vector<std::int32_t> dates;
    std::vector<std::vector<double>> values;
};

// The parameters of a factor analysis: handed in with the values to analyse,
// and carried by every factor performance report.
struct FactorTaskParams {
    std::string block;
    std::int32_t target_date = 0;
    std::string factor_name;
    MarketCode benchmark;
    std::int64_t team_num = 0;
    std::string analysis_cycle;
    std::int32_t begin_date = 0;
    std::int32_t end_date = 0;
    std::int32_t holding_adjust_fre = 0;  // 1 to 4 in a report
    std::int32_t factor_direct = 0;       // 1 or 2 in a report
    std::int64_t attenuation_cycle = 0;
    std::int32_t portfolio_way = 0;       // 1 or 2 in a report
    std::string industry_class;
    std::vector<std::int32_t> signal_list;
};

}  // namespace halvex::records
