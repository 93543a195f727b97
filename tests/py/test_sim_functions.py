"""The simulated-account functions: against a scripted terminal, the exact
request each sends for given arguments (insert_order's codes at their bounds
and one past, markets with and without a code, prices and volumes as float and
int), the refusals made before anything is sent, the records each makes of a
reply and the internal error for a code outside its range; one request per
list call whatever the reply's page record holds; and the seven end to end
against the peer's simulated accounts."""

from __future__ import annotations

import datetime as dt
import math

import pytest
import sim_golden
from google.protobuf import json_format
from test_data_fetcher import Env, env, rec  # noqa: F401  (env is the module's scripted peer)

import halvex_core as hc
from hvx_peer import Fail, services
from hvx_peer import sim_accounts as sa
from hvx_peer.schema import message
from peer_session import peer_session

if not hasattr(hc, "get_all_account"):
    pytest.skip("simulated-account functions not built yet", allow_module_level=True)

SERVICE = "PersonSimAccountService"
I64_MAX, I64_MIN = 2**63 - 1, -(2**63)
MARKETS = ["", "szse", "sse", "shfe", "dce", "czce", "cffex", "ine", "gfex"]


def build(msg_name: str, fields: dict):
    return json_format.ParseDict(fields, message(msg_name)())


def call(env, expr: str, method: str, reply=None):
    return env.call(expr, method, reply, SERVICE)


def ms_text(ms: int) -> str:
    return (dt.datetime(1970, 1, 1) + dt.timedelta(milliseconds=ms)).strftime("%Y-%m-%d %H:%M:%S")


def order_record(fields: dict) -> dict:
    """The PyOrder convert_order makes of a SimOrder given as JSON fields."""
    o = build("SimOrder", fields)
    return rec("PyOrder", account_id=o.account_id, atm_order_id=o.atm_order_id, client_order_id=o.client_order_id,
               market=MARKETS[o.market], code=o.code, name="", order_act=o.order_act, order_ctg=o.order_ctg,
               offset_flag=o.offset_flag, order_time_in_force=o.order_time_in_force,
               create_time=ms_text(o.create_time), filled_time=ms_text(o.filled_time), price=o.price,
               volume=int(o.volume), filled_price=o.filled_price, volume_traded=int(o.volume_traded),
               frozen_cash=o.frozen_cash, frozen_volume=int(o.frozen_volume), order_status=o.order_status,
               order_tag=o.order_tag, exchange_notice=o.exchange_notice)


def position_record(fields: dict) -> dict:
    p = build("Position", fields)
    values = {fd.name: getattr(p, fd.name) for fd in sorted(p.DESCRIPTOR.fields, key=lambda f: f.number)}
    values["market"] = MARKETS[p.market]
    return rec("PyPosition", **values)


def equity_record(fields: dict) -> dict:
    e = build("AccountEquity", fields)
    return rec("PyAccountEquityInfo", **{fd.name: getattr(e, fd.name)
                                         for fd in sorted(e.DESCRIPTOR.fields, key=lambda f: f.number)})


def sim_order(**fields) -> bytes:
    return message("SimOrder")(**fields).SerializeToString()


# ---- insert_order ---------------------------------------------------------------------------

def insert(account=7, act=0, ctg=0, offset=0, **fields) -> bytes:
    """The body insert_order sends: its arguments plus the constant codes."""
    base = dict(kind_10=1, kind_14=0, order_time_in_force=4, order_status=2, kind_27=0, order_act=act,
                order_ctg=ctg, offset_flag=offset)
    if account:  # zeros are left out, as by the module's writer
        base["account_id"] = account
    return sim_order(**(base | fields))


INSERTS = [
    ("7, 'SZSE.000001', 10.5, 100.0, 0, 0, 0", bytes.fromhex(
        "08 07 10 01 1A 06 30 30 30 30 30 31 50 01 58 00 60 00 68 00 70 00 78 04 99 01 00 00 00 00 00 00 25 40"
        " A1 01 00 00 00 00 00 00 59 40 D0 01 02 D8 01 00")),
    # int price and volume are taken as floats
    ("7, 'SZSE.000001', 10, 100, 0, 0, 0", insert(market=1, code="000001", price=10.0, volume=100.0)),
    ("-1, 'szse.000001', 0.0, 0, 2, 16, 8", insert(-1, market=1, code="000001", act=2, ctg=16, offset=8)),
    ("0, 'ABC.123', 0.0, 0.0, 1, 1, 1", insert(0, market=0, code="123", act=1, ctg=1, offset=1)),
    ("1, 'GFEX.lc2407', -1.5, 2.5, 0, 0, 0", insert(1, market=8, code="lc2407", price=-1.5, volume=2.5)),
    ("1, 'SHFE.rb2405.x', 3900.0, 1.0, 0, 0, 0", insert(1, market=3, code="rb2405", price=3900.0, volume=1.0)),
    ("1, 'SZSE.', 1.0, 1.0, 0, 0, 0", insert(1, market=1, price=1.0, volume=1.0)),
    ("1, 'SZSE.000001', float('nan'), 100.0, 0, 0, 0", insert(1, market=1, code="000001", price=math.nan,
                                                              volume=100.0)),
    ("account_id=2**63-1, order_book_id='DCE.m2409', price=1.0, volume=1.0, order_act=1, order_ctg=2, "
     "offset_flag=3", insert(I64_MAX, market=4, code="m2409", price=1.0, volume=1.0, act=1, ctg=2, offset=3)),
]


@pytest.mark.parametrize("args, sent", INSERTS, ids=[a for a, _ in INSERTS])
def test_insert_order_request(env, args, sent):
    result, body = call(env, f"h.insert_order({args})", "InsertOrder",
                        message("InsertOrderReply")(order_id=9_000_000_001))
    assert body == sent
    assert result == 9_000_000_001


def test_insert_order_returns_zero_for_a_reply_without_an_id(env):
    result, _ = call(env, "h.insert_order(1, 'SZSE.000001', 1.0, 100.0, 1, 1, 1)", "InsertOrder", b"")
    assert result == 0


# Refused before anything is sent: a code that has no value on the wire
# would be left out and read by the terminal as 0, another order.
INSERT_REFUSALS = [
    ("1, 'SZSE.000001', 1.0, 1.0, 3, 0, 0", "ValueError", "参数 order_act 无效, 有效值 0 到 2"),
    ("1, 'SZSE.000001', 1.0, 1.0, -1, 0, 0", "ValueError", "参数 order_act 无效, 有效值 0 到 2"),
    ("1, 'SZSE.000001', 1.0, 1.0, 0, 17, 0", "ValueError", "参数 order_ctg 无效, 有效值 0 到 16"),
    ("1, 'SZSE.000001', 1.0, 1.0, 0, -1, 0", "ValueError", "参数 order_ctg 无效, 有效值 0 到 16"),
    ("1, 'SZSE.000001', 1.0, 1.0, 0, 0, 9", "ValueError", "参数 offset_flag 无效, 有效值 0 到 8"),
    ("1, 'SZSE.000001', 1.0, 1.0, 0, 0, -2147483648", "ValueError", "参数 offset_flag 无效, 有效值 0 到 8"),
    ("1, 'NYSE.IBM', 1.0, 1.0, 0, 0, 0", "ValueError", "参数 order_book_id 无效, 模拟账户不支持市场 NYSE"),
    ("1, 'nasdaq.AAPL', 1.0, 1.0, 0, 0, 0", "ValueError", "参数 order_book_id 无效, 模拟账户不支持市场 nasdaq"),
    ("1, 'AMEX.X', 1.0, 1.0, 0, 0, 0", "ValueError", "参数 order_book_id 无效, 模拟账户不支持市场 AMEX"),
    ("1, 'INDX.000300', 1.0, 1.0, 0, 0, 0", "ValueError", "参数 order_book_id 无效, 模拟账户不支持市场 INDX"),
    ("1, 'SZSE000001', 1.0, 1.0, 0, 0, 0", "InternalError", None),
    ("1.0, 'SZSE.000001', 1.0, 1.0, 0, 0, 0", "TypeError", None),
    ("1, 'SZSE.000001', '1.0', 1.0, 0, 0, 0", "TypeError", None),
    ("1, 'SZSE.000001', 1.0, 1.0, 0, 0, 2**31", "OverflowError", None),
    ("1, 'SZSE.000001', 1.0, 1.0, 0, 0", "TypeError", None),
]


@pytest.mark.parametrize("args, exc_type, text", INSERT_REFUSALS, ids=[a for a, *_ in INSERT_REFUSALS])
def test_insert_order_refusals(env, args, exc_type, text):
    r = env.refused(f"h.insert_order({args})")
    assert r.type == exc_type, r
    if text is not None:
        assert r.text == text
    if exc_type == "TypeError" and args.startswith("1.0"):
        assert "account_id" in r.text


def test_insert_order_failure_raises_the_terminal_text(env):
    result, _ = call(env, "h.insert_order(1, 'SZSE.000001', 1.0, 100.0, 1, 1, 1)", "InsertOrder",
                     Fail(3, "可用资金不足"))
    assert (result.type, result.args) == ("ValueError", ["可用资金不足"])


# ---- cancel_order, get_order_by_id ------------------------------------------------------------

def test_cancel_order_sends_account_and_order_and_returns_none(env):
    result, body = call(env, "h.cancel_order(5, 9)", "CancelOrder", None)
    assert (result, body) == (None, bytes.fromhex("10 05 18 09"))
    result, body = call(env, "h.cancel_order(account_id=0, order_id=-1)", "CancelOrder", Fail(1, "委托不存在：-1"))
    assert body == bytes.fromhex("18 FF FF FF FF FF FF FF FF FF 01")
    assert (result.type, result.args) == ("ValueError", ["委托不存在：-1"])


def test_get_order_by_id_known_and_unknown(env):
    known = message("SingleOrderReply")(order=build("SimOrder", sim_golden.SIM_ORDER_EVERY_FIELD))
    result, body = call(env, "h.get_order_by_id(20001, 9000000001)", "GetSingleOrder", known)
    assert body == message("GetSingleOrderRequest")(account_id=20001, order_id=9000000001).SerializeToString()
    assert result == order_record(sim_golden.SIM_ORDER_EVERY_FIELD)
    assert list(result) == list(rec("PyOrder", **{k: 0 for k in hc.PyOrder().to_dict()}))  # attribute order

    result, _ = call(env, "h.get_order_by_id(20001, 1)", "GetSingleOrder", message("SingleOrderReply")())
    assert result is None
    # An order that is there but empty is still an order.
    result, _ = call(env, "h.get_order_by_id(20001, 1)", "GetSingleOrder", bytes.fromhex("0A 00"))
    assert result == order_record({})


@pytest.mark.parametrize("fields, shown", [
    (dict(volume=2.9, volume_traded=-2.9, frozen_volume=math.nan), (2, -2, 0)),
    (dict(volume=1e30, volume_traded=-1e30, frozen_volume=-0.5), (I64_MAX, I64_MIN, 0)),
    (dict(volume=2.0**63, volume_traded=-(2.0**63), frozen_volume=math.inf), (I64_MAX, I64_MIN, I64_MAX)),
])
def test_order_quantities_are_truncated_and_saturated(env, fields, shown):
    reply = message("SingleOrderReply")(order=message("SimOrder")(**fields))
    result, _ = call(env, "h.get_order_by_id(1, 1)", "GetSingleOrder", reply)
    assert (result["volume"], result["volume_traded"], result["frozen_volume"]) == shown


def test_order_times_markets_and_name(env):
    reply = message("SingleOrderReply")(order=message("SimOrder")(
        market=2, create_time=1700000000000, filled_time=0, text_9="平安银行"))
    result, _ = call(env, "h.get_order_by_id(1, 1)", "GetSingleOrder", reply)
    assert (result["market"], result["create_time"], result["filled_time"], result["name"]) == (
        "sse", "2023-11-14 22:13:20", "1970-01-01 00:00:00", "")


# A reply code outside its range reaches the decoder as absent; the record
# cannot be made and the whole call fails.
@pytest.mark.parametrize("field, value", [
    ("market", 9), ("order_act", 3), ("order_ctg", 17), ("offset_flag", 9), ("order_time_in_force", 7),
    ("order_status", 5), ("order_status", -1),
])
def test_an_order_code_out_of_range_is_an_internal_error(env, field, value):
    bad = message("SimOrder")(**{field: value})
    result, _ = call(env, "h.get_account_order(1, 0)", "GetAccountOrder",
                     message("SimOrderList")(orders=[message("SimOrder")(), bad]))
    assert result.type == "InternalError", result


def test_codes_nothing_reads_may_be_out_of_range(env):
    reply = message("SingleOrderReply")(order=message("SimOrder")(kind_10=6, kind_14=5, kind_27=13))
    result, _ = call(env, "h.get_order_by_id(1, 1)", "GetSingleOrder", reply)
    assert result == order_record({})


# ---- get_account_order, get_account_position: requests and replies -----------------------------

PAGE = dict(page_number=1, page_size=100000)


def query(**fields) -> bytes:
    return message("AccountQueryRequest")(paging=message("Paging")(**PAGE), kind_5=1, **fields).SerializeToString()


@pytest.mark.parametrize("expr, method, sent", [
    ("h.get_account_order(7, 9)", "GetAccountOrder", query(account_id=7)),
    ("h.get_account_order(7, 5)", "GetAccountOrder", query(account_id=7)),
    ("h.get_account_order(7, -1)", "GetAccountOrder", query(account_id=7)),
    ("h.get_account_order(7, 0)", "GetAccountOrder", query(account_id=7, order_status=0)),
    ("h.get_account_order(account_id=1, order_status=4)", "GetAccountOrder", query(account_id=1, order_status=4)),
    ("h.get_account_position(7)", "GetAccountPosition", query(account_id=7, order_status=0)),
    ("h.get_account_position(0)", "GetAccountPosition", query(order_status=0)),
])
def test_account_query_requests(env, expr, method, sent):
    empty = message("SimOrderList" if method == "GetAccountOrder" else "PositionList")()
    result, body = call(env, expr, method, empty)
    assert (result, body) == ([], sent)


def test_get_account_order_converts_every_order_in_reply_order(env):
    orders = [sim_golden.SIM_ORDER_EVERY_FIELD, {"market": 8, "code": "lc2407", "volume": 99.9},
              {"market": 0, "volume": -0.5}]
    reply = build("SimOrderList", {"paging": {"page_number": 1, "page_size": 100000, "number_3": 3},
                                   "orders": orders})
    result, _ = call(env, "h.get_account_order(20001, -1)", "GetAccountOrder", reply)
    assert result == [order_record(o) for o in orders]
    assert (result[1]["market"], result[1]["volume"], result[2]["market"], result[2]["volume"]) == (
        "gfex", 99, "", 0)


# What the two list calls send and what they make of the reply.
LIST_CALLS = {
    "GetAccountOrder": ("h.get_account_order(3, 2)", "SimOrderList", "orders", order_record,
                        query(account_id=3, order_status=2)),
    "GetAccountPosition": ("h.get_account_position(3)", "PositionList", "positions", position_record,
                           query(account_id=3, order_status=0)),
}


# Whatever the reply's page record holds, a list call sends its one request
# and returns the records of that reply, each once, in reply order.
@pytest.mark.parametrize("paging, count", [
    ({"page_number": 1, "page_size": 100000, "number_3": 4294967295}, 1),
    ({"number_3": 3}, 2),
    ({"page_number": 1, "page_size": 100000, "number_3": 10}, 1),
    (None, 2),
    ({"page_number": 1, "page_size": 3, "number_3": 3}, 3),
], ids=["large field 3", "field 3 without a page number", "field 3 above the records sent", "no page record",
        "ordinary full page"])
@pytest.mark.parametrize("method", LIST_CALLS)
def test_a_list_call_is_one_request_whatever_the_page_record_holds(env, method, paging, count):
    expr, list_name, field, record, sent = LIST_CALLS[method]
    items = [{"market": 2, "code": str(600000 + i)} for i in range(count)]
    reply = build(list_name, ({} if paging is None else {"paging": paging}) | {field: items})
    # Any further request would get an empty list, so that a call asking for
    # more pages fails the count of requests (checked by call) instead of
    # running on.
    answers = iter([reply])
    result, body = call(env, expr, method, lambda frame: next(answers, message(list_name)()))
    assert body == sent
    assert result == [record(i) for i in items]


def test_get_account_position_converts_every_field(env):
    reply = build("PositionList", {"positions": [sim_golden.POSITION_EVERY_FIELD, {"market": 0}]})
    result, _ = call(env, "h.get_account_position(20002)", "GetAccountPosition", reply)
    assert result == [position_record(sim_golden.POSITION_EVERY_FIELD), position_record({})]
    assert list(result[0])[1:] == [fd.name for fd in sorted(message("Position").DESCRIPTOR.fields,
                                                            key=lambda f: f.number)]


@pytest.mark.parametrize("field, value", [("market", 9), ("position_dir", 4), ("hedge_flag", 5),
                                          ("hedge_flag", -1)])
def test_a_position_code_out_of_range_is_an_internal_error(env, field, value):
    reply = message("PositionList")(positions=[message("Position")(), message("Position")(**{field: value})])
    result, _ = call(env, "h.get_account_position(1)", "GetAccountPosition", reply)
    assert result.type == "InternalError", result


# ---- get_account_equity, get_all_account ------------------------------------------------------

def test_get_account_equity(env):
    reply = build("AccountEquity", sim_golden.ACCOUNT_EQUITY_EVERY_FIELD)
    result, body = call(env, "h.get_account_equity(12)", "GetAccountEquity", reply)
    assert body == bytes.fromhex("10 0C")
    assert result == equity_record(sim_golden.ACCOUNT_EQUITY_EVERY_FIELD)
    result, _ = call(env, "h.get_account_equity(account_id=0)", "GetAccountEquity", b"")
    assert result == equity_record({})
    result, _ = call(env, "h.get_account_equity(1)", "GetAccountEquity", message("AccountEquity")(account_type=6))
    assert result.type == "InternalError", result


def account_record(fields: dict) -> dict:
    a = build("SimAccount", fields)
    return rec("PyAccount", id=a.id, name=a.name, account_type=a.account_type, parent_id=a.parent_id,
               created_time=ms_text(a.created_time), use_risk_expr=a.use_risk_expr, risk_expr=a.risk_expr,
               cash_in=a.cash_in, trade_way=0, status=a.status, user_id=a.user_id)


def test_get_all_account(env):
    accounts = [sim_golden.SIM_ACCOUNT_EVERY_FIELD, {"id": "20001", "parent_id": "42", "account_type": 5},
                {"id": "20002"}]
    result, body = call(env, "h.get_all_account()", "GetAccountInfoByUser",
                        build("SimAccountList", {"accounts": accounts}))
    assert body == b""
    assert result == [account_record(a) for a in accounts]
    assert (result[1]["parent_id"], result[2]["parent_id"], result[2]["created_time"]) == (
        42, 0, "1970-01-01 00:00:00")


@pytest.mark.parametrize("field, value", [("account_type", 6), ("trade_way", 1), ("status", 3), ("status", -1)])
def test_an_account_code_out_of_range_is_an_internal_error(env, field, value):
    reply = message("SimAccountList")(accounts=[message("SimAccount")(**{field: value})])
    result, _ = call(env, "h.get_all_account()", "GetAccountInfoByUser", reply)
    assert result.type == "InternalError", result


# ---- records and registration --------------------------------------------------------------

def test_new_records_print_every_field():
    assert str(hc.PyAccountEquityInfo()) == (
        'id =0, name ="", account_type =0, user_id =0, valid_cash =0.0, order_frozen =0.0, '
        'total_margin_frozen =0.0, future_margin_frozen =0.0, options_margin_frozen =0.0, static_value =0.0, '
        'dynamic_equity =0.0, total_profit =0.0, total_holding_value =0.0, stock_holding_value =0.0, '
        'future_holding_value =0.0, options_holding_value =0.0, stock_float_profit =0.0, '
        'future_float_profit =0.0, options_float_profit =0.0, future_close_profit =0.0, '
        'today_commission_fee =0.0')
    names = [fd.name for fd in sorted(message("Position").DESCRIPTOR.fields, key=lambda f: f.number)]
    ints = {"account_id", "position_dir", "hedge_flag", "position_date", "trading_day", "settlement_id",
            "precision", "trade_id"}
    shown = ", ".join(f'{n} =""' if n in ("market", "code") else f"{n} =0" if n in ints else f"{n} =0.0"
                      for n in names)
    assert str(hc.PyPosition()) == shown
    assert list(hc.PyPosition().to_dict()) == names
    assert list(hc.PyAccountEquityInfo().to_dict()) == [
        fd.name for fd in sorted(message("AccountEquity").DESCRIPTOR.fields, key=lambda f: f.number)]


def test_position_setters_keep_their_kinds():
    p = hc.PyPosition()
    p.trading_day = 20240102
    p.settlement_price = 1e16
    assert "settlement_price =1e16, trading_day =20240102, settlement_id =0" in str(p)
    p.trade_id = I64_MAX
    p.position_dir = 7
    p.market = "anything"
    assert (p.trade_id, p.position_dir, p.market) == (I64_MAX, 7, "anything")
    with pytest.raises(OverflowError):
        p.precision = 2**31
    assert p.precision == 0
    e = hc.PyAccountEquityInfo()
    e.account_type = 9
    with pytest.raises(OverflowError):
        e.account_type = 2**31
    assert e.account_type == 9


def test_registration_order():
    names = list(hc.__all__)
    group = ["get_all_account", "get_account_equity", "get_account_position", "insert_order", "cancel_order",
             "get_order_by_id", "get_account_order", "PyAccount", "PyAccountEquityInfo", "PyPosition"]
    present = [n for n in names if n in group]
    if "get_all_account" in present:   # functions listed as well as classes
        assert present == group
    else:
        assert present == group[7:]
    assert names.index("PyOrder") < names.index("PyAccount")
    for name, sig in [("get_all_account", "()"), ("get_account_equity", "(account_id)"),
                      ("insert_order", "(account_id, order_book_id, price, volume, order_act, order_ctg, offset_flag)"),
                      ("get_account_order", "(account_id, order_status)")]:
        assert getattr(hc, name).__text_signature__ == sig


def test_without_a_terminal_every_function_fails_with_the_not_connected_text(run_client):
    r = run_client("""
import halvex_core as h
for call in (lambda: h.get_all_account(), lambda: h.get_account_equity(1), lambda: h.get_account_position(1),
             lambda: h.insert_order(1, 'SZSE.000001', 1.0, 100.0, 1, 1, 1), lambda: h.cancel_order(1, 2),
             lambda: h.get_order_by_id(1, 2), lambda: h.get_account_order(1, 0)):
    try:
        call()
    except ValueError as e:
        print(e.args)
""")
    assert r.stdout.splitlines() == ["('调用接口失败，尚未连接到HVX！',)"] * 7


# ---- end to end against the peer's simulated accounts -------------------------------------------

@pytest.fixture(scope="module")
def market(tmp_path_factory):
    sim = sa.SimAccounts()
    with peer_session(tmp_path_factory, "sim", handlers=services.handlers(sim=sim)) as (_, session):
        yield sim, session


def test_an_order_is_filled_and_shows_in_position_and_equity(market):
    sim, s = market
    [stock, futures, sub] = s.eval("h.get_all_account()")
    assert (stock["id"], stock["name"], stock["account_type"], stock["parent_id"]) == (20001, "股票模拟账户", 1, 0)
    assert (sub["parent_id"], sub["created_time"]) == (20001, "2024-01-02 01:02:00")
    last = s.eval("h.get_cur_rt_tick_data('SZSE.000001').last")
    order_id = s.eval(f"h.insert_order(20001, 'SZSE.000001', {last + 0.05:.2f}, 1000, 1, 1, 1)")
    order = s.eval(f"h.get_order_by_id(20001, {order_id})")
    assert (order["order_status"], order["filled_price"], order["volume_traded"], order["market"]) == (
        sa.FILLED, last, 1000, "szse")
    [position] = s.eval("h.get_account_position(20001)")
    assert (position["code"], position["position"], position["market"]) == ("000001", 1000.0, "szse")
    equity = s.eval("h.get_account_equity(20001)")
    assert equity["stock_holding_value"] == pytest.approx(last * 1000)
    assert equity["dynamic_equity"] == pytest.approx(1_000_000 - 5.0)
    assert s.eval(f"h.get_order_by_id(20001, {order_id + 1000})") is None


def test_a_pending_order_is_cancelled_and_listed_by_status(market):
    sim, s = market
    last = s.eval("h.get_cur_rt_tick_data('DCE.m2409').last")
    order_id = s.eval(f"h.insert_order(20002, 'DCE.m2409', {last - 10}, 2, 1, 1, 1)")
    assert [o["atm_order_id"] for o in s.eval("h.get_account_order(20002, 2)")] == [order_id]
    assert s.eval(f"h.cancel_order(20002, {order_id})") is None
    assert s.eval("h.get_account_order(20002, 2)") == []
    assert [o["order_status"] for o in s.eval("h.get_account_order(20002, -1)")] == [sa.CANCELLED]
    r = s.raises(f"h.cancel_order(20002, {order_id})")
    assert (r.type, r.text) == ("ValueError", f"委托已撤单：{order_id}")
    r = s.raises("h.insert_order(20002, 'DCE.m2409', 1.0, 2, 1, 1, 1)")
    assert r.type == "ValueError" and r.text.startswith("委托价格超出涨跌停范围")
