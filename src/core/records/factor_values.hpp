// Factor input values and fetched factor series.
#pragma once

#include <cstdint>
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

}  // namespace halvex::records
