"""TaskService messages: task creation, task logs, task state, the report
request, and the order and factor analyses a strategy hands in.

Small codes travel as int32 varints. The instrument of the factor messages is
the MarketCode layout with a domestic market (0 to 8) in field 1."""

from hvx_peer.schema import define

_S = "string"
_D = "double"

_M = define("hvx/task.proto", {
    "OutputLogRequest": [
        (1, "task_id", "int64"),
        (2, "log", _S),
    ],
    "CreateTaskRequest": [
        (1, "name", _S),
        (2, "task_type", "int32"),     # 1 strategy, 2 factor, 4 real trade
        (3, "owner_id", "int64"),      # strategy id, or the factor id
        (4, "number_4", "int64"),
        (5, "frequency", "int32"),     # 0 to 7
        (6, "frequency_num", "int32"),
        (7, "begin_date", "int32"),
        (8, "end_date", "int32"),
        (9, "targets", _S, "repeated"),
        (10, "account_ids", "int64", "repeated"),
    ],
    "TaskRecord": [
        (1, "name", _S),
        (2, "id", "int64"),
        (3, "text_3", _S),
    ],
    "TaskRecordList": [
        (1, "records", "TaskRecord", "repeated"),
    ],
    "QueryTaskStatusRequest": [
        (1, "task_id", "int64"),
    ],
    "TaskStatus": [
        (1, "text_1", _S),
        (2, "status", "int32"),        # 0 no report, 1-3 running, 4 finished, 5 failed
        (3, "message", _S),
        (4, "texts_4", _S, "repeated"),
        (5, "report_type", "int32"),   # 1 order report, 2 factor report
        (6, "number_6", "int64"),
        (7, "number_7", "int64"),
        (8, "kind_8", "int32"),
        (9, "number_9", "int32"),
        (10, "number_10", "int32"),
        (11, "number_11", "int32"),
    ],
    "PerformanceReportRequest": [
        (1, "text_1", _S),
        (2, "task_id", "int64"),
        (3, "flag_3", "bool"),
    ],
    "AccountInfo": [
        (1, "name", _S),
        (2, "valid_cash", _D),
        (3, "init_cash", _D),
        (4, "frequency", "int32"),
        (5, "fq", "int32"),
        (6, "fre_num", "uint32"),
        (7, "begin_date", _S),
        (8, "end_date", _S),
        (9, "order_mode", "int32"),
        (10, "benchmark", _S),
        (11, "cost_fee_stock", _D),
        (12, "cost_fee_future", _D),
        (13, "rate", _D),
        (14, "slide_price", _D),
        (15, "margin_multiply", _D),
        (16, "margin", _D),
        (17, "multiple", _D),
    ],
    "AnalysisOrder": [
        (1, "atm_order_id", "int64"),
        (2, "client_order_id", "int64"),
        (3, "number_3", "int64"),
        (4, "number_4", "int64"),
        (7, "market", "int32"),        # Exchange, 0 to 11
        (8, "code", _S),
        (10, "order_act", "int32"),
        (11, "order_ctg", "int32"),
        (12, "offset_flag", "int32"),
        (13, "order_time_in_force", "int32"),
        (14, "create_time", _S),
        (15, "filled_time", _S),
        (16, "price", _D),
        (17, "volume", "int64"),
        (18, "filled_price", _D),
        (19, "volume_traded", "int64"),
        (20, "frozen_cash", _D),
        (21, "frozen_volume", "int64"),
        (22, "order_status", "int32"),
        (23, "order_tag", _S),
        (24, "exchange_notice", _S),
        (25, "name", _S),
    ],
    "TradeCashFlow": [
        (1, "order_id", "int64"),
        (2, "cash_time", "int64"),
        (3, "cash_direction", "int32"),
        (4, "amount", _D),
    ],
    "TargetUpdown": [
        (1, "market", "int32"),        # Exchange, 0 to 11
        (2, "code", _S),
        (3, "name", _S),
        (4, "updown", _D),
        (5, "last_price", _D),
    ],
    "AnalyzeOrderRequest": [
        (1, "task_id", "int64"),
        (2, "account", "AccountInfo"),
        (3, "orders", "AnalysisOrder", "repeated"),
        (4, "trades", "AnalysisOrder", "repeated"),
        (5, "cash_flows", "TradeCashFlow", "repeated"),
        (6, "target_updowns", "TargetUpdown", "repeated"),
    ],
    "FactorTaskParams": [
        (1, "text_1", _S),
        (2, "number_2", "int32"),
        (3, "text_3", _S),
        (4, "benchmark", "MarketCode"),
        (5, "text_5", _S),
        (6, "team_num", "int64"),
        (7, "text_7", _S),
        (8, "begin_date", "int32"),
        (9, "end_date", "int32"),
        (10, "holding_adjust_fre", "int32"),
        (11, "factor_direct", "int32"),
        (12, "attenuation_cycle", "int64"),
        (13, "portfolio_way", "int32"),
        (14, "industry_class", _S),
        (15, "signal_list", "int32", "repeated"),
    ],
    "FactorValues": [
        (1, "market_code", "MarketCode"),
        (2, "values", _D, "repeated"),
    ],
    "AnalyseFactorRequest": [
        (1, "task_id", "int64"),
        (2, "params", "FactorTaskParams"),
        (3, "date_list", "int32", "repeated"),
        (4, "factor_values", "FactorValues", "repeated"),
    ],
})

globals().update(_M)
__all__ = sorted(_M)
