"""Golden bytes of the DataFetcher, PersonFactorService, StrategyService,
TaskService and PersonSimAccountService messages (the last in sim_golden.py),
made by the official protobuf runtime from the terminal peer's own
definitions, for the C++ codec tests (tests/cpp/codec_golden.inc).

Each case is a message and its field values. The generated file holds the
bytes protobuf serialises and the expected text of the decoded record in the
form the C++ test prints (tests/cpp/test_messages_golden.cpp): a field
appears when it differs from the record's default, an optional field when it
is present, a nested message when anything in it appears, every element of a
repeated message. The C++ test decodes the bytes and compares that text; for
a request it also writes the decoded record again and requires the very same
bytes, so our writer agrees with protobuf byte for byte.

Regenerate after changing a case:  .venv/bin/python tests/py/codec_golden.py
(test_codec_roundtrip.py fails while the committed file is stale).
"""

from __future__ import annotations

import math
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "peer"))

from google.protobuf import json_format  # noqa: E402
from google.protobuf.descriptor import FieldDescriptor  # noqa: E402

from hvx_peer.reports import distinct  # noqa: E402
from hvx_peer.schema import fmt_data_fetcher, message  # noqa: E402

import sim_golden  # noqa: E402

OUTPUT = ROOT / "tests" / "cpp" / "codec_golden.inc"

# Fields that our records hold as std::optional (presence kept, zero included).
OPTIONAL = {
    ("GetTickDataRequest", "datetime"),
    ("CodeInfo", "trading_code"),
    ("FutureInfo", "underlying_target"),
    ("FutureInfo", "listed_date"),
    ("FutureInfo", "de_listed_date"),
} | sim_golden.OPTIONAL
# Record defaults other than zero: the price adjustment, the codes of an
# analysed order and a query's order status start absent (their counts); the
# report request's flag is set.
DEFAULTS = {
    ("GetTickDataRequest", "fq"): 3,
    ("KdataRequest", "fq"): 3,
    ("AccountInfo", "fq"): 3,
    ("AnalysisOrder", "order_act"): 3,
    ("AnalysisOrder", "order_ctg"): 17,
    ("AnalysisOrder", "offset_flag"): 9,
    ("AnalysisOrder", "order_time_in_force"): 7,
    ("AnalysisOrder", "order_status"): 5,
    ("PerformanceReportRequest", "flag_3"): True,
    ("AccountQueryRequest", "order_status"): 5,
}

NAN = float("nan")

# (case name, message, fields as protobuf's JSON mapping takes them)
REQUESTS = [
    ("tick_by_datetime", "GetTickDataRequest",
     {"instrument": {"market": 1, "code": "000001"}, "fq": 0, "datetime": "1704165300000"}),
    ("tick_by_date", "GetTickDataRequest",
     {"instrument": {"market": 3, "code": "rb2405"}, "fq": 2, "date": 20240102}),
    ("kdata", "KdataRequest",
     {"instruments": [{"market": 1, "code": "000001"}, {"market": 2, "code": "600000"}],
      "frequency": 3, "begin_date": "2024-01-02", "end_date": "2024-02-01",
      "fq": 0, "fre_num": 1, "filled_up_zero": True}),
    ("kdata_history", "KdataRequest",
     {"instruments": [{"market": 6, "code": "IF2406"}], "frequency": 2,
      "begin_date": "2024-01-02", "end_date": "2024-01-03", "fq": 1, "fre_num": 4294967295}),
    ("factor_local", "FactorRequest",
     {"factor_name": "momentum_20", "instruments": [{"market": 1, "code": "000001"}],
      "begin_date": 20240102, "end_date": 20240131, "local": True}),
    ("instruments", "InstrumentsRequest",
     {"instruments": [{"market": 4, "code": "m2405"}, {"market": 0}, {"market": 11, "code": "AAPL"}]}),
    ("code_list", "CodeListRequest", {"block": "沪深300", "date": 20240102}),
    ("real_trade_subscribe", "RealTradeSubscribeRequest",
     {"instruments": [{"market": 3, "code": "rb2405"}, {"market": 5, "code": "SR405"}],
      "data_type": 2, "task_id": "1234567890123"}),
    ("trading_days", "TradingDaysRequest", {"market": 2, "begin_date": 20240101, "end_date": 20241231}),
    ("trading_time", "TradingTimeRequest",
     {"instruments": [{"market": 4, "code": "m2405"}], "begin_date": 20240102, "end_date": 20240202,
      "period": 3, "fre_num": 1}),
    ("main_contract_negative_dates", "MainContractRequest",
     {"instrument": {"market": 3, "code": "rb888"}, "begin_date": -20240101, "end_date": -1}),
    ("future_contracts_unknown_market", "FutureContractsRequest",
     {"date": 20240102, "market": 0, "varieties": "rb"}),
    ("save_local_value", "SaveLocalValueRequest",
     {"factor_id": 7, "local_values": [
         {"market": 1, "code": "000001", "date": 20240102, "value": 1.5},
         {"market": 1, "code": "000001", "date": 20240103},
         {"market": 0, "code": "000300", "date": 20240102, "value": -2.25},
         {"market": 8, "code": "lc2407", "date": 20240103, "value": "NaN"},
     ]}),
    ("get_local_by_name", "GetLocalByNameRequest", {"name": "我的因子"}),
    ("output_log", "OutputLogRequest", {"task_id": "-1", "log": "第一行\n"}),
    ("create_realtrade_task", "CreateTaskRequest",
     {"name": "实盘", "task_type": 4, "owner_id": "5000000001", "frequency": 2, "frequency_num": 1,
      "begin_date": 20240102, "targets": ["SHFE.rb2405", ""], "account_ids": ["0", "-7"]}),
    ("query_task_status", "QueryTaskStatusRequest", {"task_id": "300"}),
    ("performance_report", "PerformanceReportRequest", {"task_id": "7000000001", "flag_3": True}),
    ("analyze_order", "AnalyzeOrderRequest", {
        "task_id": "9",
        "account": {"name": "acc", "valid_cash": 1e6, "init_cash": 2.5, "frequency": 7, "fq": 0,
                    "fre_num": 4294967295, "begin_date": "2024-01-31", "end_date": "2024-06-28", "order_mode": 3,
                    "benchmark": "SSE.000300", "cost_fee_stock": 0.0003, "cost_fee_future": -0.5, "rate": 0.02,
                    "slide_price": 1.0, "margin_multiply": 1.5, "margin": 0.1, "multiple": 2.0},
        "orders": [
            {"atm_order_id": "11", "client_order_id": "-2", "market": 10, "code": "IBM", "order_act": 0,
             "order_ctg": 16, "offset_flag": 8, "order_time_in_force": 6, "create_time": "2024-01-02 09:30:00",
             "filled_time": "x", "price": 1.5, "volume": "100", "filled_price": 2.5, "volume_traded": "-3",
             "frozen_cash": 0.25, "frozen_volume": "4", "order_status": 4, "order_tag": "t",
             "exchange_notice": "n", "name": "名"},
            {"atm_order_id": "12", "market": 0},
        ],
        "trades": [{"market": 3, "order_status": 0}],
        "cash_flows": [{"order_id": "11", "cash_time": "1704159000000", "cash_direction": 2, "amount": -100.5},
                       {}],
        "target_updowns": [{"market": 0, "code": "000001", "name": "平安", "updown": 0.01, "last_price": 10.5}],
    }),
    ("analyse_factor", "AnalyseFactorRequest", {
        "task_id": "6",
        "params": {"benchmark": {"market": 2, "code": "000300"}, "team_num": "5", "begin_date": 20240102,
                   "end_date": 20240628, "holding_adjust_fre": 4, "factor_direct": 2,
                   "attenuation_cycle": "1099511627776", "portfolio_way": 1, "industry_class": "申万一级",
                   "signal_list": [3, 0, -1]},
        "date_list": [20240103, 20240102, 0],
        "factor_values": [{"market_code": {"market": 1, "code": "000001"}, "values": [1.5, 0.0, -0.0]},
                          {"market_code": {"market": 0, "code": "IBM"}}],
    }),
    ("statement_empty", "StatementRequest", {}),
    ("statement_ids_and_bounds", "StatementRequest",
     {"order_book_ids": ["SSE.600000", "", "szse.000001"], "start_quarter": 2147483604,
      "end_quarter": -2147483596, "publish_date": 20240531}),
    ("subscribe_topic_info", "SubscribeTopicInfo",
     {"conn_id": "18446744073709551615", "service_id": "1", "topic": "RtMinData", "tag": ["SZSE.000001", ""]}),
]

_TICK = {
    "datetime": "1704165300500", "prev_close": 10.5, "num_trades": 4294967295, "volume": 1200.0,
    "total_turnover": 12606.0, "trading_phase_code": "T", "last": 10.51, "open": 10.4,
    "high": 10.6, "low": 10.3, "close": 10.5, "open_interest": 0.25, "prev_settlement": 10.45,
    "limit_up": 11.55, "limit_down": 9.45, "ask": [10.52, 10.53, 0.0], "bid": [10.5],
    "ask_vol": [100.0, 200.0], "bid_vol": [300.0, 0.0, 5.0], "settlement": 10.48, "value_21": 3.0,
}

REPLIES = [
    ("tick_data", "TickData", _TICK),
    ("tick_data_list", "TickDataList",
     {"ticks": [_TICK, {}, {"datetime": "-5", "ask": [1e300], "settlement": -0.5}]}),
    ("kdata_list", "KdataList", {"instruments": [
        {"market": 1, "code": "000001", "bars": [
            {"datetime": "1704160800000", "open": 10.0, "high": 10.8, "low": 9.9, "close": 10.5,
             "value_6": 99.0, "volume": 1000.0, "total_turnover": 10400.0, "open_interest": 12.0},
            {"datetime": "1704247200000", "close": 10.6},
            {},
        ]},
        {"market": 3, "code": "rb2405"},
    ]}),
    ("rt_bar", "RtBar",
     {"datetime": "1704165360000", "market": 3, "code": "rb2405", "open": 3900.0, "high": 3910.0,
      "low": 3895.0, "close": 3905.0, "settlement": 3902.0, "volume": 5000.0, "total_turnover": 1.95e8,
      "open_interest": 250000.0}),
    ("trading_days", "TradingDays", {"days": [20240102, 20240103, 20240104, -1]}),
    ("trading_time_list", "TradingTimeList",
     {"times": [{"datetime": "1704162600000", "num": 1}, {"datetime": "1704162660000", "num": 2}, {}]}),
    ("factor_data", "FactorData",
     {"dates": [20240102, 20240103], "values": [{"values": [1.0, -2.5]}, {}, {"values": [0.0, 3.25]}]}),
    ("code_info_list", "CodeInfoList", {"items": [
        {"market": 3, "code": "rb2405", "trading_code": "", "name": "螺纹钢2405", "short_en": "RB",
         "listed_date": 20230516, "de_listed_date": 20240515, "trading_hours": [2100, 2300, 900, 1015],
         "contract_multiple": 10.0, "min_tick": 1.0},
        {},
        {"trading_code": "RB2405"},
    ]}),
    ("stock_info_list", "StockInfoList", {"items": [
        {"market": 1, "code": "000001", "abbrev_name": "PAYH", "name": "平安银行", "type": "CS",
         "round_lot": 100.0, "listed_date": 19910403, "de_listed_date": 29991231},
    ]}),
    ("future_info_list", "FutureInfoList", {"items": [
        {"market": 6, "code": "IF2406", "underlying_target": "000300", "name": "沪深300股指2406",
         "type": "Future", "margin_rate": 0.12, "round_lot": 1.0, "listed_date": 0, "multiplier": 300.0,
         "settlement": "CashSettlementRequired", "product": "Index", "min_move": 0.2,
         "commission": 0.000023, "commission_unit": "by_money"},
        {"de_listed_date": 20240621},
    ]}),
    ("target_info_list", "TargetInfoList", {"items": [
        {"market": 2, "code": "10006793", "name": "50ETF购6月2500", "target_type": 3, "multiple": 10000.0,
         "min_move": 0.0001, "trading_fee_open": 1.6, "trading_fee_close": 1.7,
         "trading_fee_close_today": 1.8, "trading_fee_unit": "by_volume", "long_margin": 0.15,
         "short_margin": 0.16, "option_type": "E", "call_or_put": "C", "listed_date": 20231026,
         "last_trading_date": 20240626, "de_listed_date": 20240627, "exercise_date": 20240626,
         "delivery_date": 20240627, "cm_unit": 10000.0, "exercise_price": 2.5, "margin_unit": 3100.5},
    ]}),
    ("index_code_info_list", "IndexCodeInfoList", {"items": [
        {"market": 2, "code": "600519", "name": "贵州茅台", "block_name": "000300", "weight": 0.0512,
         "date": 20240102},
        {"market": 1, "code": "000858", "weight": 0.011},
    ]}),
    ("main_contract_list", "MainContractList", {"items": [
        {"market": 3, "text_2": "rb888", "code": "rb2405", "text_4": "x", "date": 20240102, "value_6": 1.0,
         "text_7": "y"},
        {"market": 4, "code": "m2405", "date": 20240103},
    ]}),
    ("market_code", "MarketCode", {"market": 11, "code": "AAPL"}),
    ("margin_and_commission_list", "MarginAndCommissionList", {"items": [
        {"market_code": {"market": 3, "code": "rb2405"},
         "margin_rate": {"market": 3, "text_2": "a", "text_3": "b", "text_4": "c", "text_5": "d", "kind_6": 4,
                         "long_ratio_by_money": 0.1, "long_ratio_by_volume": 0.2,
                         "short_ratio_by_money": 0.3, "short_ratio_by_volume": 0.4, "number_11": -7},
         "commission_rate": {"market": 3, "text_2": "e", "open_ratio_by_money": 0.0001,
                             "open_ratio_by_volume": 1.0, "close_ratio_by_money": 0.0002,
                             "close_ratio_by_volume": 2.0, "close_today_ratio_by_money": 0.0003,
                             "close_today_ratio_by_volume": 3.0}},
        {"market_code": {"market": 4, "code": "m2405"}},
    ]}),
    ("history_instrument_list", "HistoryInstrumentList", {"items": [
        {"market": 1, "code": "000001", "history_data": [
            {"datetime": "-1", "settlement": 1.0, "open_interest": 2.0, "prev_close": 3.0,
             "prev_settlement": 4.0, "is_suspended": True, "is_st": True, "is_delisted": True,
             "up_limit_price": 5.0, "down_limit_price": 6.0},
            {"datetime": "1704124800000", "is_st": True},
        ]},
        {"market": 2, "code": "600000"},
    ]}),
    ("local_factor", "LocalFactor",
     {"id": -2147483648, "text_2": "t2", "text_3": "t3", "value_4": 4.5, "text_5": "t5", "text_6": "t6",
      "value_7": 7.5, "value_8": 8.5, "text_9": "t9", "text_10": "t10", "text_11": "因子"}),
    ("local_strategy", "LocalStrategy",
     {"id": "9223372036854775807", **{f"text_{n}": f"s{n}" for n in range(2, 9)}}),
    ("task_record", "TaskRecord", {"name": "回测", "id": "7000000001", "text_3": "t3"}),
    ("task_record_list", "TaskRecordList",
     {"records": [{"name": "a", "id": "1"}, {}, {"id": "-1", "text_3": "x"}]}),
    ("task_status", "TaskStatus",
     {"text_1": "t1", "status": 5, "message": "失败", "texts_4": ["a", ""], "report_type": 2,
      "number_6": "-6", "number_7": "7", "kind_8": 7, "number_9": -9, "number_10": 10, "number_11": 11}),
    ("task_status_running", "TaskStatus", {"status": 1, "report_type": 1}),
    # Both reports with a value of its own in every field at every depth.
    ("order_performance_report_distinct", "OrderPerformanceReport",
     json_format.MessageToDict(distinct("OrderPerformanceReport"), preserving_proto_field_name=True)),
    ("factor_performance_report_distinct", "FactorPerformanceReport",
     json_format.MessageToDict(distinct("FactorPerformanceReport"), preserving_proto_field_name=True)),
    # Statement rows: every item a value of its own, so that an item read into
    # the wrong place shows; a row with its code alone; one with specials.
    *((re.sub(r"(?<!^)(?=[A-Z])", "_", rows).lower(), rows, {"rows": [
        {"market": "sse", "code": "600000", "quarter": "2023q4", "info_date": -20240328,
         **{item: n + 0.25 for n, item in enumerate(items, start=5)}},
        {"code": "000001"},
        {items[0]: "NaN", items[1]: "-Infinity", items[-1]: 3.4028234663852886e38, items[-2]: 1e-45},
    ]}) for rows, items in (("BalanceSheetList", fmt_data_fetcher.BALANCE_SHEET_ITEMS),
                            ("CashFlowList", fmt_data_fetcher.CASH_FLOW_ITEMS),
                            ("IncomeStatementList", fmt_data_fetcher.INCOME_STATEMENT_ITEMS))),
]


# The peer's service schemas (every module of hvx_peer.schema but the link's
# own records).
def service_messages() -> list[str]:
    import importlib
    import pkgutil

    import hvx_peer.schema as schema
    names: list[str] = []
    for info in pkgutil.iter_modules(schema.__path__):
        if info.name != "link":
            names += importlib.import_module(f"hvx_peer.schema.{info.name}").__all__
    return sorted(names)


def nested_messages() -> set[str]:
    """Messages that some service message holds as a field."""
    out = set()
    for name in service_messages():
        for fd in message(name).DESCRIPTOR.fields:
            if fd.type == FieldDescriptor.TYPE_MESSAGE:
                out.add(fd.message_type.name)
    return out


def _filled(msg_name: str, request: bool, depth: int = 0) -> dict:
    """Every field set to a value that is not its default: int32 fields 1 (a
    value every enum and code field keeps), other integers 100 + the field
    number, floating point the number + 0.5, texts "s<number>", repeated
    fields two values (messages of a reply: a filled one and an empty one; a
    request writes the enums of an empty element, which protobuf leaves out)."""
    fields = {}
    for fd in message(msg_name).DESCRIPTOR.fields:
        n = fd.number
        if fd.type == FieldDescriptor.TYPE_MESSAGE:
            v = _filled(fd.message_type.name, request, depth + 1) if depth < 3 else {}
            fields[fd.name] = [v, v if request else {}] if fd.is_repeated else v
            continue
        if fd.type == FieldDescriptor.TYPE_BYTES:
            continue
        if fd.type in (FieldDescriptor.TYPE_INT32, FieldDescriptor.TYPE_SINT32, FieldDescriptor.TYPE_SFIXED32):
            v = 1
        elif fd.type in (FieldDescriptor.TYPE_DOUBLE, FieldDescriptor.TYPE_FLOAT):
            v = n + 0.5
        elif fd.type == FieldDescriptor.TYPE_BOOL:
            v = True
        elif fd.type == FieldDescriptor.TYPE_STRING:
            v = f"s{n}"
        else:
            v = 100 + n
        fields[fd.name] = [v, v] if fd.is_repeated else v
    return fields


def build(msg_name: str, fields: dict):
    return json_format.ParseDict(fields, message(msg_name)())


def _text(s: str) -> str:
    out = []
    for b in s.encode("utf-8"):
        c = chr(b)
        if c in '"\\':
            out.append("\\" + c)
        elif c == "\n":
            out.append("\\n")
        elif 0x20 <= b < 0x7F:
            out.append(c)
        else:
            # Octal: at most three digits, so a following digit can't join it.
            out.append(f"\\{b:03o}")
    return '"' + "".join(out) + '"'


def _value(fd: FieldDescriptor, v) -> str:
    if fd.type == FieldDescriptor.TYPE_STRING:
        return _text(v)
    if fd.type == FieldDescriptor.TYPE_BOOL:
        return "true" if v else "false"
    if fd.type in (FieldDescriptor.TYPE_DOUBLE, FieldDescriptor.TYPE_FLOAT):
        return "nan" if math.isnan(v) else "%.17g" % v
    return str(v)


def dump(msg, indent: str = "") -> str:
    """The text the C++ test prints for the decoded record of msg."""
    name = msg.DESCRIPTOR.name
    out = []
    for fd in sorted(msg.DESCRIPTOR.fields, key=lambda f: f.number):
        v = getattr(msg, fd.name)
        if fd.is_repeated:
            if fd.type == FieldDescriptor.TYPE_MESSAGE:
                for e in v:
                    out.append(f"{indent}{fd.number} {{\n{dump(e, indent + '  ')}{indent}}}\n")
            elif len(v):
                out.append(f"{indent}{fd.number}: [{', '.join(_value(fd, e) for e in v)}]\n")
        elif fd.type == FieldDescriptor.TYPE_MESSAGE:
            inner = dump(v, indent + "  ") if msg.HasField(fd.name) else ""
            if inner or ((name, fd.name) in OPTIONAL and msg.HasField(fd.name)):
                out.append(f"{indent}{fd.number} {{\n{inner}{indent}}}\n")
        elif msg.HasField(fd.name):
            default = DEFAULTS.get((name, fd.name), fd.default_value)
            is_nan = isinstance(v, float) and math.isnan(v)
            if (name, fd.name) in OPTIONAL or is_nan or v != default:
                out.append(f"{indent}{fd.number}: {_value(fd, v)}\n")
    return "".join(out)


def cases():
    """(case name, message name, is request, bytes, expected text) of every
    case: the cases above, then one case with every field filled for each
    service message that has none and is not held inside another (a message
    declared since; requests are the messages named "...Request")."""
    requests, replies = REQUESTS + sim_golden.REQUESTS, REPLIES + sim_golden.REPLIES
    for kind, table in (("request", requests), ("reply", replies)):
        for case, msg_name, fields in table:
            m = build(msg_name, fields)
            yield case, msg_name, kind == "request", m.SerializeToString(), dump(m)
    written = {msg for _, msg, _ in requests + replies}
    nested = nested_messages()
    for msg_name in service_messages():
        if msg_name in written or msg_name in nested:
            continue
        request = msg_name.endswith("Request")
        m = build(msg_name, _filled(msg_name, request))
        yield f"{_cxx_table(msg_name).lower()}_filled", msg_name, request, m.SerializeToString(), dump(m)


def _cxx_table(msg_name: str) -> str:
    return re.sub(r"(?<!^)(?=[A-Z])", "_", msg_name).upper()


def _cxx_string(s: str) -> str:
    # One literal per line, split after each newline.
    lines = s.splitlines(keepends=True) or [""]
    return "\n        ".join(_text(line) for line in lines)


def render() -> str:
    out = [
        "// Generated by tests/py/codec_golden.py from the peer's protobuf definitions; do not edit.\n",
        "// GOLDEN(record type, table, case name, is request, expected text, bytes...)\n",
        "// clang-format off\n",
    ]
    for case, msg_name, is_request, data, text in cases():
        bytes_text = ", ".join(f"0x{b:02x}" for b in data)
        out.append(
            f"GOLDEN({msg_name}, {_cxx_table(msg_name)}, \"{case}\", {'true' if is_request else 'false'},\n"
            f"        {_cxx_string(text)}{',' if data else ''}\n"
            f"        {bytes_text})\n")
    out.append("// clang-format on\n")
    return "".join(out)


CORPUS = ROOT / "tests" / "fuzz" / "corpus" / "fuzz_reply_readers"

# Messages the terminal pushes unasked, read bare.
PUSHED = {"RtBar", "OrderStatusChange"}

# Edge inputs: (message name, or "payload" for a whole received payload;
# bytes after it).
FUZZ_EDGES = [
    ("MarketCode", b""),                                   # no body section
    ("MarketCode", b"\x12\x00"),                           # empty body
    ("MarketCode", b"\x12\x20\x08\x03\x12\x02rb"),         # section longer than the payload
    ("TickDataList", b"\x12\x05\x0a\x03\x0f\x00\x00"),     # wire type 7 inside an element
    ("TickData", b"\x12\x0b\x82\x01\x08" + bytes(8)),      # packed ask
    ("CodeInfoList", b"\x12\x06\x0a\x04\x42\x02\x01\x02"),  # packed trading hours
    ("HistoryInstrumentList", b"\x12\x08\x0a\x06\x1a\x04\x08\xff\xff\x03"),
    ("LocalFactor", b"\x12\x06\x08\x80\x80\x80\x80\x08"),   # factor id beyond int32
    ("RtBar", b"\x10\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01\x1a\x02\xc3\x28"),
    ("RtBar", b"\x63\x63\x63\x64\x64\x64"),             # nested groups
    # A reply: the service-message prefix (kind 2, request id 7), a success
    # Status, a body section.
    ("payload", b"\x08\x06\x0a\x00\x30\x07\x38\x02" + b"\x08\x04\x08\x00\x12\x00" + b"\x12\x02\x08\x05"),
    # A pushed message with its name, then its bytes.
    ("payload", b"\x08\x0d\x0a\x00\x38\x01\x42\x07RtMinDa" + b"\x08\x01"),
    ("payload", b"\x08\x80\x80\x80\x80\x10"),             # prefix length beyond 32 bits
    ("BalanceSheetList", b"\x12\x20\x0a\x1e\x12\x06600000\x2d\x00\x00\x80\x3f"),  # a row cut short
]


def write_corpus() -> None:
    CORPUS.mkdir(parents=True, exist_ok=True)
    for old in CORPUS.iterdir():
        old.unlink()
    for case, msg_name, is_request, data, _ in cases():
        # Replies as a body section; requests and pushed messages bare.
        body = data if is_request or msg_name in PUSHED else b"\x12" + _varint(len(data)) + data
        (CORPUS / f"{case}.bin").write_bytes(msg_name.encode() + b"\n" + body)
    for i, (name, data) in enumerate(FUZZ_EDGES):
        (CORPUS / f"edge_{i:02d}.bin").write_bytes(name.encode() + b"\n" + data)


def _varint(n: int) -> bytes:
    out = bytearray()
    while n >= 0x80:
        out.append(n & 0x7F | 0x80)
        n >>= 7
    out.append(n)
    return bytes(out)


if __name__ == "__main__":
    OUTPUT.write_text(render(), encoding="utf-8")
    write_corpus()
    print(f"wrote {OUTPUT.relative_to(ROOT)} and {CORPUS.relative_to(ROOT)}/")
