// PersonSimAccountService messages: the order record and the requests around
// it, the account, position and equity replies, and the two pushed changes
// (an order's status, an account's equity). (Adding a message: see
// messages/market_code.hpp.)
//
// The small codes of these messages are enumerations with an absent state
// (enum_of(N)): written whenever present, 0 included; a reply value outside
// 0..N-1 is kept as absent, which the converters refuse. Fields nothing reads
// are decoded and kept under names made from their kind and number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "messages/market_code.hpp"
#include "messages/task.hpp"

namespace halvex::messages {

// Value counts of the order codes (the task messages hold those of the
// order itself); the count itself is the absent state.
inline constexpr std::uint8_t ORDER_KIND_10_COUNT = 6;
// With a count of 5, kind_14 holds 0 to 4 when present and 5 marks it absent, so a reply carrying
// 9 for field 14 is kept as 5.
inline constexpr std::uint8_t ORDER_KIND_14_COUNT = 5;
// Thirteen values, 0 to 12, for kind_27; 13 is the absent state, which the converters refuse.
inline constexpr std::uint8_t ORDER_KIND_27_COUNT = 13;
// Of the account, position and equity codes.
inline constexpr std::uint8_t ACCOUNT_TYPE_COUNT = 6;
inline constexpr std::uint8_t TRADE_WAY_COUNT = 1;
// SimAccount::status takes 0 to 2 when present; 3 is absent.
inline constexpr std::uint8_t ACCOUNT_STATUS_COUNT = 3;
// Position::position_dir takes 0 to 3; a reply value of 4 or more is kept as 4, the absent state.
inline constexpr std::uint8_t POSITION_DIR_COUNT = 4;
// Position::hedge_flag takes 0 to 4; 5 is absent.
inline constexpr std::uint8_t HEDGE_FLAG_COUNT = 5;

// ---- orders -------------------------------------------------------------------

// One order: the whole request of InsertOrder, and the order of the order
// replies. A record made for reading starts with every code at 0.
struct SimOrder {
    // Field 1; market and code follow at 2 and 3, the same first three numbers that Position uses
    // for its account and instrument.
    std::int64_t account_id = 0;
    // Encoded with enum_of(DOMESTIC_MARKET_COUNT), under the same present-or-absent rule as the
    // small codes below.
    DomesticMarket market = DomesticMarket::None;
    std::string code;
    // atm_order_id and client_order_id come first among the ids, at fields 4 and 5; AnalysisOrder
    // puts its pair of the same names at 1 and 2.
    std::int64_t atm_order_id = 0;
    std::int64_t client_order_id = 0;
    std::int64_t number_6 = 0;
    std::int64_t number_7 = 0;
    std::int64_t number_8 = 0;
    std::string text_9;
    // Starts at 0, not at ORDER_KIND_10_COUNT, so a fresh record written as a request counts as
    // present and sends 0 for field 10 instead of leaving it out.
    std::uint8_t kind_10 = 0;
    // The count comes from task.hpp: ORDER_ACT_COUNT is 3, so 0 to 2 are kept and 3 is absent.
    // AnalysisOrder uses the same counts for its codes.
    std::uint8_t order_act = 0;
    // ORDER_CTG_COUNT is 17: 0 to 16 are kept, and 17 or more reads as absent.
    std::uint8_t order_ctg = 0;
    // OFFSET_FLAG_COUNT is 9, so 0 to 8 are valid values.
    std::uint8_t offset_flag = 0;
    std::uint8_t kind_14 = 0;
    // TIME_IN_FORCE_COUNT is 7, so 0 to 6 are valid values.
    std::uint8_t order_time_in_force = 0;
    std::int64_t create_time = 0;  // milliseconds since 1970-01-01 UTC
    std::int64_t filled_time = 0;
    std::int64_t number_18 = 0;
    // Prices and volumes are doubles here, while AnalysisOrder carries volume, volume_traded and
    // frozen_volume as 64-bit integers, so copying between the two records changes the type.
    double price = 0.0;
    double volume = 0.0;
    double frozen_cash = 0.0;
    double frozen_volume = 0.0;
    double filled_price = 0.0;
    double volume_traded = 0.0;
    std::int32_t number_25 = 0;
    // ORDER_STATUS_COUNT is 5: 0 to 4 are kept. The same count bounds the filter in
    // AccountQueryRequest.
    std::uint8_t order_status = 0;
    std::uint8_t kind_27 = 0;
    std::string order_tag;
    std::string exchange_notice;
    // Field 30, the last field; numbers 1 to 30 follow member order with no gaps.
    bool flag_30 = false;
    // Not listed among the fields of the message below, so it never goes on the wire.
    std::uint32_t cached_size = 0;
};
// Declared as a request, yet the order replies (SingleOrderReply, SimOrderList) decode the same
// record, so any change to a field here affects sending and reading alike.
HALVEX_MESSAGE(SimOrder, SIM_ORDER, request,
               field<&SimOrder::account_id>(1),
               field<&SimOrder::market>(2, enum_of(DOMESTIC_MARKET_COUNT)),
               field<&SimOrder::code>(3),
               field<&SimOrder::atm_order_id>(4),
               field<&SimOrder::client_order_id>(5),
               field<&SimOrder::number_6>(6),
               field<&SimOrder::number_7>(7),
               field<&SimOrder::number_8>(8),
               field<&SimOrder::text_9>(9),
               field<&SimOrder::kind_10>(10, enum_of(ORDER_KIND_10_COUNT)),
               field<&SimOrder::order_act>(11, enum_of(ORDER_ACT_COUNT)),
               field<&SimOrder::order_ctg>(12, enum_of(ORDER_CTG_COUNT)),
               field<&SimOrder::offset_flag>(13, enum_of(OFFSET_FLAG_COUNT)),
               field<&SimOrder::kind_14>(14, enum_of(ORDER_KIND_14_COUNT)),
               field<&SimOrder::order_time_in_force>(15, enum_of(TIME_IN_FORCE_COUNT)),
               field<&SimOrder::create_time>(16),
               field<&SimOrder::filled_time>(17),
               field<&SimOrder::number_18>(18),
               field<&SimOrder::price>(19),
               field<&SimOrder::volume>(20),
               field<&SimOrder::frozen_cash>(21),
               field<&SimOrder::frozen_volume>(22),
               field<&SimOrder::filled_price>(23),
               field<&SimOrder::volume_traded>(24),
               field<&SimOrder::number_25>(25),
               field<&SimOrder::order_status>(26, enum_of(ORDER_STATUS_COUNT)),
               field<&SimOrder::kind_27>(27, enum_of(ORDER_KIND_27_COUNT)),
               field<&SimOrder::order_tag>(28),
               field<&SimOrder::exchange_notice>(29),
               field<&SimOrder::flag_30>(30));

// The reply of InsertOrder: the new order's id (0 when missing).
struct InsertOrderReply {
    // A missing field 1 and an id of 0 decode to the same value.
    std::int64_t order_id = 0;
};
HALVEX_MESSAGE(InsertOrderReply, INSERT_ORDER_REPLY, reply, field<&InsertOrderReply::order_id>(1));

// The request of CancelOrder.
struct CancelOrderRequest {
    std::int64_t number_1 = 0;  // never set
    // The request names the account at field 2 and the order at field 3; number_1 keeps its
    // default.
    std::int64_t account_id = 0;
    std::int64_t order_id = 0;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(CancelOrderRequest, CANCEL_ORDER_REQUEST, request,
               field<&CancelOrderRequest::number_1>(1),
               field<&CancelOrderRequest::account_id>(2),
               field<&CancelOrderRequest::order_id>(3));

// The request of GetSingleOrder: the same three fields.
struct GetSingleOrderRequest {
    std::int64_t number_1 = 0;  // never set
    std::int64_t account_id = 0;
    std::int64_t order_id = 0;
    std::uint32_t cached_size = 0;
};
// The same layout and numbers as CancelOrderRequest, but as a separate type, so changing one
// leaves the other as it is.
HALVEX_MESSAGE(GetSingleOrderRequest, GET_SINGLE_ORDER_REQUEST, request,
               field<&GetSingleOrderRequest::number_1>(1),
               field<&GetSingleOrderRequest::account_id>(2),
               field<&GetSingleOrderRequest::order_id>(3));

// The reply of GetSingleOrder: the order, absent when the terminal has none.
// A later occurrence of the order replaces an earlier one whole.
struct SingleOrderReply {
    // Decoded with SimOrder's reading rule, so codes missing from the reply stay at 0 inside the
    // order.
    std::optional<SimOrder> order;
};
HALVEX_MESSAGE(SingleOrderReply, SINGLE_ORDER_REPLY, reply,
               field<&SingleOrderReply::order>(1, SIM_ORDER, wire::REPLACE));

// ---- lists --------------------------------------------------------------------

// A page: asked for in the queries (page 1 of 100000 records), and a page
// record in the list replies, decoded whole but read by nothing.
struct Paging {
    // The queries send page 1 with 100000 as the size; a list longer than page_size would need
    // later pages, and the queries never ask for them.
    std::uint32_t page_number = 0;
    std::uint32_t page_size = 0;
    std::uint32_t number_3 = 0;  // replies only
    // Not a listed field, so it is not part of the wire form.
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(Paging, PAGING, part,
               field<&Paging::page_number>(1),
               field<&Paging::page_size>(2),
               field<&Paging::number_3>(3));

// The request of GetAccountOrder and GetAccountPosition.
struct AccountQueryRequest {
    // Written as a nested Paging record at field 1, ahead of the account.
    Paging paging;
    std::int64_t number_2 = 0;  // never set
    std::int64_t account_id = 0;
    // At its default, ORDER_STATUS_COUNT (5), the field is absent and is not written. Setting it
    // to 0 to 4 sends field 4 and narrows the orders to that status.
    std::uint8_t order_status = ORDER_STATUS_COUNT;  // orders of this status only; absent: all
    // Encoded with code() rather than enum_of, so it has no count and no absent state in this
    // file; it defaults to 0.
    std::uint8_t kind_5 = 0;
    std::int32_t number_6 = 0;  // never set
    std::int32_t number_7 = 0;  // never set
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(AccountQueryRequest, ACCOUNT_QUERY_REQUEST, request,
               field<&AccountQueryRequest::paging>(1, PAGING),
               field<&AccountQueryRequest::number_2>(2),
               field<&AccountQueryRequest::account_id>(3),
               field<&AccountQueryRequest::order_status>(4, enum_of(ORDER_STATUS_COUNT)),
               field<&AccountQueryRequest::kind_5>(5, code()),
               field<&AccountQueryRequest::number_6>(6),
               field<&AccountQueryRequest::number_7>(7));

// The reply of GetAccountOrder.
struct SimOrderList {
    Paging paging;
    // One SimOrder for each occurrence of field 2, in wire order; the vector stays empty when the
    // reply holds none.
    std::vector<SimOrder> orders;
};
HALVEX_MESSAGE(SimOrderList, SIM_ORDER_LIST, reply,
               field<&SimOrderList::paging>(1, PAGING),
               field<&SimOrderList::orders>(2, SIM_ORDER));

// Pushed as "OneOrderStatusChange": which order of which account changed.
struct OrderStatusChange {
    std::int64_t number_1 = 0;
    std::int64_t account_id = 0;
    // Only ids travel, at fields 3 and 4. The new status is not part of this message.
    std::int64_t sys_id = 0;
    std::int64_t client_id = 0;
};
HALVEX_MESSAGE(OrderStatusChange, ORDER_STATUS_CHANGE, pushed,
               field<&OrderStatusChange::number_1>(1),
               field<&OrderStatusChange::account_id>(2),
               field<&OrderStatusChange::sys_id>(3),
               field<&OrderStatusChange::client_id>(4));

// ---- accounts -----------------------------------------------------------------

struct SimAccount {
    std::int64_t id = 0;
    std::string name;
    // ACCOUNT_TYPE_COUNT is 6: 0 to 5 are kept and 6 is absent. AccountEquity::account_type uses
    // the same count.
    std::uint8_t account_type = 0;
    // Optional, so a missing field 4 can be told apart from a parent id of 0.
    std::optional<std::int64_t> parent_id;
    std::int64_t user_id = 0;
    std::int64_t number_6 = 0;
    std::int64_t number_7 = 0;
    std::int64_t number_8 = 0;
    std::int64_t created_time = 0;  // milliseconds since 1970-01-01 UTC
    bool use_risk_expr = false;
    double risk_expr = 0.0;
    double cash_in = 0.0;
    std::uint8_t trade_way = 0;  // one value, 0: anything else is absent
    // Bounded by ACCOUNT_STATUS_COUNT (3): 0 to 2 are valid values.
    std::uint8_t status = 0;
    std::int64_t number_15 = 0;
};
// A part, read only as the element of SimAccountList; numbers 1 to 15 follow member order.
HALVEX_MESSAGE(SimAccount, SIM_ACCOUNT, part,
               field<&SimAccount::id>(1),
               field<&SimAccount::name>(2),
               field<&SimAccount::account_type>(3, enum_of(ACCOUNT_TYPE_COUNT)),
               field<&SimAccount::parent_id>(4),
               field<&SimAccount::user_id>(5),
               field<&SimAccount::number_6>(6),
               field<&SimAccount::number_7>(7),
               field<&SimAccount::number_8>(8),
               field<&SimAccount::created_time>(9),
               field<&SimAccount::use_risk_expr>(10),
               field<&SimAccount::risk_expr>(11),
               field<&SimAccount::cash_in>(12),
               field<&SimAccount::trade_way>(13, enum_of(TRADE_WAY_COUNT)),
               field<&SimAccount::status>(14, enum_of(ACCOUNT_STATUS_COUNT)),
               field<&SimAccount::number_15>(15));

// The reply of GetAccountInfoByUser: the user's accounts.
struct SimAccountList {
    // One SimAccount for each occurrence of field 1, in wire order; empty when the reply lists
    // none.
    std::vector<SimAccount> accounts;
};
HALVEX_MESSAGE(SimAccountList, SIM_ACCOUNT_LIST, reply, field<&SimAccountList::accounts>(1, SIM_ACCOUNT));

// ---- positions ----------------------------------------------------------------

// One position of an account in one instrument.
struct Position {
    std::int64_t account_id = 0;
    DomesticMarket market = DomesticMarket::None;
    std::string code;
    // Checked against POSITION_DIR_COUNT and decoded as a plain byte, so the absent state shows
    // here as 4.
    std::uint8_t position_dir = 0;
    std::uint8_t hedge_flag = 0;
    std::int32_t position_date = 0;
    double yd_position = 0.0;
    double position = 0.0;
    double long_frozen = 0.0;
    double short_frozen = 0.0;
    double long_close_order_frozen = 0.0;
    double short_close_order_frozen = 0.0;
    double long_frozen_amount = 0.0;
    double short_frozen_amount = 0.0;
    double open_volume = 0.0;
    double close_volume = 0.0;
    double open_amount = 0.0;
    double close_amount = 0.0;
    double position_cost = 0.0;
    double pre_margin = 0.0;
    double use_margin = 0.0;
    double frozen_margin = 0.0;
    double frozen_cash = 0.0;
    double frozen_commission = 0.0;
    double cash_in = 0.0;
    double commission = 0.0;
    double close_profit = 0.0;
    double position_profit = 0.0;
    double pre_settlement_price = 0.0;
    double settlement_price = 0.0;
    std::int32_t trading_day = 0;
    std::int64_t settlement_id = 0;
    double open_cost = 0.0;
    double exchange_margin = 0.0;
    double comb_position = 0.0;
    double comb_long_frozen = 0.0;
    double comb_short_frozen = 0.0;
    double close_profit_by_date = 0.0;
    double close_profit_by_trade = 0.0;
    double today_position = 0.0;
    double close_order_frozen = 0.0;
    double margin_rate_by_money = 0.0;
    double margin_rate_by_volume = 0.0;
    double strike_frozen = 0.0;
    double strike_frozen_amount = 0.0;
    double abandon_frozen = 0.0;
    double yd_strike_frozen = 0.0;
    // Field 48; it is an int32 like position_date and trading_day, while every other numeric
    // member between them is a double.
    std::int32_t precision = 0;
    std::int64_t trade_id = 0;
};
// Numbered 1 to 49 in member order with no gaps, so a member's field number is its position in the
// struct.
HALVEX_MESSAGE(Position, POSITION, part,
               field<&Position::account_id>(1),
               field<&Position::market>(2, enum_of(DOMESTIC_MARKET_COUNT)),
               field<&Position::code>(3),
               field<&Position::position_dir>(4, enum_of(POSITION_DIR_COUNT)),
               field<&Position::hedge_flag>(5, enum_of(HEDGE_FLAG_COUNT)),
               field<&Position::position_date>(6),
               field<&Position::yd_position>(7),
               field<&Position::position>(8),
               field<&Position::long_frozen>(9),
               field<&Position::short_frozen>(10),
               field<&Position::long_close_order_frozen>(11),
               field<&Position::short_close_order_frozen>(12),
               field<&Position::long_frozen_amount>(13),
               field<&Position::short_frozen_amount>(14),
               field<&Position::open_volume>(15),
               field<&Position::close_volume>(16),
               field<&Position::open_amount>(17),
               field<&Position::close_amount>(18),
               field<&Position::position_cost>(19),
               field<&Position::pre_margin>(20),
               field<&Position::use_margin>(21),
               field<&Position::frozen_margin>(22),
               field<&Position::frozen_cash>(23),
               field<&Position::frozen_commission>(24),
               field<&Position::cash_in>(25),
               field<&Position::commission>(26),
               field<&Position::close_profit>(27),
               field<&Position::position_profit>(28),
               field<&Position::pre_settlement_price>(29),
               field<&Position::settlement_price>(30),
               field<&Position::trading_day>(31),
               field<&Position::settlement_id>(32),
               field<&Position::open_cost>(33),
               field<&Position::exchange_margin>(34),
               field<&Position::comb_position>(35),
               field<&Position::comb_long_frozen>(36),
               field<&Position::comb_short_frozen>(37),
               field<&Position::close_profit_by_date>(38),
               field<&Position::close_profit_by_trade>(39),
               field<&Position::today_position>(40),
               field<&Position::close_order_frozen>(41),
               field<&Position::margin_rate_by_money>(42),
               field<&Position::margin_rate_by_volume>(43),
               field<&Position::strike_frozen>(44),
               field<&Position::strike_frozen_amount>(45),
               field<&Position::abandon_frozen>(46),
               field<&Position::yd_strike_frozen>(47),
               field<&Position::precision>(48),
               field<&Position::trade_id>(49));

// The reply of GetAccountPosition.
struct PositionList {
    Paging paging;
    // One Position for each occurrence of field 2, after the Paging record at field 1.
    std::vector<Position> positions;
};
HALVEX_MESSAGE(PositionList, POSITION_LIST, reply,
               field<&PositionList::paging>(1, PAGING),
               field<&PositionList::positions>(2, POSITION));

// ---- equity -------------------------------------------------------------------

// The request of GetAccountEquity.
struct AccountEquityRequest {
    std::int64_t number_1 = 0;  // never set
    // The only field set in the request; number_1 keeps its default of 0.
    std::int64_t account_id = 0;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(AccountEquityRequest, ACCOUNT_EQUITY_REQUEST, request,
               field<&AccountEquityRequest::number_1>(1),
               field<&AccountEquityRequest::account_id>(2));

// An account's funds: the reply of GetAccountEquity, and pushed as
// "OneAccountEquityChange".
struct AccountEquity {
    // id, name, account_type and user_id echo SimAccount's leading members, but not all at the
    // same numbers: user_id is field 4 here and field 5 in SimAccount.
    std::int64_t id = 0;
    std::string name;
    std::uint8_t account_type = 0;
    std::int64_t user_id = 0;
    double valid_cash = 0.0;
    double order_frozen = 0.0;
    double total_margin_frozen = 0.0;
    double future_margin_frozen = 0.0;
    double options_margin_frozen = 0.0;
    double static_value = 0.0;
    double dynamic_equity = 0.0;
    double total_profit = 0.0;
    double total_holding_value = 0.0;
    double stock_holding_value = 0.0;
    double future_holding_value = 0.0;
    double options_holding_value = 0.0;
    double stock_float_profit = 0.0;
    double future_float_profit = 0.0;
    double options_float_profit = 0.0;
    double future_close_profit = 0.0;
    double today_commission_fee = 0.0;
};
// Declared as a reply, but the pushed OneAccountEquityChange decodes the same type, so a change to
// a field here affects both. Fields 1 to 21 follow member order.
HALVEX_MESSAGE(AccountEquity, ACCOUNT_EQUITY, reply,
               field<&AccountEquity::id>(1),
               field<&AccountEquity::name>(2),
               field<&AccountEquity::account_type>(3, enum_of(ACCOUNT_TYPE_COUNT)),
               field<&AccountEquity::user_id>(4),
               field<&AccountEquity::valid_cash>(5),
               field<&AccountEquity::order_frozen>(6),
               field<&AccountEquity::total_margin_frozen>(7),
               field<&AccountEquity::future_margin_frozen>(8),
               field<&AccountEquity::options_margin_frozen>(9),
               field<&AccountEquity::static_value>(10),
               field<&AccountEquity::dynamic_equity>(11),
               field<&AccountEquity::total_profit>(12),
               field<&AccountEquity::total_holding_value>(13),
               field<&AccountEquity::stock_holding_value>(14),
               field<&AccountEquity::future_holding_value>(15),
               field<&AccountEquity::options_holding_value>(16),
               field<&AccountEquity::stock_float_profit>(17),
               field<&AccountEquity::future_float_profit>(18),
               field<&AccountEquity::options_float_profit>(19),
               field<&AccountEquity::future_close_profit>(20),
               field<&AccountEquity::today_commission_fee>(21));

}  // namespace halvex::messages
