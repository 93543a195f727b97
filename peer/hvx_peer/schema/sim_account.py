"""PersonSimAccountService messages: orders, accounts, positions and equity of
the simulated accounts, and the two pushed changes.

Enumerations travel as int32 here, so that any value the module writes or
must survive reading (out of range, negative) can be sent and inspected."""

from hvx_peer.schema import define

_D = "double"
_S = "string"
_I64 = "int64"
_I32 = "int32"
_R = "repeated"

POSITION_DOUBLES_1 = [
    "yd_position", "position", "long_frozen", "short_frozen", "long_close_order_frozen",
    "short_close_order_frozen", "long_frozen_amount", "short_frozen_amount", "open_volume", "close_volume",
    "open_amount", "close_amount", "position_cost", "pre_margin", "use_margin", "frozen_margin", "frozen_cash",
    "frozen_commission", "cash_in", "commission", "close_profit", "position_profit", "pre_settlement_price",
    "settlement_price",
]  # fields 7 to 30
POSITION_DOUBLES_2 = [
    "open_cost", "exchange_margin", "comb_position", "comb_long_frozen", "comb_short_frozen",
    "close_profit_by_date", "close_profit_by_trade", "today_position", "close_order_frozen",
    "margin_rate_by_money", "margin_rate_by_volume", "strike_frozen", "strike_frozen_amount", "abandon_frozen",
    "yd_strike_frozen",
]  # fields 33 to 47
EQUITY_DOUBLES = [
    "valid_cash", "order_frozen", "total_margin_frozen", "future_margin_frozen", "options_margin_frozen",
    "static_value", "dynamic_equity", "total_profit", "total_holding_value", "stock_holding_value",
    "future_holding_value", "options_holding_value", "stock_float_profit", "future_float_profit",
    "options_float_profit", "future_close_profit", "today_commission_fee",
]  # fields 5 to 21

_M = define("hvx/sim_account.proto", {
    "SimOrder": [
        (1, "account_id", _I64),
        (2, "market", _I32),  # DomesticExchange
        (3, "code", _S),
        (4, "atm_order_id", _I64),
        (5, "client_order_id", _I64),
        (6, "number_6", _I64),
        (7, "number_7", _I64),
        (8, "number_8", _I64),
        (9, "text_9", _S),
        (10, "kind_10", _I32),
        (11, "order_act", _I32),
        (12, "order_ctg", _I32),
        (13, "offset_flag", _I32),
        (14, "kind_14", _I32),
        (15, "order_time_in_force", _I32),
        (16, "create_time", _I64),
        (17, "filled_time", _I64),
        (18, "number_18", _I64),
        (19, "price", _D),
        (20, "volume", _D),
        (21, "frozen_cash", _D),
        (22, "frozen_volume", _D),
        (23, "filled_price", _D),
        (24, "volume_traded", _D),
        (25, "number_25", _I32),
        (26, "order_status", _I32),
        (27, "kind_27", _I32),
        (28, "order_tag", _S),
        (29, "exchange_notice", _S),
        (30, "flag_30", "bool"),
    ],
    "InsertOrderReply": [
        (1, "order_id", _I64),
    ],
    "CancelOrderRequest": [
        (1, "number_1", _I64),
        (2, "account_id", _I64),
        (3, "order_id", _I64),
    ],
    "GetSingleOrderRequest": [
        (1, "number_1", _I64),
        (2, "account_id", _I64),
        (3, "order_id", _I64),
    ],
    "SingleOrderReply": [
        (1, "order", "SimOrder"),
    ],
    "Paging": [
        (1, "page_number", "uint32"),
        (2, "page_size", "uint32"),
        (3, "number_3", "uint32"),  # replies only
    ],
    "AccountQueryRequest": [
        (1, "paging", "Paging"),
        (2, "number_2", _I64),
        (3, "account_id", _I64),
        (4, "order_status", _I32),
        (5, "kind_5", _I32),
        (6, "number_6", _I32),
        (7, "number_7", _I32),
    ],
    "SimOrderList": [
        (1, "paging", "Paging"),
        (2, "orders", "SimOrder", _R),
    ],
    "OrderStatusChange": [
        (1, "number_1", _I64),
        (2, "account_id", _I64),
        (3, "sys_id", _I64),
        (4, "client_id", _I64),
    ],
    "SimAccount": [
        (1, "id", _I64),
        (2, "name", _S),
        (3, "account_type", _I32),
        (4, "parent_id", _I64),
        (5, "user_id", _I64),
        (6, "number_6", _I64),
        (7, "number_7", _I64),
        (8, "number_8", _I64),
        (9, "created_time", _I64),
        (10, "use_risk_expr", "bool"),
        (11, "risk_expr", _D),
        (12, "cash_in", _D),
        (13, "trade_way", _I32),
        (14, "status", _I32),
        (15, "number_15", _I64),
    ],
    "SimAccountList": [
        (1, "accounts", "SimAccount", _R),
    ],
    "Position": [
        (1, "account_id", _I64),
        (2, "market", _I32),  # DomesticExchange
        (3, "code", _S),
        (4, "position_dir", _I32),
        (5, "hedge_flag", _I32),
        (6, "position_date", _I32),
        *[(7 + i, name, _D) for i, name in enumerate(POSITION_DOUBLES_1)],
        (31, "trading_day", _I32),
        (32, "settlement_id", _I64),
        *[(33 + i, name, _D) for i, name in enumerate(POSITION_DOUBLES_2)],
        (48, "precision", _I32),
        (49, "trade_id", _I64),
    ],
    "PositionList": [
        (1, "paging", "Paging"),
        (2, "positions", "Position", _R),
    ],
    "AccountEquityRequest": [
        (1, "number_1", _I64),
        (2, "account_id", _I64),
    ],
    "AccountEquity": [
        (1, "id", _I64),
        (2, "name", _S),
        (3, "account_type", _I32),
        (4, "user_id", _I64),
        *[(5 + i, name, _D) for i, name in enumerate(EQUITY_DOUBLES)],
    ],
})

globals().update(_M)
__all__ = sorted(_M)
