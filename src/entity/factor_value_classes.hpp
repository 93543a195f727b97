// Record classes of factor input values and fetched factor series.
// (Adding a class: see py/record.hpp.)
#pragma once

#include "core/records/factor_values.hpp"
#include "entity/market_classes.hpp"
#include "py/record.hpp"

HALVEX_RECORD_CLASS(records::FactorValue, FACTOR_VALUE_CLASS, "PyFactorValue", market_code, values)
HALVEX_RECORD_CLASS(records::FactorData, FACTOR_DATA_CLASS, "PyFactorData", dates, values)
