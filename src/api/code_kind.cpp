// The instrument-kind tests: answered from the text alone, without the terminal.
#include <string>

#include "api/functions.hpp"
#include "core/dates.hpp"
#include "py/function_def.hpp"

namespace halvex::api {

namespace {

using py::Signature;

bool is_stock_market(Market m) { return m == Market::SZSE || m == Market::SSE; }
bool is_future_market(Market m) { return m >= Market::SHFE && m <= Market::GFEX; }

constexpr Signature IS_FUTURE_COMBINE{"is_future_combine", {"order_book_id"}};
PyObject* is_future_combine(std::string order_book_id) {
    return py::bool_result(is_future_combination_code(split_order_book_id(order_book_id)));
}

constexpr Signature IS_FUTURE{"is_future", {"order_book_id"}};
PyObject* is_future(std::string order_book_id) {
    const InstrumentId id = split_order_book_id(order_book_id);
    return py::bool_result(is_future_market(id.market) && !id.code.empty() && id.code.size() <= 6);
}

constexpr Signature IS_STOCK{"is_stock", {"order_book_id"}};
PyObject* is_stock(std::string order_book_id) {
    const InstrumentId id = split_order_book_id(order_book_id);
    return py::bool_result(is_stock_market(id.market) && id.code.size() == 6);
}

constexpr Signature IS_FUTURE_BY_MARKET{"is_future_by_market", {"market"}};
PyObject* is_future_by_market(std::string market) { return py::bool_result(is_future_market(parse_market(market))); }

constexpr Signature IS_STOCK_BY_MARKET{"is_stock_by_market", {"market"}};
PyObject* is_stock_by_market(std::string market) { return py::bool_result(is_stock_market(parse_market(market))); }

}  // namespace

PyMethodDef IS_FUTURE_COMBINE_DEF = py::fast_method<IS_FUTURE_COMBINE, is_future_combine>();
PyMethodDef IS_FUTURE_DEF = py::fast_method<IS_FUTURE, is_future>();
PyMethodDef IS_STOCK_DEF = py::fast_method<IS_STOCK, is_stock>();
PyMethodDef IS_FUTURE_BY_MARKET_DEF = py::fast_method<IS_FUTURE_BY_MARKET, is_future_by_market>();
PyMethodDef IS_STOCK_BY_MARKET_DEF = py::fast_method<IS_STOCK_BY_MARKET, is_stock_by_market>();

}  // namespace halvex::api
