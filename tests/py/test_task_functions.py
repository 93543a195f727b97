"""The task functions against a scripted terminal: the exact bytes each one
sends (request bodies, and the task-id notice frame), written out by hand and
checked against the peer's protobuf decoding; the results they return; the
codes they clamp or refuse; and their place in the module's registration.
One client (one link) serves the scripted cases; a last test runs every
function against the data-set peer's task service."""

from __future__ import annotations

import math
import struct

import pytest
import test_data_fetcher

from hvx_peer import Fail, Reply, services, tasks, wire
from hvx_peer.schema import message
from hvx_peer.session import ClientSession
from peer_session import peer_session

M = message
NOT_CONNECTED = "调用接口失败，尚未连接到HVX！"
BAD_FREQUENCY = "参数 frequency 无效, 有效值 0 到 7"
# The request-header section of each method: 0x08, its length, the three texts.
HEADER_SECTION = {"OutputLog": 33, "CreateTask": 34, "QueryTaskStatus": 39, "AnalyzeOrder": 36,
                  "AnalyseFactorWithValue": 46}


def hx(text: str) -> bytes:
    return bytes.fromhex(text)


def ld(tag: int, data: bytes) -> bytes:
    """A length-delimited field: its tag byte(s), the length, the bytes."""
    return wire.varint(tag) + wire.varint(len(data)) + data


class Env(test_data_fetcher.Env):
    """The data-fetcher tests' scripted peer, for TaskService: every call's
    frame is also checked whole, and a refusal may send no frame at all (the
    task-id notice is a frame without a reply)."""

    def call(self, expr: str, method: str, reply=None):
        result, body = super().call(expr, method, reply, service="TaskService")
        f = self.peer.calls("TaskService", method)[-1]
        assert f.error is None and f.version == "0.0.1"
        assert f.length == wire.HEADER_SIZE + HEADER_SECTION[method] + len(f.body)
        return result, body

    def refused(self, expr: str):
        """The exception of expr, which must send nothing."""
        before = len(self.peer.frames)
        r = self.s.raises(expr)
        assert len(self.peer.frames) == before, f"{expr} sent a frame"
        return r


SETUP = """
def rec(cls, **fields):
    obj = getattr(h, cls)()
    for k, v in fields.items():
        setattr(obj, k, v)
    return obj

def mc(market, code):
    return rec("PyMarketCode", market=market, code=code)
"""


@pytest.fixture(scope="module")
def env(tmp_path_factory):
    with peer_session(tmp_path_factory, setup=SETUP) as (peer, session):
        yield Env(peer, session)


# ---- task creation and logs --------------------------------------------------------------

TASK_RECORD = M("TaskRecord")(name="n", id=7_000_000_001, text_3="t")

CREATE_GOLDEN = [
    ("h.create_strategy_task(1001, '回测', 7, 5, 20240102, 20240628)",
     hx("0a 06") + "回测".encode() + hx("10 01 18 e9 07 28 07 30 05 38 e6 ad d3 09 40 f4 b1 d3 09"),
     M("CreateTaskRequest")(name="回测", task_type=1, owner_id=1001, frequency=7, frequency_num=5,
                            begin_date=20240102, end_date=20240628)),
    # No end date ever; every target and account id, empty ones and zeros too.
    ("h.create_realtrade_task(5000000001, 'rt', 2, 1, -1, ['SHFE.rb2405', ''], (0, 7))",
     hx("0a 02") + b"rt" + hx("10 04 18 81 e4 97 d0 12 28 02 30 01 38 ff ff ff ff ff ff ff ff ff 01 4a 0b") +
     b"SHFE.rb2405" + hx("4a 00 50 00 50 07"),
     M("CreateTaskRequest")(name="rt", task_type=4, owner_id=5_000_000_001, frequency=2, frequency_num=1,
                            begin_date=-1, targets=["SHFE.rb2405", ""], account_ids=[0, 7])),
    # The 32-bit factor id widened with its sign: -1 is the ten-byte varint.
    ("h.create_factor_task(-1, 'f')", hx("0a 01 66 10 02 18 ff ff ff ff ff ff ff ff ff 01"),
     M("CreateTaskRequest")(name="f", task_type=2, owner_id=-1)),
]


@pytest.mark.parametrize("expr, golden, decoded", CREATE_GOLDEN, ids=["strategy", "realtrade", "factor"])
def test_create_task_golden_requests(env, expr, golden, decoded):
    result, sent = env.call(expr, "CreateTask", TASK_RECORD)
    assert result == 7_000_000_001
    assert sent == golden
    assert M("CreateTaskRequest").FromString(sent) == decoded


@pytest.mark.parametrize("expr, fields", [
    # frequency 0 is the default and is not written; ids and dates of 0 neither
    ("h.create_strategy_task(0, '', 0, 0, 0, 0)", dict(task_type=1)),
    ("h.create_strategy_task(-5, 'x', 0, -1, 0, 20240102)",
     dict(name="x", task_type=1, owner_id=-5, frequency_num=-1, end_date=20240102)),
    ("h.create_realtrade_task(1, 'x', 7, 0, 0, [], [])", dict(name="x", task_type=4, owner_id=1, frequency=7)),
    ("h.create_realtrade_task(1, 'x', 0, 0, 0, ['a', 'a'], [-1])",
     dict(name="x", task_type=4, owner_id=1, targets=["a", "a"], account_ids=[-1])),
    ("h.create_factor_task(2147483647, '')", dict(task_type=2, owner_id=2147483647)),
    ("h.create_factor_task(name='', factor_id=0)", dict(task_type=2)),
])
def test_create_task_leaves_out_defaults(env, expr, fields):
    _, sent = env.call(expr, "CreateTask", TASK_RECORD)
    assert sent == M("CreateTaskRequest")(**fields).SerializeToString()


@pytest.mark.parametrize("reply, expected", [
    (M("TaskRecord")(id=0), 0),
    (M("TaskRecord")(id=-9_223_372_036_854_775_808), -9_223_372_036_854_775_808),
    (M("TaskRecord")(name="only a name"), 0),
    (M("TaskRecord")(), 0),
    (Fail(3, "策略不存在：1"), ("ValueError", ["策略不存在：1"])),
    (Fail(1, ""), ("ValueError", [""])),
    (Reply(), ("ValueError", ["protobuf 消息异常, 缺少 tag"])),            # success without its record
    (Reply(body=hx("10 01 0f")), ("ValueError", ["消息格式出错"])),
])
def test_create_task_returns_the_reply_id_or_raises_its_failure(env, reply, expected):
    for expr in ("h.create_strategy_task(1, 'a', 1, 1, 1, 1)", "h.create_realtrade_task(1, 'a', 1, 1, 1, [], [])",
                 "h.create_factor_task(1, 'a')"):
        result, _ = env.call(expr, "CreateTask", reply)
        if isinstance(expected, tuple):
            assert (result.type, result.args) == expected, expr
        else:
            assert result == expected, expr


@pytest.mark.parametrize("expr, golden", [
    (f"h.output_log(7, {'x' * 200!r})", hx("08 07 12 c8 01") + b"x" * 200),
    ("h.output_log(1, '你好')", hx("08 01 12 06 e4 bd a0 e5 a5 bd")),     # the length counts bytes
    ("h.output_log(-1, 'a\\n')", hx("08 ff ff ff ff ff ff ff ff ff 01 12 02 61 0a")),
    ("h.output_log(5, '')", hx("08 05")),
    ("h.output_log(0, 'a')", hx("12 01 61")),
    ("h.output_log(0, '')", b""),
])
def test_output_log_golden_requests(env, expr, golden):
    result, sent = env.call(expr, "OutputLog", None)
    assert result is None
    assert sent == golden


def test_output_log_raises_the_terminal_failure(env):
    result, _ = env.call("h.output_log(5, 'x')", "OutputLog", Fail(1, "任务不存在：5"))
    assert (result.type, result.args) == ("ValueError", ["任务不存在：5"])
    # A status-only reply ignores what follows its Status.
    result, _ = env.call("h.output_log(5, 'x')", "OutputLog", Reply(body=hx("0f 0f")))
    assert result is None


@pytest.mark.parametrize("task_id, id_bytes", [
    (42, hx("2a 00 00 00 00 00 00 00")),
    (-1, hx("ff ff ff ff ff ff ff ff")),
    (0, bytes(8)),
    (7_000_000_001, struct.pack("<q", 7_000_000_001)),
])
def test_set_task_id_sends_the_header_alone(env, task_id, id_bytes):
    before = len(env.peer.frames)
    assert env.s.eval(f"h.set_task_id({task_id})") is None
    [f] = env.peer.wait_for_frames(before + 1)[before:]
    assert f.raw == hx("18 00 00 00 01 00 0f 27") + id_bytes + bytes(8)
    assert f.frame_type == wire.FRAME_TASK_ID and f.payload == b""


# Refusals before anything is sent.
REFUSALS = [
    ("h.create_strategy_task(1, 'a', 8, 1, 1, 1)", "ValueError", BAD_FREQUENCY),
    ("h.create_strategy_task(1, 'a', -1, 1, 1, 1)", "ValueError", BAD_FREQUENCY),
    ("h.create_strategy_task(1, 'a', 100, 1, 1, 1)", "ValueError", BAD_FREQUENCY),
    ("h.create_realtrade_task(1, 'a', 8, 1, 1, [], [])", "ValueError", BAD_FREQUENCY),
    ("h.create_realtrade_task(1, 'a', -2147483648, 1, 1, [], [])", "ValueError", BAD_FREQUENCY),
    ("h.create_realtrade_task(1, 'a', 1, 1, 1, 'SHFE.rb2405', [])", "TypeError",
     "argument 'targets': 'str' object cannot be turned into a list"),
    ("h.create_realtrade_task(1, 'a', 1, 1, 1, [], [1.5])", "TypeError",
     "argument 'account_ids': 'float' object cannot be interpreted as an integer"),
    ("h.create_strategy_task(1, 'a', 2147483648, 1, 1, 1)", "OverflowError", None),
    ("h.create_factor_task(2147483648, 'a')", "OverflowError", None),
    ("h.create_factor_task(1, b'a')", "TypeError", "argument 'name': 'bytes' object cannot be cast as 'str'"),
    ("h.output_log(1 << 63, 'a')", "OverflowError", None),
    ("h.output_log(1, None)", "TypeError", "argument 'log': 'NoneType' object cannot be cast as 'str'"),
    ("h.set_task_id('1')", "TypeError", None),
    ("h.analysis_order(1, h.PyOrder(), [], [], [], [])", "TypeError",
     "argument 'py_account': 'PyOrder' object cannot be cast as 'PyAccountInfo'"),
    ("h.analysis_order(1, h.PyAccountInfo(), [h.PyOrder(), h.PyTradeCashFlow()], [], [], [])", "TypeError",
     "argument 'py_order_list': 'PyTradeCashFlow' object cannot be cast as 'PyOrder'"),
    ("h.analysis_order(1, h.PyAccountInfo(), [], h.PyOrder(), [], [])", "TypeError",
     "argument 'py_trade_list': 'PyOrder' object cannot be cast as 'Sequence'"),
    ("h.analysis_order(1, h.PyAccountInfo(), [], [], [h.PyTradeCashFlow()], [])", "TypeError",
     "argument 'py_target_updown_list': 'PyTradeCashFlow' object cannot be cast as 'PyTargetUpdownInfo'"),
    ("h.analysis_order(1, h.PyAccountInfo(), [], [], [], 'x')", "TypeError",
     "argument 'py_trade_cash_flow_list': 'str' object cannot be turned into a list"),
    ("h.analysis_factor(1, h.PyFactorValue(), [], [])", "TypeError",
     "argument 'py_params': 'PyFactorValue' object cannot be cast as 'PyFactorTaskParams'"),
    ("h.analysis_factor(1, h.PyFactorTaskParams(), [2147483648], [])", "OverflowError", None),
    ("h.analysis_factor(1, h.PyFactorTaskParams(), [], [h.PyMarketCode()])", "TypeError",
     "argument 'py_factor_value_list': 'PyMarketCode' object cannot be cast as 'PyFactorValue'"),
]


@pytest.mark.parametrize("expr, exc_type, text", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusals(env, expr, exc_type, text):
    env.check_refusal(expr, exc_type, text)


# ---- order analysis ------------------------------------------------------------------------

ORDER_SETUP = """
account = rec("PyAccountInfo", name="acc", valid_cash=1e6, init_cash=2.5, frequency=7, fq=2, fre_num=4294967295,
              begin_date="2024-01-31", end_date="2024-06-28", order_mode=3, benchmark="SSE.000300",
              cost_fee_stock=0.0003, cost_fee_future=0.0, rate=0.02, slide_price=1.0, margin_multiply=1.5,
              margin=0.1, multiple=-1.0)
order = rec("PyOrder", account_id=42, atm_order_id=11, client_order_id=-2, market="NYSE", code="IBM", name="名",
            order_act=0, order_ctg=16, offset_flag=8, order_time_in_force=6, create_time="2024-01-02 09:30:00",
            filled_time="x", price=1.5, volume=100, filled_price=2.5, volume_traded=-3, frozen_cash=0.25,
            frozen_volume=4, order_status=4, order_tag="t", exchange_notice="n")
trade = rec("PyOrder", atm_order_id=12, market="shfe", order_act=5, order_ctg=17, offset_flag=9,
            order_time_in_force=7, order_status=-1)
updown = rec("PyTargetUpdownInfo", market="x", code="000001", name="平安", updown=0.01, last_price=10.5)
flow = rec("PyTradeCashFlow", order_id=11, cash_time=1704159000000, cash_direction=2, amount=-100.5)
"""

ACCOUNT_GOLDEN = (
    hx("0a 03") + b"acc" + hx("11 00 00 00 00 80 84 2e 41 19 00 00 00 00 00 00 04 40 20 07 28 02 30 ff ff ff ff 0f "
                              "3a 0a") + b"2024-01-31" + hx("42 0a") + b"2024-06-28" + hx("48 03 52 0a") +
    b"SSE.000300" + hx("59 61 32 55 30 2a a9 33 3f 61 00 00 00 00 00 00 00 00 69 7b 14 ae 47 e1 7a 94 3f "
                       "71 00 00 00 00 00 00 f0 3f 79 00 00 00 00 00 00 f8 3f 81 01 9a 99 99 99 99 99 b9 3f "
                       "89 01 00 00 00 00 00 00 f0 bf"))
# account_id 42 leaves no trace; NYSE is market 10 here (the full market list).
ORDER_GOLDEN = (
    hx("08 0b 10 fe ff ff ff ff ff ff ff ff 01 38 0a 42 03") + b"IBM" + hx("50 00 58 10 60 08 68 06 72 13") +
    b"2024-01-02 09:30:00" + hx("7a 01 78 81 01 00 00 00 00 00 00 f8 3f 88 01 64 91 01 00 00 00 00 00 00 04 40 "
                                "98 01 fd ff ff ff ff ff ff ff ff 01 a1 01 00 00 00 00 00 00 d0 3f a8 01 04 "
                                "b0 01 04 ba 01 01 74 c2 01 01 6e ca 01 03") + "名".encode())
# Every code out of its range is left out; the market is written, as 3.
TRADE_GOLDEN = hx("08 0c 38 03")
UPDOWN_GOLDEN = hx("08 00 12 06") + b"000001" + hx("1a 06") + "平安".encode() + \
    hx("21 7b 14 ae 47 e1 7a 84 3f 29 00 00 00 00 00 00 25 40")
FLOW_GOLDEN = hx("08 0b 10 c0 eb aa be cc 31 18 02 21 00 00 00 00 00 20 59 c0")


@pytest.fixture(scope="module")
def orders(env):
    env.s.run(ORDER_SETUP)
    return env


def test_analysis_order_golden_request(orders):
    result, sent = orders.call("h.analysis_order(5, account, [order, trade], [trade], [updown], [flow])",
                               "AnalyzeOrder", None)
    assert result is None
    assert sent == (hx("08 05") + ld(0x12, ACCOUNT_GOLDEN) + ld(0x1a, ORDER_GOLDEN) + ld(0x1a, TRADE_GOLDEN) +
                    ld(0x22, TRADE_GOLDEN) + ld(0x2a, FLOW_GOLDEN) + ld(0x32, UPDOWN_GOLDEN))
    got = M("AnalyzeOrderRequest").FromString(sent)
    # Field 5 holds the cash flows (the last argument), field 6 the price moves (the one before).
    assert [f.number for f, _ in got.ListFields()] == [1, 2, 3, 4, 5, 6]
    assert list(got.cash_flows) == [M("TradeCashFlow")(order_id=11, cash_time=1704159000000, cash_direction=2,
                                                       amount=-100.5)]
    assert list(got.target_updowns) == [M("TargetUpdown")(market=0, code="000001", name="平安", updown=0.01,
                                                          last_price=10.5)]
    assert got.orders[1] == got.trades[0] == M("AnalysisOrder")(atm_order_id=12, market=3)
    assert got.account.fre_num == 4294967295 and got.account.multiple == -1.0


def test_a_default_account_still_carries_fq_and_the_seven_settings(orders):
    _, sent = orders.call("h.analysis_order(0, h.PyAccountInfo(), [], [], [], [])", "AnalyzeOrder", None)
    account = hx("28 00") + b"".join(wire.varint(n << 3 | 1) + bytes(8) for n in range(11, 18))
    assert len(account) == 67
    assert sent == ld(0x12, account)
    got = M("AnalyzeOrderRequest").FromString(sent).account
    assert [(f.number, v) for f, v in got.ListFields()] == [(5, 0)] + [(n, 0.0) for n in range(11, 18)]


@pytest.mark.parametrize("setup, account_fields", [
    ("frequency=8", {}), ("frequency=-1", {}), ("frequency=1", {"frequency": 1}),
    ("fq=3", {"fq": None}), ("fq=-1", {"fq": None}), ("fq=1", {"fq": 1}),
    ("order_mode=4", {}), ("order_mode=-4", {}), ("order_mode=1", {"order_mode": 1}),
    ("begin_date='2024-1-31'", {"begin_date": "2024-1-31"}),
    ("valid_cash=-0.0, init_cash=float('nan')", {"init_cash": "nan"}),
])
def test_account_codes_are_clamped_not_refused(orders, setup, account_fields):
    orders.s.run(f"acc = rec('PyAccountInfo', {setup})")
    _, sent = orders.call("h.analysis_order(0, acc, [], [], [], [])", "AnalyzeOrder", None)
    got = M("AnalyzeOrderRequest").FromString(sent).account
    present = {f.name: v for f, v in got.ListFields() if f.number <= 10}
    expected = {"fq": 0} | account_fields
    expected = {k: v for k, v in expected.items() if v is not None}
    if expected.get("init_cash") == "nan":
        assert math.isnan(present.pop("init_cash"))
        del expected["init_cash"]
    assert present == expected


# A new PyOrder holds 0 in every code, which is in range and written.
ORDER_CODES = dict(order_act=0, order_ctg=0, offset_flag=0, order_time_in_force=0, order_status=0)


@pytest.mark.parametrize("setup, order_fields", [
    ("market='Shfe'", {"market": 3}),
    ("market=''", {"market": 0}),
    ("market='nasdaq'", {"market": 9}),
    ("market='INDX'", {"market": 0}),
    ("order_act=2, order_ctg=16, offset_flag=8, order_time_in_force=6, order_status=4",
     {"market": 0, "order_act": 2, "order_ctg": 16, "offset_flag": 8, "order_time_in_force": 6, "order_status": 4}),
    ("order_act=3, order_ctg=17, offset_flag=9, order_time_in_force=7, order_status=5",
     {"market": 0, "order_act": None, "order_ctg": None, "offset_flag": None, "order_time_in_force": None,
      "order_status": None}),
    ("order_act=-1, order_status=6", {"market": 0, "order_act": None, "order_status": None}),
    ("account_id=42", {"market": 0}),
])
def test_order_items_clamp_their_codes(orders, setup, order_fields):
    orders.s.run(f"o = rec('PyOrder', {setup})")
    _, sent = orders.call("h.analysis_order(0, h.PyAccountInfo(), [o], [o], [], [])", "AnalyzeOrder", None)
    got = M("AnalyzeOrderRequest").FromString(sent)
    fields = {k: v for k, v in (ORDER_CODES | order_fields).items() if v is not None}
    assert list(got.orders) == list(got.trades) == [M("AnalysisOrder")(**fields)]


@pytest.mark.parametrize("direction, sent_direction", [(1, 1), (2, 2), (3, None), (0, None), (-1, None)])
def test_cash_flow_direction(orders, direction, sent_direction):
    orders.s.run(f"f = rec('PyTradeCashFlow', cash_direction={direction})")
    _, sent = orders.call("h.analysis_order(0, h.PyAccountInfo(), [], [], [], [f])", "AnalyzeOrder", None)
    [flow] = M("AnalyzeOrderRequest").FromString(sent).cash_flows
    assert (flow.cash_direction if flow.HasField("cash_direction") else None) == sent_direction


def test_analysis_order_copies_its_arguments_and_raises_the_terminal_failure(orders):
    result, sent = orders.call("h.analysis_order(9, account, (order,), [], (), ())", "AnalyzeOrder",
                               Fail(1, "任务不存在：9"))
    assert (result.type, result.args) == ("ValueError", ["任务不存在：9"])
    assert M("AnalyzeOrderRequest").FromString(sent).orders[0].code == "IBM"
    assert orders.s.eval("(order.account_id, order.market, account.fq)") == [42, "NYSE", 2]


# ---- factor analysis -----------------------------------------------------------------------

FACTOR_SETUP = """
params = rec("PyFactorTaskParams", block="沪深300", target_date=20240101, factor_name="pe", benchmark=mc("sse", "000300"),
             team_num=5, analysis_cycle="month", begin_date=20240102, end_date=20240628, holding_adjust_fre=4,
             factor_direct=2, attenuation_cycle=1 << 40, portfolio_way=1, industry_class="申万一级",
             signal_list=[3, 0, -1])
value = rec("PyFactorValue", market_code=mc("SZSE", "000001"), values=[1.5, 0.0, -0.0])
"""

PARAMS_GOLDEN = (hx("22 0a 08 02 12 06") + b"000300" + hx("30 05 40 e6 ad d3 09 48 f4 b1 d3 09 50 04 58 02 "
                                                          "60 80 80 80 80 80 20 68 01 72 0c") +
                 "申万一级".encode() + hx("78 03 78 00 78 ff ff ff ff ff ff ff ff ff 01"))
VALUE_GOLDEN = hx("0a 0a 08 01 12 06") + b"000001" + hx("11 00 00 00 00 00 00 f8 3f 11 00 00 00 00 00 00 00 00 "
                                                        "11 00 00 00 00 00 00 00 80")


@pytest.fixture(scope="module")
def factors(env):
    env.s.run(FACTOR_SETUP)
    return env


def test_analysis_factor_golden_request(factors):
    result, sent = factors.call("h.analysis_factor(6, params, [20240103, 20240102, 0], [value, h.PyFactorValue()])",
                                "AnalyseFactorWithValue", None)
    assert result is None
    # block, target_date, factor_name and analysis_cycle are not sent; dates as given, unsorted, zeros too.
    assert sent == (hx("08 06") + ld(0x12, PARAMS_GOLDEN) + hx("18 e7 ad d3 09 18 e6 ad d3 09 18 00") +
                    ld(0x22, VALUE_GOLDEN) + ld(0x22, hx("0a 02 08 00")))
    got = M("AnalyseFactorRequest").FromString(sent)
    assert list(got.date_list) == [20240103, 20240102, 0]
    assert list(got.factor_values[0].values) == [1.5, 0.0, -0.0]
    assert got.params.benchmark == M("MarketCode")(market=2, code="000300")


@pytest.mark.parametrize("setup, params_fields", [
    ("benchmark=mc('NYSE', 'IBM')", {"benchmark": M("MarketCode")(code="IBM")}),
    ("benchmark=mc('gfex', '')", {"benchmark": M("MarketCode")(market=8)}),
    ("factor_direct=3, portfolio_way=-1, holding_adjust_fre=5", {}),
    ("factor_direct=1, portfolio_way=2, holding_adjust_fre=-1", {"factor_direct": 1, "portfolio_way": 2}),
    ("block='x', target_date=1, factor_name='y', analysis_cycle='z'", {}),
])
def test_factor_params_clamp_their_codes(factors, setup, params_fields):
    factors.s.run(f"p = rec('PyFactorTaskParams', {setup})")
    _, sent = factors.call("h.analysis_factor(0, p, [], [])", "AnalyseFactorWithValue", None)
    expected = M("FactorTaskParams")(**({"benchmark": M("MarketCode")(market=0)} | params_fields))
    assert sent == ld(0x12, expected.SerializeToString())


def test_a_factor_value_of_an_overseas_market_has_no_market(factors):
    factors.s.run("v = rec('PyFactorValue', market_code=mc('amex', 'X'))")
    _, sent = factors.call("h.analysis_factor(0, h.PyFactorTaskParams(), [], [v])", "AnalyseFactorWithValue", None)
    assert sent == ld(0x12, hx("22 02 08 00")) + ld(0x22, hx("0a 03 12 01 58"))


# ---- without a terminal ------------------------------------------------------------------------

def test_every_task_function_reports_a_missing_terminal(tmp_path):
    session = ClientSession(tmp_path)
    try:
        session.run("import halvex_core as h")
        for expr in ("h.set_task_id(1)", "h.output_log(1, 'x')", "h.create_strategy_task(1, 'a', 1, 1, 1, 1)",
                     "h.create_realtrade_task(1, 'a', 1, 1, 1, [], [])", "h.create_factor_task(1, 'a')",
                     "h.analysis_order(1, h.PyAccountInfo(), [], [], [], [])",
                     "h.analysis_factor(1, h.PyFactorTaskParams(), [], [])"):
            r = session.raises(expr)
            assert (r.type, r.args) == ("ValueError", [NOT_CONNECTED]), expr
    finally:
        session.close()


# ---- registration ----------------------------------------------------------------------------

TASK_GROUP = [
    "output_log", "set_task_id", "create_strategy_task", "create_realtrade_task", "create_factor_task",
    "PyOrder", "PyTargetUpdownInfo", "PyTradeCashFlow", "PyAccountInfo", "analysis_order",
    "PyFactorTaskParams", "PyMarketCode", "PyFactorValue", "analysis_factor",
    "PyPRStrategyInfo", "PyPRStrategyDetails", "PyPRBasicInfo", "PyPRTrendLine", "PyPRTrendLineList", "PyPRTrend",
    "PyPRHoldInfo", "PyPRHoldList", "PyPRTradeInfo", "PyPRTradeList", "PyPRTrade", "PyPRContinue",
    "PyPRTotalTrade", "PyPRTradeAna", "PyPRMonth", "PyPRPeriod", "PyPRSummary", "PyPRRatio", "PyPRTime",
    "PyPRStrategyAna", "PyPRScore", "PyOrderPerformanceReport", "PyFactorCombinPerformance",
    "PyFactorFactorPerformance", "PyGroupedTeamYield", "PyGroupedTurnOverRate", "PyFactorValueList",
    "PyFactorValueByIndustryUnit", "PyFactorValueByIndustry", "PyFactorCorrSignUnit", "PyFactorCorrSignValue",
    "PyFactorICIRByIndustry", "PyFactorICRecession", "PyFactorPerformance", "PyPerformanceBaseInfo",
    "get_performance", "get_tab_strategy_id", "get_tab_factor_id",
]


def test_the_task_group_registers_in_its_order(env):
    names = env.s.eval("h.__all__")
    present = [n for n in TASK_GROUP if n in names]
    start = names.index("output_log")
    # The group's entries stand together, in the group's order, right after the personal-factor step.
    assert names[start - 1] == "save_custom_value"
    assert names[start:start + len(present)] == present
    assert present[:14] == TASK_GROUP[:14]
    assert env.s.eval("[hasattr(h, n) for n in ('PyOrderChangeInfo', 'PyFactroValue')]") == [False, False]
    assert env.s.eval("'PyAccount' in h.__all__ and h.__all__.index('PyAccount') > h.__all__.index('analysis_factor')")


# ---- against the data-set peer -----------------------------------------------------------------

def test_tasks_end_to_end_against_the_data_set_peer(make_peer):
    store = tasks.TaskStore()
    peer = make_peer(handlers=services.handlers(task_store=store))
    session = ClientSession(peer.dir)
    try:
        session.run("import halvex_core as h")
        session.run(SETUP + ORDER_SETUP + FACTOR_SETUP)
        strategy = session.eval("h.create_strategy_task(h.get_strategy_id('双均线'), '回测', 3, 1, 20240102, 20240628)")
        realtrade = session.eval("h.create_realtrade_task(5000000001, '实盘', 2, 1, 20240301, ['SHFE.rb2405'], [3])")
        factor = session.eval("h.create_factor_task(h.get_factor_id('my_alpha'), '因子分析')")
        assert [strategy, realtrade, factor] == list(store.tasks)
        session.run(f"h.set_task_id({strategy}); h.output_log({strategy}, '开始'); h.output_log({strategy}, '结束')")
        session.run(f"h.analysis_order({strategy}, account, [order], [order], [updown], [flow])")
        session.run(f"h.analysis_factor({factor}, params, [20240102], [value])")

        t = store.tasks[strategy]
        assert (t.name, t.task_type, t.owner_id, t.frequency, t.end_date) == ("回测", 1, 1001, 3, 20240628)
        assert (store.tasks[realtrade].targets, store.tasks[realtrade].account_ids) == (["SHFE.rb2405"], [3])
        assert store.tasks[factor].owner_id == 7
        peer.wait_for(lambda: store.announced, what="task-id notice")
        assert store.announced == [strategy] and t.logs == ["开始", "结束"]
        [analysis] = t.order_analyses
        assert (analysis.account.name, analysis.orders[0].code, analysis.cash_flows[0].amount) == ("acc", "IBM", -100.5)
        [values] = store.tasks[factor].factor_analyses
        assert list(values.date_list) == [20240102] and values.params.team_num == 5

        # The terminal's refusals come back as ValueError with its text.
        for expr, text in [
            ("h.create_strategy_task(99, 'x', 0, 0, 0, 0)", "策略不存在：99"),
            ("h.create_factor_task(1001, 'x')", "因子不存在：1001"),
            ("h.output_log(5, 'x')", "任务不存在：5"),
            (f"h.analysis_factor({strategy}, params, [], [])", f"任务类型不符：{strategy} 是策略任务"),
        ]:
            r = session.raises(expr)
            assert (r.type, r.args) == ("ValueError", [text]), expr
    finally:
        session.close()
    assert not peer.errors
