"""Performance reports end to end against the peer: whole reports with a
value of their own in every field, converted attribute for attribute; the
task states get_performance polls through; Ctrl-C during the wait; the
lists of stored reports; and tasks the peer runs from its own data."""

import json

import pytest

from hvx_peer import reports, schema, services, tasks

TaskStatus = schema.message("TaskStatus")
NO_REPORT = "绩效不存在！"
UNKNOWN_STATUS = "任务状态未知, 请判断传入结果 id 是否正确"
REPORT_TYPE = "报告类型错误, 请判断传入结果 id 是否正确"
MARKETS = {0: "", 1: "szse", 2: "sse", 3: "shfe", 4: "dce", 5: "czce", 6: "cffex", 7: "ine", 8: "gfex"}
ORDER_ID, FACTOR_ID = 7_100_000_001, 7_100_000_002


@pytest.fixture
def stores(make_peer):
    task_store, report_store = tasks.TaskStore(), reports.ReportStore()
    peer = make_peer(handlers=services.handlers(task_store=task_store, report_store=report_store))
    return peer, task_store, report_store


def expected_dict(msg) -> dict:
    """The to_dict() a report's record must give: every field under its name,
    in field order, a holding's or benchmark's market code as its text."""
    out = {}
    owner = msg.DESCRIPTOR.name
    for fd in sorted(msg.DESCRIPTOR.fields, key=lambda f: f.number):
        value = getattr(msg, fd.name)
        if fd.message_type is not None:
            value = [expected_dict(v) for v in value] if fd.is_repeated else expected_dict(value)
        elif fd.is_repeated:
            value = list(value)
        if fd.name == "market" and owner in ("HoldInfo", "MarketCode"):
            value = MARKETS.get(value, "")
        out[fd.name] = value
    return out


def test_whole_reports_convert_attribute_for_attribute(stores, run_client):
    _, _, report_store = stores
    order, factor = reports.distinct("OrderPerformanceReport"), reports.distinct("FactorPerformanceReport")
    report_store.scripts[ORDER_ID] = [TaskStatus(status=4, report_type=1)]
    report_store.scripts[FACTOR_ID] = [TaskStatus(status=4, report_type=2)]
    report_store.reports[ORDER_ID], report_store.reports[FACTOR_ID] = order, factor
    result = run_client(f"""
import json
import halvex_core as h
for task in ({ORDER_ID}, {FACTOR_ID}):
    r = h.get_performance(task)
    print(json.dumps([type(r).__name__, r.to_dict()]))
values = h.get_performance({FACTOR_ID}).values_by_date[0].value_list
print(type(values[0]).__name__, values[0].range_list)
""").check()
    lines = result.stdout.splitlines()
    name, got = json.loads(lines[0])
    assert name == "PyOrderPerformanceReport"
    assert got == expected_dict(order)
    # The mended faults: a trade keeps its order id, a curve its points.
    assert got["trade"]["trade_list"]["stock_trade_list"][0]["order_id"] == order.trade.trade_list.stock_trade_list[0].order_id != 0
    assert len(got["trend"]["net_curve_list"][0]["datas"]) == 2
    name, got = json.loads(lines[1])
    assert name == "PyFactorPerformance"
    assert got == expected_dict(factor)
    assert got["factor_id"] == factor.factor_id != 0
    assert lines[2] == f"PyFactroValue {list(factor.values_by_date[0].value_list[0].range_list)}"


def status(code=None, report_type=None, message=None):
    fields = {k: v for k, v in (("status", code), ("report_type", report_type), ("message", message)) if v is not None}
    return TaskStatus(**fields)


# (task id, the states the peer answers in turn, what get_performance gives, polls)
STATUS_CASES = [
    (1, [status(0)], f"ValueError {NO_REPORT}", 1),
    (2, [status()], f"ValueError {NO_REPORT}", 1),  # no state at all reads as 0
    (3, [status(1), status(2), status(3), status(4, 1)], "PyOrderPerformanceReport", 4),
    (4, [status(1), status(4, 2)], "PyFactorPerformance", 2),
    (5, [status(2), status(5, message="因子值不足")], "ValueError 因子值不足", 2),
    (6, [status(5)], "ValueError ", 1),
    (7, [status(6)], f"ValueError {UNKNOWN_STATUS}", 1),
    (8, [status(1), status(7, 1)], f"ValueError {UNKNOWN_STATUS}", 2),
    (9, [status(4)], f"ValueError {REPORT_TYPE}", 1),
    (10, [status(4, 0)], f"ValueError {REPORT_TYPE}", 1),
    (11, [status(4, 3)], f"ValueError {REPORT_TYPE}", 1),
    (12, [status(4, 5)], f"ValueError {REPORT_TYPE}", 1),
    # The peer knows no such task: the fetch fails.
    (13, [status(4, 1)], "ValueError 获取报告错误：任务不存在：13", 1),
]


def test_task_states_end_in_a_report_or_a_text(stores, run_client):
    peer, _, report_store = stores
    for task, script, _, _ in STATUS_CASES:
        report_store.scripts[task] = script
        if task != 13:
            report_store.reports[task] = schema.message("OrderPerformanceReport")(id=task)
    report_store.reports[4] = schema.message("FactorPerformanceReport")(factor_id=4)
    result = run_client(f"""
import time
import halvex_core as h
for task in {[c[0] for c in STATUS_CASES]}:
    start = time.monotonic()
    try:
        got = type(h.get_performance(task)).__name__
    except ValueError as e:
        got = "ValueError " + str(e)
    print(task, round(time.monotonic() - start, 2), got)
""").check()
    fetched = [f.method for f in peer.frames if f.method and "PerformanceReport" in f.method]
    rows = [line.split(" ", 2) for line in result.stdout.splitlines()]
    for (task, script, expected, polls), (printed, elapsed, got) in zip(STATUS_CASES, rows):
        assert (int(printed), got) == (task, expected)
        assert report_store.polls[task] == polls, task
        # 300 ms between two polls, and no wait after the last one.
        assert (polls - 1) * 0.3 <= float(elapsed) < (polls - 1) * 0.3 + 0.25 + 0.5, task
    assert fetched == ["GetOrderPerformanceReport", "GetFactorPerformanceReport", "GetOrderPerformanceReport"]


def test_ctrl_c_ends_a_wait_that_never_ends(stores, start_client):
    peer, _, report_store = stores
    report_store.scripts[99] = [status(2)]  # running for ever
    client = start_client("""
import os, signal, sys, threading, time
import halvex_core as h
beats = []
def other():
    global sent
    sys.stdin.readline()  # the terminal was asked twice
    # Runs only while the poll has let go of the interpreter.
    for _ in range(10):
        beats.append(time.monotonic())
        time.sleep(0.05)
    sent = time.monotonic()
    os.kill(os.getpid(), signal.SIGINT)
threading.Thread(target=other).start()
try:
    h.get_performance(99)
except KeyboardInterrupt:
    print("interrupted after", len(beats), "beats", time.monotonic() - sent < 5)
""")
    peer.wait_for(lambda: report_store.polls.get(99, 0) >= 2, timeout=30, what="a second poll")
    client.send("go")
    result = client.wait(30).check()
    assert result.stdout.splitlines() == ["interrupted after 10 beats True"]
    assert report_store.polls[99] >= 2


def test_lists_of_stored_reports(stores, run_client):
    peer, task_store, _ = stores
    for task_id, name, kind, analysed in [(11, "回测一", 1, True), (12, "因子一", 2, True), (13, "回测二", 1, True),
                                         (14, "未分析", 1, False), (15, "回测一", 1, True)]:
        task = tasks.Task(task_id, name, kind, 1001)
        if analysed:
            analyses = task.order_analyses if kind == 1 else task.factor_analyses
            analyses.append(reports.distinct("AnalyzeOrderRequest" if kind == 1 else "AnalyseFactorRequest"))
        task_store.tasks[task_id] = task
    result = run_client("""
import halvex_core as h
before = h.get_tab_strategy_id()
for task in (11, 12, 13, 15):
    h.get_performance(task)
for entries in (before, h.get_tab_strategy_id(), h.get_tab_factor_id()):
    print([(e.id, e.name) for e in entries], type(entries[0]).__name__ if entries else "")
""").check()
    assert result.stdout.splitlines() == [
        "[] ",
        "[(11, '回测一'), (13, '回测二'), (15, '回测一')] PyPerformanceBaseInfo",
        "[(12, '因子一')] PyPerformanceBaseInfo",
    ]
    names = [f for f in peer.frames if f.method and f.method.endswith("NamesWithStatus")]
    assert [f.body for f in names] == [b"\x08\x04"] * 3


def test_tasks_run_from_the_data_set(stores, run_client):
    _, task_store, _ = stores
    result = run_client("""
import halvex_core as h
task = h.create_strategy_task(1001, "双均线回测", 3, 1, 20240102, 20240628)
account = h.PyAccountInfo()
account.init_cash, account.begin_date, account.end_date = 1_000_000.0, "2024-01-02", "2024-06-28"
buy = h.PyOrder()
buy.atm_order_id, buy.market, buy.code, buy.order_act = 41, "szse", "000001", 0
buy.price, buy.volume, buy.create_time = 9.39, 1000, "2024-01-02 15:00:00"
h.analysis_order(task, account, [buy], [buy], [], [])
r = h.get_performance(task)
curve = r.trend.net_curve_list[0].datas
print(r.id == task, r.name, len(curve), curve[0].date, curve[-1].date)
print(r.trade.hold_list.stock_holding_list[0].market, r.trade.trade_list.stock_trade_list[0].order_id)
print(r.strategy_ana.summary.trading_days == len(curve), len(r.period.month_analysis_list))

empty = h.create_strategy_task(1001, "空回测", 3, 1, 20240102, 20240628)
h.analysis_order(empty, account, [], [], [], [])
try:
    h.get_performance(empty)
except ValueError as e:
    print(e)

factor = h.create_factor_task(7, "因子分析")
params = h.PyFactorTaskParams()
params.team_num, params.holding_adjust_fre, params.factor_direct = 3, 2, 1
values = []
for market, code, v in (("szse", "000001", [0.1, 0.2]), ("sse", "600000", [0.3, -0.1])):
    value = h.PyFactorValue()
    mc = h.PyMarketCode()
    mc.market, mc.code = market, code
    value.market_code, value.values = mc, v
    values.append(value)
h.analysis_factor(factor, params, [20240102, 20240103], values)
f = h.get_performance(factor)
print(type(f).__name__, f.factor_id, f.param.factor_name, f.param.team_num, f.param.holding_adjust_fre,
      f.time_line, len(f.team_yield), len(f.rank_ic))
print([e.name for e in h.get_tab_strategy_id()], [e.name for e in h.get_tab_factor_id()])
""").check()
    lines = result.stdout.splitlines()
    first, last = lines[0].split()[-2:]
    assert lines[0].startswith("True 双均线回测 ") and (first, last) == ("20240102", "20240628")
    assert lines[1] == "szse 41"
    assert lines[2] == "True 6"
    assert lines[3] == reports.NO_TRADES_TEXT
    assert lines[4] == "PyFactorPerformance 7 my_alpha 3 2 [20240102, 20240103] 3 2"
    assert lines[5] == "['双均线回测'] ['因子分析']"
    assert len(task_store.tasks) == 3


def test_without_a_terminal_every_function_fails_with_the_call(run_client):
    result = run_client("""
import halvex_core as h
print(h.get_performance.__text_signature__, h.get_tab_strategy_id.__text_signature__,
      h.get_tab_factor_id.__text_signature__)
for f in (lambda: h.get_performance(task_id=1), h.get_tab_strategy_id, h.get_tab_factor_id):
    try:
        f()
    except ValueError as e:
        print(e)
for bad in ("1", 2**63):
    try:
        h.get_performance(bad)
    except (TypeError, OverflowError) as e:
        print(type(e).__name__)
""").check()
    assert result.stdout.splitlines() == ["(task_id) () ()"] + ["调用接口失败，尚未连接到HVX！"] * 3 + [
        "TypeError", "OverflowError"]


def test_absent_codes_and_markets_convert_to_the_defaults(stores, run_client):
    _, _, report_store = stores
    M = schema.message
    order = M("OrderPerformanceReport")(trade=M("ReportTrade")(hold_list=M("HoldList")(
        stock_holding_list=[M("HoldInfo")(market=9, code="a"), M("HoldInfo")(code="b"), M("HoldInfo")(market=3)])))
    factor = M("FactorPerformanceReport")(param=M("FactorReportParams")(
        benchmark=M("MarketCode")(market=12, code="000300"), holding_adjust_fre=5, factor_direct=0,
        portfolio_way=2))
    report_store.scripts[21] = [status(4, 1)]
    report_store.scripts[22] = [status(4, 2)]
    report_store.reports[21], report_store.reports[22] = order, factor
    result = run_client("""
import halvex_core as h
print([x.market for x in h.get_performance(21).trade.hold_list.stock_holding_list])
p = h.get_performance(22).param
print(p.benchmark.to_dict(), p.holding_adjust_fre, p.factor_direct, p.portfolio_way)
print(h.get_performance(22).param.to_dict() == dict(h.PyFactorTaskParams().to_dict(),
      benchmark={"market": "", "code": "000300"}, portfolio_way=2))
""").check()
    assert result.stdout.splitlines() == [
        "['', '', 'shfe']", "{'market': '', 'code': '000300'} 0 0 2", "True"]
