"""The data-fetching, strategy and personal-factor functions against a scripted
terminal: for given arguments, the exact request body each one sends; for a
given reply, the objects it returns; and the refusals made before anything is
sent. One client (one link) serves the whole module."""

import datetime as dt
import math

import pytest

from hvx_peer import Fail, Peer
from hvx_peer.schema import message
from hvx_peer.session import ClientSession
from peer_session import peer_session

MC = message("MarketCode")


def rec(cls: str, **fields) -> dict:
    return {"__class__": cls, **fields}


class Env:
    def __init__(self, peer: Peer, session: ClientSession):
        self.peer, self.s = peer, session

    def call(self, expr: str, method: str, reply=None, service: str = "DataFetcher"):
        """Evaluates expr with reply scripted for service.method; returns
        (result or Raised, the request body the call sent)."""
        self.peer.handlers[(service, method)] = reply
        before = len(self.peer.calls(service, method))
        result = self.s.result(expr)
        calls = self.peer.calls(service, method)
        assert len(calls) == before + 1, f"{expr} sent {len(calls) - before} {method} calls"
        return result, calls[-1].body

    def refused(self, expr: str):
        """The exception of expr, which must send nothing."""
        before = len(self.peer.calls())
        r = self.s.raises(expr)
        assert len(self.peer.calls()) == before, f"{expr} sent a call"
        return r

    def check_refusal(self, expr: str, exc_type: str, text: str | None):
        """expr is refused, before sending, with exc_type and (unless None)
        exactly text; returns the exception for further checks."""
        r = self.refused(expr)
        assert r.type == exc_type, r
        if text is not None:
            assert r.text == text
        return r


@pytest.fixture(scope="module")
def env(tmp_path_factory):
    with peer_session(tmp_path_factory) as (peer, session):
        yield Env(peer, session)


def body(message_name: str, /, **fields) -> bytes:
    return message(message_name)(**fields).SerializeToString()


# ---- market data ------------------------------------------------------------------------

TICK_FIELDS = dict(datetime=1709256603000, prev_close=9.5, num_trades=4294967295, volume=1200.0,
                   total_turnover=11400.5, trading_phase_code="T1", last=9.51, open=9.4, high=9.6, low=9.3,
                   close=9.55, open_interest=7.0, prev_settlement=9.45, limit_up=10.45, limit_down=8.55,
                   ask=[9.52, 9.53], bid=[9.51], ask_vol=[100.0, 200.0], bid_vol=[], settlement=9.49, value_21=3.0)
TICK_OBJECT = rec("PyTickData", **{k: v for k, v in TICK_FIELDS.items() if k != "value_21"} | {"trading_phase_code": ""})


@pytest.mark.parametrize("args, request_fields", [
    ("'SSE.600000', '2024-01-02', 0, 1", dict(instrument=MC(market=2, code="600000"), fq=1, date=20240102)),
    ("'SZSE.000001', '', 5, 5", dict(instrument=MC(market=1, code="000001"), datetime=5)),
    ("'szse.000001.X', '2024-01-02', -3, 0", dict(instrument=MC(market=1, code="000001"), fq=0, date=20240102)),
    ("'SZSE.000001', '2024-01-02', 7, -1", dict(instrument=MC(market=1, code="000001"), date=20240102, datetime=7)),
    ("'000001.SZSE', '2024-12-31', 0, 2", dict(instrument=MC(market=0, code="SZSE"), fq=2, date=20241231)),
    ("'SZSE.', '2024-01-02', 0, 3", dict(instrument=MC(market=1), date=20240102)),
])
def test_get_tick_request(env, args, request_fields):
    result, sent = env.call(f"h.get_tick({args})", "GetTickData", message("TickDataList")())
    assert result == []
    assert sent == body("GetTickDataRequest", **request_fields)


def test_get_tick_converts_every_tick_in_order(env):
    reply = message("TickDataList")(ticks=[message("TickData")(**TICK_FIELDS), message("TickData")(datetime=2)])
    result, _ = env.call("h.get_tick('SZSE.000001', '2024-03-01', 0, 0)", "GetTickData", reply)
    assert result[0] == TICK_OBJECT
    assert list(result[0]) == list(TICK_OBJECT)            # attribute order
    assert result[1]["datetime"] == 2 and result[1]["ask"] == [] and result[1]["num_trades"] == 0


def test_get_tick_keeps_ladders_of_any_length(env):
    # Five levels are held inside the record, more on the heap: every length
    # comes back whole and in order, the lists of one tick independently.
    ladders = dict(ask=[10.0 + i / 100 for i in range(12)], bid=[9.0 + i for i in range(6)], ask_vol=[],
                   bid_vol=[1.0, 2.0, 3.0, 4.0, 5.0])
    reply = message("TickDataList")(ticks=[message("TickData")(datetime=1, **ladders),
                                           message("TickData")(datetime=2, ask=[1.5])])
    result, _ = env.call("[t.to_dict() for t in h.get_tick('SZSE.000001', '2024-03-01', 0, 0)]", "GetTickData",
                         reply)
    assert {k: result[0][k] for k in ladders} == ladders
    assert result[1]["ask"] == [1.5] and result[1]["bid"] == []


def test_get_cur_rt_tick_data_returns_one_tick(env):
    result, sent = env.call("h.get_cur_rt_tick_data('SSE.600000')", "GetCurRtTickData",
                            message("TickData")(**TICK_FIELDS))
    assert sent == body("MarketCode", market=2, code="600000")
    assert result == TICK_OBJECT


def test_get_kdata_request_and_nested_result(env):
    bars = [message("Bar")(datetime=1, open=2, high=3, low=4, close=5, value_6=6, volume=7, total_turnover=8,
                           open_interest=9), message("Bar")()]
    reply = message("KdataList")(instruments=[
        message("InstrumentBars")(market=1, code="000001", bars=bars),
        message("InstrumentBars")(market=99, code="whatever"),
    ])
    result, sent = env.call("h.get_kdata(['SZSE.000001', 'SHFE.rb2405'], 'Day', 2, '2024-01-02', '2024/01/31', 0, "
                            "True, False)", "GetKdata", reply)
    assert sent == body("KdataRequest", instruments=[MC(market=1, code="000001"), MC(market=3, code="rb2405")],
                        frequency=3, begin_date="2024-01-02", end_date="2024/01/31", filled_up=True, fq=0, fre_num=2)
    assert result == [[rec("PyMinOrDayData", datetime=1, open=2.0, high=3.0, low=4.0, close=5.0, volume=7.0,
                           total_turnover=8.0, open_interest=9.0),
                       rec("PyMinOrDayData", datetime=0, open=0.0, high=0.0, low=0.0, close=0.0, volume=0.0,
                           total_turnover=0.0, open_interest=0.0)], []]


def test_large_replies_keep_every_record_in_order(env):
    # Past a few MiB the frame's pages and the converted records' pages are
    # handed back as they are passed: nothing read later may be lost.
    n = 60000
    bars = [message("Bar")(datetime=i, open=i / 4, open_interest=-i) for i in range(n)]
    reply = message("KdataList")(instruments=[message("InstrumentBars")(market=1, code="a", bars=bars[:n // 2]),
                                              message("InstrumentBars")(market=1, code="b", bars=bars[n // 2:])])
    result, _ = env.call("[[(b.datetime, b.open, b.open_interest) for b in group] for group in "
                         "h.get_kdata(['SZSE.000001'], 'min', 1, '', '', 0, False, False)]", "GetKdata", reply)
    expected = [[i, i / 4, float(-i)] for i in range(n)]
    assert result == [expected[:n // 2], expected[n // 2:]]


def test_get_kdata_sends_unknown_frequency_as_none(env):
    result, sent = env.call("h.get_kdata([], 'hour', 1, '', '', 2, False, True)", "GetKdata",
                            message("KdataList")())
    assert result == []
    assert sent == body("KdataRequest", fq=2, fre_num=1, filled_up_zero=True)


@pytest.mark.parametrize("frequency, code", [("t\u0131ck", 1), ("\ufb00", None), ("M\u0130N", None)])
def test_get_kdata_reads_the_frequency_in_any_letter_case(env, frequency, code):
    # Dotless i upper-cases to I; a text whose upper case names no frequency is none.
    _, sent = env.call(f"h.get_kdata([], {frequency!r}, 1, '', '', 2, False, False)", "GetKdata",
                       message("KdataList")())
    expected = dict(fq=2, fre_num=1) | ({"frequency": code} if code is not None else {})
    assert sent == body("KdataRequest", **expected)


def test_get_history_instrument(env):
    reply = message("HistoryInstrumentList")(items=[message("InstrumentHistory")(market=3, code="x", history_data=[
        message("HistoryInstrumentData")(datetime=5, settlement=1.5, open_interest=2, prev_close=3, prev_settlement=4,
                                         is_suspended=True, is_st=False, is_delisted=True, up_limit_price=6,
                                         down_limit_price=7)])])
    result, sent = env.call("h.get_history_instrument(['SZSE.000001'], 'DAY', 0, '', '2024-01-31')",
                            "GetHistoryInstrument", reply)
    assert sent == body("KdataRequest", instruments=[MC(market=1, code="000001")], frequency=3,
                        end_date="2024-01-31", fq=1)
    assert result == [[rec("PyHistoryInstrumentData", datetime=5, settlement=1.5, open_interest=2.0, prev_close=3.0,
                           prev_settlement=4.0, is_suspended=True, is_st=False, is_delisted=True,
                           up_limit_price=6.0, down_limit_price=7.0)]]
    _, sent = env.call("h.get_history_instrument([], 'tick', 4294967295, '', '')", "GetHistoryInstrument",
                       message("HistoryInstrumentList")())
    assert sent == body("KdataRequest", frequency=1, fq=1, fre_num=4294967295)


def test_get_trading_days(env):
    result, sent = env.call("h.get_trading_days('szse', '2024-01-02', '2024-01-31')", "GetTradingDays",
                            message("TradingDays")(days=[20240102, 20240103, -1]))
    assert sent == body("TradingDaysRequest", market=1, begin_date=20240102, end_date=20240131)
    assert result == [20240102, 20240103, -1]


@pytest.mark.parametrize("market, code", [("sse", 2), ("Sse", 2), ("\u00dfe", 2), ("cffex", 6), ("Nasdaq", 9),
                                          ("AMEX", 11)])
def test_market_texts_in_any_case(env, market, code):
    _, sent = env.call(f"h.get_trading_days({market!r}, '2024-01-02', '2024-01-02')", "GetTradingDays",
                       message("TradingDays")())
    assert sent == body("TradingDaysRequest", market=code, begin_date=20240102, end_date=20240102)


def month_ahead(today: dt.date) -> int:
    year, month = (today.year + (today.month == 12), today.month % 12 + 1)
    day = today.day
    while True:
        try:
            return dt.date(year, month, day).year * 10000 + month * 100 + day
        except ValueError:
            day -= 1    # cut to the last day of that month


@pytest.mark.parametrize("frequency, begin, end, fields", [
    ("Year", "2024-01-02", "2024-02-29", dict(begin_date=20240102, end_date=20240229, period=7)),
    ("min", "", "", dict(period=2)),
    ("day", "", "", dict(end_date="month ahead", period=3)),
    ("second", "2024-01-02", "", dict(begin_date=20240102, end_date="month ahead", period=1)),
    # Any letter case is the full upper-case mapping: long s reads as S.
    ("\u017fecond", "2024-01-02", "", dict(begin_date=20240102, end_date="month ahead", period=1)),
])
def test_get_trading_time_request(env, frequency, begin, end, fields):
    reply = message("TradingTimeList")(times=[message("TradingTime")(datetime=10, num=-2), message("TradingTime")()])
    result, sent = env.call(f"h.get_trading_time(['SZSE.000001'], {frequency!r}, 3, {begin!r}, {end!r})",
                            "GetTradingTime", reply)
    if fields.get("end_date") == "month ahead":
        # The clock may pass midnight between the call and this line; both dates are right then.
        candidates = {month_ahead(dt.datetime.now(dt.timezone.utc).date() - dt.timedelta(days=k)) for k in (0, 1)}
        expected = {body("TradingTimeRequest", instruments=[MC(market=1, code="000001")], fre_num=3,
                         **(fields | {"end_date": c})) for c in candidates}
        assert sent in expected
    else:
        assert sent == body("TradingTimeRequest", instruments=[MC(market=1, code="000001")], fre_num=3, **fields)
    assert result == [rec("PyTradingTime", datetime=10, num=-2), rec("PyTradingTime", datetime=0, num=0)]


def test_real_trade_subscribe(env):
    result, sent = env.call("h.real_trade_subscribe(7, ['SZSE.000001', 'CFFEX.IF2406'], 'tick')",
                            "RealTradeSubscribe", None)
    assert result is None
    assert sent == body("RealTradeSubscribeRequest", instruments=[MC(market=1, code="000001"),
                                                                  MC(market=6, code="IF2406")], data_type=1, task_id=7)
    _, sent = env.call("h.real_trade_subscribe(0, [], 'bar')", "RealTradeSubscribe", None)
    assert sent == b""


# ---- instrument reference ---------------------------------------------------------------------

def test_list_functions_keep_order_and_send_one_code_per_identifier(env):
    reply = message("StockInfoList")(items=[
        message("StockInfo")(market=2, code="600000", abbrev_name="PFYH", name="浦发银行", type="CS", round_lot=100,
                             listed_date=19991110, de_listed_date=20991231),
        message("StockInfo")(market=0, code="x"),
    ])
    result, sent = env.call("h.get_stock_info(('SZSE.000001', 'sse.600000', '.x'))", "GetStockInfo", reply)
    assert sent == body("InstrumentsRequest", instruments=[MC(market=1, code="000001"), MC(market=2, code="600000"),
                                                           MC(market=0, code="x")])
    assert result == [
        rec("PyStockInfo", market="sse", code="600000", abbrev_name="PFYH", name="浦发银行", type="CS",
            listed_date="1999-11-10", de_listed_date="2099-12-31", round_lot=100.0),
        rec("PyStockInfo", market="", code="x", abbrev_name="", name="", type="", listed_date="0000-00-00",
            de_listed_date="0000-00-00", round_lot=0.0),
    ]
    result, sent = env.call("h.get_stock_info([])", "GetStockInfo", message("StockInfoList")())
    assert (result, sent) == ([], b"")


def test_get_future_info_optional_fields(env):
    reply = message("FutureInfoList")(items=[
        message("FutureInfo")(market=6, code="IF2406", underlying_target="SSE.000300", name="IF", type="F",
                              margin_rate=0.12, round_lot=1, listed_date=20231020, multiplier=300,
                              de_listed_date=20240621, settlement="cash", product="Index", min_move=0.2,
                              commission=0.5, commission_unit="元"),
        message("FutureInfo")(market=3, underlying_target=""),
        message("FutureInfo")(market=4),
    ])
    result, _ = env.call("h.get_future_info(['CFFEX.IF2406'])", "GetFutureInfo", reply)
    assert result[0] == rec("PyFutureInfo", market="cffex", code="IF2406", underlying_target="SSE.000300", name="IF",
                            type="F", listed_date="2023-10-20", de_listed_date="2024-06-21", settlement="cash",
                            product="Index", margin_rate=0.12, round_lot=1.0, multiplier=300.0, commission=0.5,
                            commission_unit="元", min_move=0.2)
    assert [r["underlying_target"] for r in result] == ["SSE.000300", "", None]
    assert [(r["listed_date"], r["de_listed_date"]) for r in result[1:]] == [("", ""), ("", "")]


def test_get_target_info_keeps_dates_as_integers(env):
    names = ["market", "code", "name", "target_type", "multiple", "min_move", "trading_fee_open",
             "trading_fee_close", "trading_fee_close_today", "trading_fee_unit", "long_margin", "short_margin",
             "option_type", "call_or_put", "listed_date", "last_trading_date", "de_listed_date", "exercise_date",
             "delivery_date", "cm_unit", "exercise_price", "margin_unit"]
    texts = {"code", "name", "trading_fee_unit", "option_type", "call_or_put"}
    ints = {"target_type", "listed_date", "last_trading_date", "de_listed_date", "exercise_date", "delivery_date"}
    fields = {n: (f"t{i}" if n in texts else 20240100 + i if n in ints else i + 0.5) for i, n in enumerate(names)}
    fields["market"] = 7
    result, _ = env.call("h.get_target_info(['INE.sc2406'])", "GetTargetInfo",
                         message("TargetInfoList")(items=[message("TargetInfo")(**fields)]))
    assert result == [rec("PyTargetInfo", **(fields | {"market": "ine"}))]
    assert list(result[0])[1:] == names


def test_get_margin_and_commission_defaults_missing_parts(env):
    full = message("MarginAndCommissionRate")(
        market_code=MC(market=3, code="rb2405"),
        margin_rate=message("MarginRate")(market=3, kind_6=9, long_ratio_by_money=0.1, long_ratio_by_volume=0.2,
                                          short_ratio_by_money=0.3, short_ratio_by_volume=0.4, number_11=5),
        commission_rate=message("CommissionRate")(open_ratio_by_money=1, open_ratio_by_volume=2,
                                                  close_ratio_by_money=3, close_ratio_by_volume=4,
                                                  close_today_ratio_by_money=5, close_today_ratio_by_volume=6))
    reply = message("MarginAndCommissionList")(items=[full, message("MarginAndCommissionRate")()])
    result, _ = env.call("h.get_margin_and_commission(['SHFE.rb2405'])", "GetMarginAndCommission", reply)
    assert result[0] == rec(
        "PyMarginAndCommissionRate", market="shfe", code="rb2405",
        margin_rate=rec("PyMarginRateField", long_ratio_by_money=0.1, long_ratio_by_volume=0.2,
                        short_ratio_by_money=0.3, short_ratio_by_volume=0.4),
        commission_rate=rec("PyCommissionRateField", open_ratio_by_money=1.0, open_ratio_by_volume=2.0,
                            close_ratio_by_money=3.0, close_ratio_by_volume=4.0, close_today_ratio_by_money=5.0,
                            close_today_ratio_by_volume=6.0))
    assert result[1]["market"] == "" and result[1]["margin_rate"]["long_ratio_by_money"] == 0.0


def test_get_code_list(env):
    reply = message("IndexCodeInfoList")(items=[message("IndexCodeInfo")(market=2, code="601318", name="中国平安",
                                                                         block_name="沪深300", weight=2.9, date=5)])
    result, sent = env.call("h.get_code_list('', '2024-03-01')", "GetCodeList", reply)
    assert sent == body("CodeListRequest", date=20240301)
    assert result == [rec("PyIndexCodeInfo", market="sse", code="601318", name="中国平安", block_name="沪深300",
                          weight=2.9, date=5)]
    _, sent = env.call("h.get_code_list('沪深300', '2024-03-01')", "GetCodeList", message("IndexCodeInfoList")())
    assert sent == body("CodeListRequest", block="沪深300", date=20240301)


def test_get_main_contract_builds_the_identifier_from_market_and_code(env):
    reply = message("MainContractList")(items=[
        message("MainContract")(market=3, text_2="rb", code="rb2405", text_4="n", date=20240102, value_6=1.0),
        message("MainContract")(market=0, code="rb2405", date=7),
    ])
    result, sent = env.call("h.get_main_contract('SHFE.rb', '2024-01-02', '2024-01-05')", "GetMainContract", reply)
    assert sent == body("MainContractRequest", instrument=MC(market=3, code="rb"), begin_date=20240102,
                        end_date=20240105)
    assert result == [rec("PyMainContractInfo", order_book_id="shfe.rb2405", date=20240102),
                      rec("PyMainContractInfo", order_book_id=".rb2405", date=7)]


def test_get_future_real_code_by_main_contract_returns_one_market_code(env):
    result, sent = env.call("h.get_future_real_code_by_main_contract('SHFE.rb888')",
                            "GetFutureRealCodeByMainContract", MC(market=3, code="rb2410"))
    assert sent == body("MarketCode", market=3, code="rb888")
    assert result == rec("PyMarketCode", market="shfe", code="rb2410")


@pytest.mark.parametrize("market, code", [("SHFE", 3), ("shfe", 3), ("abc", 0), ("", 0), ("NYSE", 10)])
def test_get_future_contracts_request(env, market, code):
    _, sent = env.call(f"h.get_future_contracts('2024-03-01', {market!r}, 'rb,hc')", "GetFutureContracts",
                       message("CodeInfoList")())
    assert sent == body("FutureContractsRequest", date=20240301, market=code, varieties="rb,hc")


def test_get_future_contracts_result(env):
    reply = message("CodeInfoList")(items=[
        message("CodeInfo")(market=3, code="rb2405", trading_code="RB2405", name="螺纹钢", short_en="RB",
                            listed_date=20230516, de_listed_date=20240515, trading_hours=[900, -1, 1500],
                            contract_multiple=10, min_tick=1),
        message("CodeInfo")(market=4, trading_code=""),
        message("CodeInfo")(),
    ])
    result, _ = env.call("h.get_future_contracts('2024-03-01', 'shfe', '')", "GetFutureContracts", reply)
    assert result[0] == rec("PyCodeInfo", market="shfe", code="rb2405", trading_code="RB2405", name="螺纹钢",
                            short_en="RB", listed_date="2023-05-16", de_listed_date="2024-05-15",
                            trading_hours=[900, -1, 1500], contract_multiple=10.0, min_tick=1.0)
    assert [r["trading_code"] for r in result] == ["RB2405", "", None]
    assert result[2]["listed_date"] == "0000-00-00"


# ---- factor series -----------------------------------------------------------------------------

@pytest.mark.parametrize("function, method, local", [("get_factor", "GetFactor", None),
                                                     ("get_local_factor", "GetLocalFactor", True)])
def test_factor_request_and_result(env, function, method, local):
    reply = message("FactorData")(dates=[20240102, 20240103, 20240104],
                                  values=[message("DoubleList")(values=[1.0, 2.5, float("nan")]),
                                          message("DoubleList")(values=[4.0, 5.0, 6.0])])
    result, sent = env.call(f"h.{function}('pe', ['SZSE.000001', 'DCE.m2409'], '2024-01-02', '2024-01-04')",
                            method, reply)
    extra = {"local": True} if local else {}
    assert sent == body("FactorRequest", factor_name="pe", instruments=[MC(market=1, code="000001"),
                                                                         MC(market=4, code="m2409")],
                        begin_date=20240102, end_date=20240104, **extra)
    assert result["__class__"] == "PyFactorData"
    assert result["dates"] == [20240102, 20240103, 20240104]
    assert result["values"][0][:2] == [1.0, 2.5] and math.isnan(result["values"][0][2])
    assert result["values"][1] == [4.0, 5.0, 6.0]
    result, sent = env.call(f"h.{function}('', [], '2024-01-02', '2024-01-02')", method, message("FactorData")())
    assert result == rec("PyFactorData", dates=[], values=[])
    assert sent == body("FactorRequest", begin_date=20240102, end_date=20240102, **extra)


# ---- strategies and personal factors ------------------------------------------------------------

@pytest.mark.parametrize("expr, service, reply, expected", [
    ("h.get_strategy_id('双均线')", "StrategyService", message("LocalStrategy")(id=5_000_000_001, text_2="x"),
     5_000_000_001),
    ("h.get_strategy_id('')", "StrategyService", message("LocalStrategy")(), 0),
    ("h.get_factor_id('my_alpha')", "PersonFactorService", message("LocalFactor")(id=-7, value_4=1.5), -7),
    ("h.get_factor_id('')", "PersonFactorService", message("LocalFactor")(), 0),
])
def test_ids_by_name(env, expr, service, reply, expected):
    result, sent = env.call(expr, "GetLocalByName", reply, service)
    assert result == expected
    name = expr.split("'")[1]
    assert sent == (body("GetLocalByNameRequest", name=name) if name else b"")


SAVE_SETUP = """
def fv(market, code, values):
    v = h.PyFactorValue()
    c = h.PyMarketCode()
    c.market, c.code = market, code
    v.market_code = c
    v.values = values
    return v
"""


@pytest.fixture(scope="module")
def saving(env):
    env.s.run(SAVE_SETUP)
    return env


def local_value(**fields):
    return message("LocalValue")(**fields)


def test_save_custom_value_pairs_dates_with_values_object_by_object(saving):
    expr = ("h.save_custom_value(9, [20240102, 20240103, 20240104], "
            "[fv('SZSE', '000001', [1.0, 0.0, -0.0, 7.0, 8.0]), fv('nyse', 'IBM', [float('nan'), 2.0, 3.0]), "
            "fv('abc', '', [4.0, 5.0, 6.0])])")
    result, sent = saving.call(expr, "SaveLocalValue", None, "PersonFactorService")
    assert result is None
    got = message("SaveLocalValueRequest").FromString(sent)
    assert got.factor_id == 9
    rows = [(v.HasField("market") and v.market, v.code, v.date, v.HasField("value") and v.value)
            for v in got.local_values]
    assert rows[:3] == [(1, "000001", 20240102, 1.0), (1, "000001", 20240103, False), (1, "000001", 20240104, False)]
    assert rows[3][0] is False and math.isnan(rows[3][3])          # NYSE: no market; NaN is sent
    assert rows[4:6] == [(False, "IBM", 20240103, 2.0), (False, "IBM", 20240104, 3.0)]
    assert rows[6:] == [(0, "", 20240102, 4.0), (0, "", 20240103, 5.0), (0, "", 20240104, 6.0)]
    assert not got.local_values[6].HasField("code")


@pytest.mark.parametrize("args, expected", [
    ("0, [], [fv('szse', '000001', [1.0])]", b""),
    ("5, [20240102], []", body("SaveLocalValueRequest", factor_id=5)),
    ("0, [0], [fv('SSE', 'x', [0.0])]", body("SaveLocalValueRequest", local_values=[local_value(market=2, code="x")])),
])
def test_save_custom_value_leaves_out_zeros(saving, args, expected):
    _, sent = saving.call(f"h.save_custom_value({args})", "SaveLocalValue", None, "PersonFactorService")
    assert sent == expected


def test_save_custom_value_refuses_fewer_values_than_dates(saving):
    r = saving.refused("h.save_custom_value(1, [20240102, 20240103], [fv('szse', 'a', [1.0, 2.0]), "
                       "fv('szse', 'b', [1.0])])")
    assert (r.type, r.text) == ("ValueError", "py_factor_value_list[1] 的 values 只有 1 个值，少于 date_list 的 2 个日期")


# ---- failures ---------------------------------------------------------------------------------

@pytest.mark.parametrize("expr, method, service", [
    ("h.get_tick('SZSE.000001', '2024-01-02', 0, 0)", "GetTickData", "DataFetcher"),
    ("h.real_trade_subscribe(1, [], 'min')", "RealTradeSubscribe", "DataFetcher"),
    ("h.get_factor_id('x')", "GetLocalByName", "PersonFactorService"),
    ("h.save_custom_value(1, [], [])", "SaveLocalValue", "PersonFactorService"),
])
def test_a_failed_call_raises_value_error_with_the_terminal_text(env, expr, method, service):
    result, _ = env.call(expr, method, Fail(42, "因子不存在：x"), service)
    assert (result.type, result.args) == ("ValueError", ["因子不存在：x"])


# Refusals before anything is sent, in the order the checks run.
REFUSALS = [
    ("h.get_tick('SZSE.000001', '', 0, 0)", "ValueError", "请传入正确的日期"),
    ("h.get_tick('SZSE.000001', '', -5, 1)", "ValueError", "请传入正确的日期"),
    ("h.get_tick('SZSE000001', '', 0, 0)", "InternalError", None),
    ("h.get_tick('SZSE.000001', '2024/01/02', 5, 0)", "InternalError", "2024/01/02 格式错误!"),
    ("h.get_tick('SZSE.000001', '2024-13-02', 5, 0)", "InternalError", None),
    ("h.get_kdata(['SZSE.000001'], 'day', 0, '', '', 3, False, False)", "ValueError", "fre_num 必须大于 0"),
    ("h.get_kdata(['SZSE.000001'], 'day', 1, '', '', 3, False, False)", "ValueError", "fq 值错误！"),
    ("h.get_kdata(['SZSE.000001'], 'day', 1, '', '', -1, False, False)", "ValueError", "fq 值错误！"),
    ("h.get_kdata(['SZSE000001'], 'day', 1, '', '', 0, False, False)", "InternalError", None),
    ("h.get_trading_days('abc', '2024-01-02', '2024-01-03')", "ValueError", "市场类型错误！"),
    ("h.get_trading_days('INDX', '', '')", "ValueError", "市场类型错误！"),
    ("h.get_trading_days('szse', '', '2024-01-03')", "InternalError", " 格式错误!"),
    ("h.get_trading_days('szse', '2024-01-02', '0000-01-03')", "InternalError", "0000-01-03 格式错误!"),
    ("h.get_trading_time(['SZSE.000001'], 'hour', 0, '', '')", "ValueError", "参数 fre_num 无效, 应大于 0"),
    ("h.get_trading_time(['SZSE.000001'], 'hour', 1, '', '')", "ValueError",
     "参数 frequency 无效, 有效值 (day, week, month, min)"),
    ("h.get_trading_time(['SZSE'], 'hour', 0, '', '')", "InternalError", None),
    ("h.get_trading_time(['SZSE.000001'], 'day', 1, '2024-1-2', '')", "InternalError", "2024-1-2 格式错误!"),
    ("h.get_code_list('沪深300', '')", "InternalError", " 格式错误!"),
    ("h.get_main_contract('SHFE', '2024-01-02', '2024-01-03')", "InternalError", None),
    ("h.get_main_contract('SHFE.rb', '2024-01-02', 'x')", "InternalError", "x 格式错误!"),
    ("h.get_future_contracts('2024-03-01', 'SSE', 'rb')", "ValueError", "不支持市场：SSE"),
    ("h.get_future_contracts('2024-03-01', 'sZsE', 'rb')", "ValueError", "不支持市场：sZsE"),
    ("h.get_future_contracts('bad', 'SSE', 'rb')", "InternalError", "bad 格式错误!"),
    ("h.get_factor('pe', ['SZSE.000001'], '', '2024-01-02')", "InternalError", " 格式错误!"),
    ("h.get_local_factor('pe', ['SZSE'], '2024-01-02', '2024-01-02')", "InternalError", None),
    ("h.get_factor('pe', 'SZSE.000001', '2024-01-02', '2024-01-02')", "TypeError",
     "argument 'order_book_ids': 'str' object cannot be turned into a list"),
    ("h.get_cur_rt_tick_data('x')", "InternalError", None),
    ("h.get_future_real_code_by_main_contract('rb888')", "InternalError", None),
    ("h.real_trade_subscribe(1, ['SZSE.000001', 'x'], 'tick')", "InternalError", None),
    ("h.get_history_instrument(['x'], 'day', 1, '', '')", "InternalError", None),
    ("h.get_stock_info(['SZSE.000001', 'x'])", "InternalError", None),
    ("h.save_custom_value(1, [1.5], [])", "TypeError",
     "argument 'date_list': 'float' object cannot be interpreted as an integer"),
]


@pytest.mark.parametrize("expr, exc_type, text", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusals(env, expr, exc_type, text):
    r = env.check_refusal(expr, exc_type, text)
    if text is None and exc_type == "InternalError":
        assert r.text.startswith("order_book_id without a market") or "must be in the range" in r.text, r
