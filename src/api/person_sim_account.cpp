// The simulated-account functions: orders placed, cancelled and read, and an
// account's positions and equity, through the terminal's
// PersonSimAccountService.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "api/codes.hpp"
#include "api/converters.hpp"
#include "api/groups.hpp"
#include "api/remote.hpp"
#include "calls/sim_account_calls.hpp"
#include "core/market.hpp"
#include "entity/sim_account_classes.hpp"
#include "entity/trading_classes.hpp"

namespace halvex::api {

namespace {

using messages::AccountQueryRequest;

// Each list query is one request for page 1 of up to this many records (the
// terminal's page size), and its one reply is the list returned: the reply's
// page record is decoded but nothing reads it, no further page is asked for,
// so a longer list arrives cut where the terminal cuts it.
constexpr std::uint32_t PAGE_SIZE = 100000;

// An order code given by the caller: its value when below count (taken as
// unsigned, so negative values are out), else the refusal's text.
bool order_code(std::int32_t value, std::uint8_t count, const char* name, std::uint8_t& out, std::string& refusal) {
    if (below(value, count)) {
        out = static_cast<std::uint8_t>(value);
        return true;
    }
    refusal = std::string("参数 ") + name + " 无效, 有效值 0 到 " + std::to_string(count - 1);
    return false;
}

AccountQueryRequest account_query(std::int64_t account_id, std::uint8_t order_status) {
    AccountQueryRequest request;
    request.paging.page_number = 1;
    request.paging.page_size = PAGE_SIZE;
    request.account_id = account_id;
    request.order_status = order_status;
    request.kind_5 = 1;
    return request;
}

HALVEX_FUNCTION(get_all_account) {
    (void)call_runtime();
    auto reply = calls::call_get_account_info_by_user();
    if (!reply.ok()) return py::raise_failure(reply.status);
    if (!reply.body) internal_error("a successful reply without its record");
    return py::converted_list(std::move(reply.body->accounts), convert_account);
}

HALVEX_FUNCTION(get_account_equity, std::int64_t account_id) {
    messages::AccountEquityRequest request;
    request.account_id = account_id;
    return call_and_convert(calls::call_get_account_equity, request, [](messages::AccountEquity&& reply) {
        std::optional<records::AccountEquityInfo> equity = convert_account_equity(std::move(reply));
        if (!equity) internal_error("PyAccountEquityInfo.account_type: the reply's code is outside its range");
        return py::create_object(std::move(*equity));
    });
}

HALVEX_FUNCTION(get_account_position, std::int64_t account_id) {
    AccountQueryRequest request = account_query(account_id, 0);
    return call_and_convert(calls::call_get_account_position, request, [](messages::PositionList&& reply) {
        return py::converted_list(std::move(reply.positions), convert_position);
    });
}

// A code that has no value on the wire would be left out of the order and
// read by the terminal as 0, another order than the one asked for: such an
// order is refused before anything is sent, as is a market the simulated
// accounts do not trade (NASDAQ, NYSE, AMEX, INDX). A market text that names
// no market at all is sent as such (0).
HALVEX_FUNCTION(insert_order, std::int64_t account_id, std::string order_book_id, double price, double volume, std::int32_t order_act, std::int32_t order_ctg, std::int32_t offset_flag) {
    InstrumentId id = split_order_book_id(order_book_id);
    messages::SimOrder order;
    order.market = domestic_market_of(id.market);
    if (order.market == DomesticMarket::Absent) {
        const std::string_view market_piece = std::string_view(order_book_id).substr(0, order_book_id.find('.'));
        return py::raise_value_error("参数 order_book_id 无效, 模拟账户不支持市场 " + std::string(market_piece));
    }
    std::string refusal;
    if (!order_code(order_act, messages::ORDER_ACT_COUNT, "order_act", order.order_act, refusal) ||
        !order_code(order_ctg, messages::ORDER_CTG_COUNT, "order_ctg", order.order_ctg, refusal) ||
        !order_code(offset_flag, messages::OFFSET_FLAG_COUNT, "offset_flag", order.offset_flag, refusal)) {
        return py::raise_value_error(refusal);
    }
    order.account_id = account_id;
    order.code = std::move(id.code);
    order.price = price;
    order.volume = volume;
    // What every new order carries: time in force 4, status 2 and three
    // further codes, the two zeros among them written too.
    order.kind_10 = 1;
    order.kind_14 = 0;
    order.order_time_in_force = 4;
    order.order_status = 2;
    order.kind_27 = 0;
    return call_and_convert(calls::call_insert_order, order,
                            [](messages::InsertOrderReply&& reply) { return py::int_result(reply.order_id); });
}

HALVEX_FUNCTION(cancel_order, std::int64_t account_id, std::int64_t order_id) {
    messages::CancelOrderRequest request;
    request.account_id = account_id;
    request.order_id = order_id;
    return call_for_status(calls::call_cancel_order, request);
}

HALVEX_FUNCTION(get_order_by_id, std::int64_t account_id, std::int64_t order_id) {
    messages::GetSingleOrderRequest request;
    request.account_id = account_id;
    request.order_id = order_id;
    return call_and_convert(calls::call_get_single_order, request, [](messages::SingleOrderReply&& reply) {
        if (!reply.order) return py::none_result();
        return py::create_object(convert_order(std::move(*reply.order)));
    });
}

// An order_status outside the five statuses is left out of the query, which
// then asks for the orders of every status.
HALVEX_FUNCTION(get_account_order, std::int64_t account_id, std::int32_t order_status) {
    AccountQueryRequest request = account_query(account_id, enum_code(order_status, messages::ORDER_STATUS_COUNT));
    return call_and_convert(calls::call_get_account_order, request, [](messages::SimOrderList&& reply) {
        return py::converted_list(std::move(reply.orders), convert_order);
    });
}

}  // namespace

// The registration list of the group. (Adding a function: declare it above
// with HALVEX_FUNCTION and enter <name>_function here.)
constinit const py::Entry PERSON_SIM_ACCOUNT_ENTRIES[] = {
    &get_all_account_function,
    &get_account_equity_function,
    &get_account_position_function,
    &insert_order_function,
    &cancel_order_function,
    &get_order_by_id_function,
    &get_account_order_function,
    &entity::ACCOUNT_CLASS,
    &entity::ACCOUNT_EQUITY_INFO_CLASS,
    &entity::POSITION_CLASS,
};
constinit const py::Group PERSON_SIM_ACCOUNT_GROUP = PERSON_SIM_ACCOUNT_ENTRIES;

}  // namespace halvex::api
