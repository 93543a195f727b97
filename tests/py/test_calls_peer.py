"""The remote calls of the C++ core against the terminal peer.

The C++ test CallsAgainstPeer (tests/cpp/test_calls.cpp) makes every call once
against a peer started here; the peer answers with replies encoded by the
protobuf runtime, which the C++ side checks after decoding, and this test
checks each request the peer received: its frame header, its request header,
and its body decoded by protobuf and encoded again byte for byte.

The test binary is $HALVEX_TESTS_BIN, else build/tests/halvex_tests (the one
scripts/test.sh builds), else the newest build/*/halvex_tests."""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import pytest

from hvx_peer import schema, wire

ROOT = Path(__file__).resolve().parents[2]
M = schema.message


def _tests_binary() -> Path | None:
    given = os.environ.get("HALVEX_TESTS_BIN")
    if given:
        return Path(given)
    if (ROOT / "build/tests/halvex_tests").exists():
        return ROOT / "build/tests/halvex_tests"
    found = [p for p in (ROOT / "build").glob("*/halvex_tests") if os.access(p, os.X_OK)]
    return max(found, key=lambda p: p.stat().st_mtime) if found else None


def run_suite_against_peer(make_peer, suite: str, handlers: dict, built_before: str):
    """Runs the C++ test suite's calls against a peer with these handlers and
    checks that its one test passed; returns the peer (skips without a C++
    test binary that has the suite)."""
    binary = _tests_binary()
    if binary is None or not binary.exists():
        pytest.skip("no C++ test binary built (build/*/halvex_tests or $HALVEX_TESTS_BIN)")
    listed = subprocess.run([str(binary), "--gtest_list_tests", f"--gtest_filter={suite}.*"],
                            capture_output=True, text=True, timeout=60).stdout
    if "EveryMethodYieldsThePeersReply" not in listed:
        pytest.skip(f"{binary} was built before {built_before}; rebuild it")
    peer = make_peer(handlers=handlers)
    env = dict(os.environ, HVX_PIPE_DIR=peer.dir, HALVEX_PEER_CALLS="1")
    run = subprocess.run([str(binary), f"--gtest_filter={suite}.*", "--gtest_brief=1"], env=env,
                         capture_output=True, text=True, encoding="utf-8", errors="replace", timeout=120)
    report = f"--- stdout\n{run.stdout}--- stderr\n{run.stderr}"
    assert run.returncode == 0, report
    assert "[  PASSED  ] 1 test" in run.stdout and "SKIPPED" not in run.stdout, report
    assert peer.errors == []
    return peer


def mc(market=None, code=None):
    m = M("MarketCode")()
    if market is not None:
        m.market = market
    if code is not None:
        m.code = code
    return m


def kdata_request():
    return M("KdataRequest")(instruments=[mc(2, "600000")], frequency=3, begin_date="2024-01-02",
                             end_date="2024-01-31", fq=0, fre_num=1)


def factor_request(local: bool):
    r = M("FactorRequest")(factor_name="pe", instruments=[mc(2, "600000")], begin_date=20240101, end_date=20240131)
    if local:
        r.local = True
    return r


def analyze_order_request():
    settings = {name: 0.0 for name in ("cost_fee_stock", "cost_fee_future", "rate", "slide_price",
                                       "margin_multiply", "margin", "multiple")}
    return M("AnalyzeOrderRequest")(task_id=9, account=M("AccountInfo")(fq=0, **settings),
                                    cash_flows=[M("TradeCashFlow")(order_id=1, cash_direction=1, amount=2.5)],
                                    target_updowns=[M("TargetUpdown")(market=0, code="a")])


def analyse_factor_request():
    return M("AnalyseFactorRequest")(
        task_id=9, params=M("FactorTaskParams")(benchmark=mc(code="IBM"), factor_direct=2),
        date_list=[20240102, 0], factor_values=[M("FactorValues")(market_code=mc(1, "000001"), values=[1.5])])


def _task_status(call):
    task_id = call.decode(M("QueryTaskStatusRequest")).task_id
    if task_id == 0:
        return M("TaskStatus")(status=4, message="m", report_type=1)
    # Codes out of their ranges: the status is absent, the two codes 0.
    return M("TaskStatus")(status=7, report_type=9, kind_8=8) if task_id == 128 else M("TaskStatus")()


def _task_record(call):
    name = call.decode(M("CreateTaskRequest")).name
    return M("TaskRecord")(name="n", id=7_000_000_001) if name == "回测" else M("TaskRecord")()


# (service, method, the request the peer must receive), in the order the C++
# test makes the calls.
EXPECTED = [
    ("DataFetcher", "GetTickData", M("GetTickDataRequest")(instrument=mc(2, "600000"), fq=1, date=20240102)),
    ("DataFetcher", "GetKdata", kdata_request()),
    ("DataFetcher", "GetHistoryInstrument", kdata_request()),
    ("DataFetcher", "GetCurRtTickData", mc(2, "600000")),
    ("DataFetcher", "GetCurRtTickData", mc()),
    ("DataFetcher", "RealTradeSubscribe",
     M("RealTradeSubscribeRequest")(instruments=[mc(3, "rb2405")], data_type=2, task_id=42)),
    ("DataFetcher", "GetTradingDays", M("TradingDaysRequest")(market=2, begin_date=20240101, end_date=20241231)),
    ("DataFetcher", "GetTradingTime",
     M("TradingTimeRequest")(instruments=[mc(2, "600000")], begin_date=20240101, end_date=20240131, period=2,
                             fre_num=5)),
    ("DataFetcher", "GetCodeList", M("CodeListRequest")(block="hs300", date=20240102)),
    ("DataFetcher", "GetMainContract",
     M("MainContractRequest")(instrument=mc(3, "cu"), begin_date=20240101, end_date=20241231)),
    ("DataFetcher", "GetFutureRealCodeByMainContract", mc(3, "cu888")),
    ("DataFetcher", "GetStockInfo", M("InstrumentsRequest")(instruments=[mc(1, "000001")])),
    ("DataFetcher", "GetFutureInfo", M("InstrumentsRequest")(instruments=[mc(3, "cu2402"), mc(6)])),
    ("DataFetcher", "GetTargetInfo", M("InstrumentsRequest")()),
    ("DataFetcher", "GetMarginAndCommission", M("InstrumentsRequest")(instruments=[mc(4, "m2405")])),
    ("DataFetcher", "GetFutureContracts", M("FutureContractsRequest")(date=20240102, market=3, varieties="cu")),
    ("DataFetcher", "GetFactor", factor_request(False)),
    ("DataFetcher", "GetLocalFactor", factor_request(True)),
    ("PersonFactorService", "SaveLocalValue",
     M("SaveLocalValueRequest")(factor_id=7, local_values=[M("LocalValue")(market=1, code="000001", date=20240102,
                                                                           value=2.5)])),
    ("PersonFactorService", "GetLocalByName", M("GetLocalByNameRequest")(name="abc")),
    ("StrategyService", "GetLocalByName", M("GetLocalByNameRequest")(name="abc")),
    ("StrategyService", "GetLocalByName", M("GetLocalByNameRequest")()),
    ("TaskService", "OutputLog", M("OutputLogRequest")(task_id=7, log="x" * 200)),
    ("TaskService", "OutputLog", M("OutputLogRequest")()),
    ("TaskService", "CreateTask",
     M("CreateTaskRequest")(name="回测", task_type=1, owner_id=1001, frequency=7, frequency_num=5,
                            begin_date=20240102, end_date=20240628)),
    ("TaskService", "CreateTask", M("CreateTaskRequest")(name="f", task_type=2, owner_id=-1)),
    ("TaskService", "QueryTaskStatus", M("QueryTaskStatusRequest")()),
    ("TaskService", "QueryTaskStatus", M("QueryTaskStatusRequest")(task_id=128)),
    ("TaskService", "QueryTaskStatus", M("QueryTaskStatusRequest")(task_id=-1)),
    ("TaskService", "AnalyzeOrder", analyze_order_request()),
    ("TaskService", "AnalyseFactorWithValue", analyse_factor_request()),
    ("FmtDataFetcher", "GetBsData",
     M("StatementRequest")(order_book_ids=["SSE.600000X"], start_quarter=202301, end_quarter=202304,
                           publish_date=20240101)),
    ("FmtDataFetcher", "GetCfData", M("StatementRequest")()),
    ("FmtDataFetcher", "GetInsData",
     M("StatementRequest")(order_book_ids=["SSE.600000", "", "szse.000001"], start_quarter=2147483604,
                           end_quarter=-2147483596)),
]


def _factor_data(_):
    return M("FactorData")(dates=[20240102], values=[M("DoubleList")(values=[1.5])])


def _cur_rt_tick(call):
    return M("TickData")(datetime=9) if call.decode(M("MarketCode")).code else M("TickData")()


def _strategy(call):
    name = call.decode(M("GetLocalByNameRequest")).name
    return M("LocalStrategy")(id=1 << 40 if name == "abc" else 1)


# The replies whose decoded contents the C++ test expects.
HANDLERS = {
    ("DataFetcher", "GetTickData"): M("TickDataList")(ticks=[M("TickData")(datetime=1, last=10.5)]),
    ("DataFetcher", "GetKdata"): M("KdataList")(instruments=[M("InstrumentBars")(
        market=2, code="600000", bars=[M("Bar")(datetime=5, close=3.5)])]),
    ("DataFetcher", "GetHistoryInstrument"): M("HistoryInstrumentList")(items=[M("InstrumentHistory")(
        market=3, code="cu2401", history_data=[M("HistoryInstrumentData")(datetime=7, is_st=True)])]),
    ("DataFetcher", "GetCurRtTickData"): _cur_rt_tick,
    ("DataFetcher", "RealTradeSubscribe"): None,
    ("DataFetcher", "GetTradingDays"): M("TradingDays")(days=[20240102, 20240103]),
    ("DataFetcher", "GetTradingTime"): M("TradingTimeList")(times=[M("TradingTime")(datetime=100, num=3)]),
    ("DataFetcher", "GetCodeList"): M("IndexCodeInfoList")(items=[M("IndexCodeInfo")(
        market=1, code="000001", weight=0.5)]),
    ("DataFetcher", "GetMainContract"): M("MainContractList")(items=[M("MainContract")(
        market=3, code="cu2402", date=20240102)]),
    ("DataFetcher", "GetFutureRealCodeByMainContract"): mc(3, "cu2402"),
    ("DataFetcher", "GetStockInfo"): M("StockInfoList")(items=[M("StockInfo")(
        market=1, code="000001", name="平安银行", round_lot=100.0)]),
    ("DataFetcher", "GetFutureInfo"): M("FutureInfoList")(items=[M("FutureInfo")(
        market=3, code="cu2402", listed_date=20230315)]),
    ("DataFetcher", "GetTargetInfo"): M("TargetInfoList")(),
    ("DataFetcher", "GetMarginAndCommission"): M("MarginAndCommissionList")(items=[M("MarginAndCommissionRate")(
        market_code=mc(4, "m2405"), margin_rate=M("MarginRate")(long_ratio_by_money=0.1))]),
    ("DataFetcher", "GetFutureContracts"): M("CodeInfoList")(items=[M("CodeInfo")(
        market=3, code="cu2402", trading_hours=[1, 2])]),
    ("DataFetcher", "GetFactor"): _factor_data,
    ("DataFetcher", "GetLocalFactor"): _factor_data,
    ("PersonFactorService", "SaveLocalValue"): None,
    ("PersonFactorService", "GetLocalByName"): M("LocalFactor")(id=12, text_2="f"),
    ("StrategyService", "GetLocalByName"): _strategy,
    ("TaskService", "OutputLog"): None,
    ("TaskService", "CreateTask"): _task_record,
    ("TaskService", "QueryTaskStatus"): _task_status,
    ("TaskService", "AnalyzeOrder"): None,
    ("TaskService", "AnalyseFactorWithValue"): None,
    ("FmtDataFetcher", "GetBsData"): M("BalanceSheetList")(rows=[M("BalanceSheetRow")(
        code="600000", financial_asset_held_for_trading=1.0)]),
    ("FmtDataFetcher", "GetCfData"): M("CashFlowList")(),
    ("FmtDataFetcher", "GetInsData"): M("IncomeStatementList")(rows=[
        M("IncomeStatementRow")(code="a", fully_diluted_earnings_per_share=2.0), M("IncomeStatementRow")()]),
}


def test_every_call_reaches_the_peer_and_yields_its_reply(make_peer):
    peer = run_suite_against_peer(make_peer, "CallsAgainstPeer", HANDLERS, "the calls")
    calls = peer.calls()
    assert [(f.service, f.method) for f in calls] == [(s, m) for s, m, _ in EXPECTED]
    assert len({f.id for f in calls}) == len(calls)
    for f, (service, method, request) in zip(calls, EXPECTED):
        where = f"{service}.{method}"
        assert f.error is None, where
        assert (f.length, f.fixed_one, f.frame_type) == (wire.HEADER_SIZE + len(f.payload), 1,
                                                         wire.FRAME_REMOTE_CALL), where
        assert f.reserved == bytes(8), where
        assert f.version == "0.0.1", where
        # Only the header's three texts, nothing else, in field order.
        assert wire.prefixed(M("RequestHeader")(service=service, version="0.0.1", method=method)) + f.body \
            == f.payload, where
        got = f.decode(type(request))
        assert got == request, f"{where}: {got} != {request}"
        # Fields in number order, defaults left out as the proto2 presence says.
        assert request.SerializeToString() == f.body, where
