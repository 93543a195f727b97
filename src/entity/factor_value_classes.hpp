// Record classes of factor input values, fetched factor series and factor
// task parameters.
// (Adding a class: see py/record.hpp.)
#pragma once

#include "core/records/factor_values.hpp"
#include "entity/market_classes.hpp"
#include "py/record.hpp"

HALVEX_RECORD_CLASS(records::FactorValue, FACTOR_VALUE_CLASS, "PyFactorValue", market_code, values)
HALVEX_RECORD_CLASS(records::FactorData, FACTOR_DATA_CLASS, "PyFactorData", dates, values)
HALVEX_RECORD_CLASS(records::FactorTaskParams, FACTOR_TASK_PARAMS_CLASS, "PyFactorTaskParams",
                    block, target_date, factor_name, benchmark, team_num, analysis_cycle, begin_date, end_date,
                    holding_adjust_fre, factor_direct, attenuation_cycle, portfolio_way, industry_class, signal_list)
