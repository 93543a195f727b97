"""Golden cases of the PersonSimAccountService messages (orders, accounts,
positions, equity and the pushed changes), in the form of codec_golden.py:
(case name, message, fields as protobuf's JSON mapping takes them).

The *_EVERY_FIELD records give every field a value of its own (no two fields
alike, none at its default), so a field read into or written from the wrong
member cannot go unnoticed; requests among them must come out of our writer
byte for byte, which needs every field set."""

from __future__ import annotations

from hvx_peer.schema import sim_account

# An order with a distinct, non-default value in each of its 30 fields; the
# enumerations at the top of their ranges.
SIM_ORDER_EVERY_FIELD = {
    "account_id": "-7", "market": 8, "code": "lc2407", "atm_order_id": "9000000001",
    "client_order_id": "4294967296", "number_6": "6", "number_7": "-77", "number_8": "888",
    "text_9": "碳酸锂2407", "kind_10": 5, "order_act": 2, "order_ctg": 16, "offset_flag": 7, "kind_14": 4,
    "order_time_in_force": 6, "create_time": "1719558001000", "filled_time": "1719558002500",
    "number_18": "18", "price": 96550.5, "volume": 3.0, "frozen_cash": 12345.25, "frozen_volume": 1.0,
    "filled_price": 96500.0, "volume_traded": 2.0, "number_25": -25, "order_status": 3, "kind_27": 12,
    "order_tag": "tag-28", "exchange_notice": "部分成交", "flag_30": True,
}

# The 49 fields of a position, each its own value: doubles k + k/100 for field k.
POSITION_EVERY_FIELD = {
    "account_id": "20002", "market": 6, "code": "IF2406", "position_dir": 3, "hedge_flag": 4,
    "position_date": 20240621,
    **{name: 7 + i + (7 + i) / 100 for i, name in enumerate(sim_account.POSITION_DOUBLES_1)},
    "trading_day": -20240628, "settlement_id": "-32",
    **{name: -(33 + i + (33 + i) / 100) for i, name in enumerate(sim_account.POSITION_DOUBLES_2)},
    "precision": 48, "trade_id": "7700000049",
}

ACCOUNT_EQUITY_EVERY_FIELD = {
    "id": "20001", "name": "股票模拟账户", "account_type": 5, "user_id": "-10001",
    **{name: (5 + i) * 1000.25 * (-1) ** i for i, name in enumerate(sim_account.EQUITY_DOUBLES)},
}

SIM_ACCOUNT_EVERY_FIELD = {
    "id": "20003", "name": "股票子账户", "account_type": 5, "parent_id": "20001", "user_id": "10001",
    "number_6": "-6", "number_7": "7", "number_8": "8", "created_time": "1704157200000", "use_risk_expr": True,
    "risk_expr": 0.85, "cash_in": 200000.0, "trade_way": 0, "status": 2, "number_15": "15",
}

PAGE_REQUEST = {"page_number": 1, "page_size": 100000}

REQUESTS = [
    # account 7, SZSE.000001, price 10.5, volume 100, the three codes 0: the
    # constant fields 10, 14, 15, 26 and 27 ride along, 0s included.
    ("insert_order", "SimOrder",
     {"account_id": "7", "market": 1, "code": "000001", "kind_10": 1, "order_act": 0, "order_ctg": 0,
      "offset_flag": 0, "kind_14": 0, "order_time_in_force": 4, "price": 10.5, "volume": 100.0,
      "order_status": 2, "kind_27": 0}),
    ("sim_order_every_field", "SimOrder", SIM_ORDER_EVERY_FIELD),
    ("cancel_order", "CancelOrderRequest", {"account_id": "5", "order_id": "9"}),
    ("cancel_order_every_field", "CancelOrderRequest",
     {"number_1": "1", "account_id": "-1", "order_id": "9223372036854775807"}),
    ("get_single_order", "GetSingleOrderRequest",
     {"number_1": "-3", "account_id": "20001", "order_id": "9000000001"}),
    ("account_query_position", "AccountQueryRequest",
     {"paging": PAGE_REQUEST, "account_id": "1", "order_status": 0, "kind_5": 1}),
    ("account_query_order_without_status", "AccountQueryRequest",
     {"paging": PAGE_REQUEST, "account_id": "1", "kind_5": 1}),
    ("account_query_every_field", "AccountQueryRequest",
     {"paging": {"page_number": 2, "page_size": 4294967295}, "number_2": "-2", "account_id": "20001",
      "order_status": 4, "kind_5": 255, "number_6": -6, "number_7": 7}),
    ("account_equity_request", "AccountEquityRequest", {"account_id": "12"}),
    ("account_equity_request_every_field", "AccountEquityRequest", {"number_1": "-1", "account_id": "20002"}),
]

REPLIES = [
    ("insert_order_reply", "InsertOrderReply", {"order_id": "9000000001"}),
    ("single_order_reply", "SingleOrderReply", {"order": SIM_ORDER_EVERY_FIELD}),
    ("single_order_reply_no_order", "SingleOrderReply", {}),
    ("single_order_reply_empty_order", "SingleOrderReply", {"order": {}}),
    ("sim_order_list", "SimOrderList",
     {"paging": {"page_number": 1, "page_size": 100000, "number_3": 3},
      "orders": [SIM_ORDER_EVERY_FIELD, {"market": 0, "code": "600000"}, {}]}),
    ("position_list", "PositionList",
     {"paging": {"page_number": 3, "page_size": 2, "number_3": 4294967295},
      "positions": [POSITION_EVERY_FIELD, {"market": 8, "code": "lc2407", "position": 1.0}]}),
    ("sim_account_list", "SimAccountList",
     {"accounts": [SIM_ACCOUNT_EVERY_FIELD, {"id": "20001", "parent_id": "0"}, {"id": "20002"}]}),
    ("account_equity", "AccountEquity", ACCOUNT_EQUITY_EVERY_FIELD),
    ("order_status_change", "OrderStatusChange",
     {"number_1": "7", "account_id": "100", "sys_id": "200", "client_id": "300"}),
]

# Fields our records hold as std::optional (presence kept, zero included).
OPTIONAL = {("SimAccount", "parent_id"), ("SingleOrderReply", "order")}

# Parts that travel only inside the messages holding them.
NESTED = {"Paging", "SimAccount", "Position"}
