// The strategy and personal-factor functions: ids looked up by name, and the
// user's own factor values stored.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/codes.hpp"
#include "api/groups.hpp"
#include "api/remote.hpp"
#include "calls/factor_strategy_calls.hpp"
#include "entity/factor_value_classes.hpp"

namespace halvex::api {

namespace {


template <const auto& Call>
PyObject* id_by_name(std::string name) {
    messages::GetLocalByNameRequest request;
    request.name = std::move(name);
    return call_and_convert(Call, request, [](auto&& reply) { return py::int_result(reply.id); });
}

HALVEX_FUNCTION(get_strategy_id, std::string name) {
    return id_by_name<calls::call_strategy_get_local_by_name>(std::move(name));
}

HALVEX_FUNCTION(get_factor_id, std::string name) {
    return id_by_name<calls::call_person_factor_get_local_by_name>(std::move(name));
}

// Pairs each date with the value at its position, factor value by factor
// value. A factor value with fewer values than dates is refused before
// anything is sent, since some of its dates would have no value.
HALVEX_FUNCTION(save_custom_value, std::int32_t factor_id, std::vector<std::int32_t> date_list, std::vector<records::FactorValue> py_factor_value_list) {
    for (std::size_t i = 0; i < py_factor_value_list.size(); ++i) {
        const std::size_t values = py_factor_value_list[i].values.size();
        if (values < date_list.size()) {
            return py::raise_value_error("py_factor_value_list[" + std::to_string(i) + "] 的 values 只有 " +
                                         std::to_string(values) + " 个值，少于 date_list 的 " +
                                         std::to_string(date_list.size()) + " 个日期");
        }
    }
    messages::SaveLocalValueRequest request;
    request.factor_id = factor_id;
    request.local_values.reserve(py_factor_value_list.size() * date_list.size());
    for (const records::FactorValue& value : py_factor_value_list) {
        const DomesticMarket market = wire_domestic_market(value.market_code.market);
        for (std::size_t i = 0; i < date_list.size(); ++i) {
            messages::LocalValue local;
            local.market = market;
            local.code = value.market_code.code;
            local.date = date_list[i];
            local.value = value.values[i];
            request.local_values.push_back(std::move(local));
        }
    }
    return call_for_status(calls::call_save_local_value, request);
}

}  // namespace

// The registration lists of the two groups. (Adding a function: declare it
// above with HALVEX_FUNCTION and enter <name>_function in its group.)
constinit const py::Entry STRATEGY_SERVICE_ENTRIES[] = {&get_strategy_id_function};
constinit const py::Group STRATEGY_SERVICE_GROUP = STRATEGY_SERVICE_ENTRIES;

constinit const py::Entry PERSON_FACTOR_SERVICE_ENTRIES[] = {&get_factor_id_function, &save_custom_value_function};
constinit const py::Group PERSON_FACTOR_SERVICE_GROUP = PERSON_FACTOR_SERVICE_ENTRIES;

}  // namespace halvex::api
