// The instrument-kind tests: answered from the text alone, without the terminal.
#include <string>

#include "api/groups.hpp"
#include "core/market.hpp"
#include "py/function_def.hpp"

namespace halvex::api {

namespace {


bool is_stock_market(Market m) { return m == Market::SZSE || m == Market::SSE; }
bool is_future_market(Market m) { return m >= Market::SHFE && m <= Market::GFEX; }

HALVEX_FUNCTION(is_future_combine, std::string order_book_id) {
    return py::bool_result(is_future_combination_code(split_order_book_id(order_book_id)));
}

HALVEX_FUNCTION(is_future, std::string order_book_id) {
    const InstrumentId id = split_order_book_id(order_book_id);
    return py::bool_result(is_future_market(id.market) && !id.code.empty() && id.code.size() <= 6);
}

HALVEX_FUNCTION(is_stock, std::string order_book_id) {
    const InstrumentId id = split_order_book_id(order_book_id);
    return py::bool_result(is_stock_market(id.market) && id.code.size() == 6);
}

HALVEX_FUNCTION(is_future_by_market, std::string market) { return py::bool_result(is_future_market(parse_market(market))); }

HALVEX_FUNCTION(is_stock_by_market, std::string market) { return py::bool_result(is_stock_market(parse_market(market))); }

}  // namespace

// The registration list of the group. (Adding a function: declare it above
// with HALVEX_FUNCTION and enter <name>_function here.)
constinit const py::Entry CODE_KIND_ENTRIES[] = {
    &is_future_combine_function,   &is_future_function,          &is_stock_function,
    &is_future_by_market_function, &is_stock_by_market_function,
};
constinit const py::Group CODE_KIND_GROUP = CODE_KIND_ENTRIES;

}  // namespace halvex::api
