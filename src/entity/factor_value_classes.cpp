// Field tables of PyFactorValue and PyFactorData.
#include "entity/factor_value_classes.hpp"

namespace halvex::entity {

namespace {

// market_code comes before values, as in the header's member list for records::FactorValue.
constexpr py::Field FACTOR_VALUE_FIELDS[] = {
    HALVEX_FIELD(records::FactorValue, market_code),
    HALVEX_FIELD(records::FactorValue, values),
};

// dates then values, the same order that the header declares for records::FactorData.
constexpr py::Field FACTOR_DATA_FIELDS[] = {
    HALVEX_FIELD(records::FactorData, dates),
    HALVEX_FIELD(records::FactorData, values),
};

}  // namespace

HALVEX_DEFINE_RECORD_CLASS(records::FactorValue, FACTOR_VALUE_CLASS, "PyFactorValue", FACTOR_VALUE_FIELDS);
HALVEX_DEFINE_RECORD_CLASS(records::FactorData, FACTOR_DATA_CLASS, "PyFactorData", FACTOR_DATA_FIELDS);

}  // namespace halvex::entity
