"""The functions end to end against the peer serving its generated data set,
and the demo that runs on it."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

from hvx_peer import dataset as ds
from hvx_peer import services
from peer_session import peer_session

ROOT = Path(__file__).resolve().parents[2]


@pytest.fixture(scope="module")
def s(tmp_path_factory):
    with peer_session(tmp_path_factory, "market", handlers=services.handlers(), connected=False) as (_, session):
        yield session


def test_calendar_bars_and_ticks_agree(s):
    days = s.eval("h.get_trading_days('SSE', '2024-02-01', '2024-02-29')")
    assert days == [ds.yyyymmdd(d) for d in ds.days_between(ds.dt.date(2024, 2, 1), ds.dt.date(2024, 2, 29))]
    assert 20240209 not in days and 20240219 in days
    s.run("[bars] = h.get_kdata(['SZSE.000001'], 'day', 1, '2024-02-01', '2024-02-29', 0, False, False)")
    assert s.eval("len(bars)") == len(days)
    s.run("ticks = h.get_tick('SZSE.000001', '2024-02-19', 0, 0)")
    assert s.eval("len(ticks)") == 4 * 60 * 60 // ds.TICK_SECONDS
    # The day's last tick closes at the day bar's close; its high and low lie within the bar.
    bar = s.eval(f"bars[{days.index(20240219)}]")
    last = s.eval("ticks[-1]")
    assert last["close"] == bar["close"]
    assert bar["low"] <= last["low"] <= last["high"] <= bar["high"]
    assert s.eval("[len(t.ask) for t in ticks[:3]]") == [5, 5, 5]


def test_minute_bars_merge_into_the_requested_size(s):
    s.run("[one] = h.get_kdata(['SHFE.rb2405'], 'MIN', 1, '2024-03-01', '2024-03-01', 0, False, False)\n"
          "[five] = h.get_kdata(['SHFE.rb2405'], 'min', 5, '2024-03-01', '2024-03-01', 0, False, False)")
    assert s.eval("len(one), len(five)") == [225, 45]
    assert s.eval("five[0].high == max(b.high for b in one[:5]) and five[0].close == one[4].close")
    assert s.eval("sum(b.volume for b in five) == sum(b.volume for b in one)")


def test_reference_records(s):
    infos = s.eval("h.get_stock_info(['SZSE.000001', 'SHFE.rb2405', 'SZSE.999999'])")
    assert [(i["market"], i["code"], i["listed_date"]) for i in infos] == [("szse", "000001", "1991-04-03")]
    [future] = s.eval("h.get_future_info(['CFFEX.IF2406'])")
    assert (future["underlying_target"], future["multiplier"], future["de_listed_date"]) == \
        ("SSE.000300", 300.0, "2024-06-21")
    main = s.eval("[m.order_book_id for m in h.get_main_contract('SHFE.rb', '2024-03-29', '2024-04-01')]")
    assert main == ["shfe.rb2405", "shfe.rb2410"]
    assert s.eval("h.get_future_real_code_by_main_contract('SHFE.rb888')") == \
        {"__class__": "PyMarketCode", "market": "shfe", "code": "rb2410"}
    codes = s.eval("[c.code for c in h.get_future_contracts('2024-05-20', 'SHFE', 'rb')]")
    assert codes == ["rb2410"]
    r = s.raises("h.get_cur_rt_tick_data('SZSE.999999')")
    assert (r.type, r.text) == ("ValueError", "未找到合约：szse.999999")


def test_saved_personal_factor_values_come_back(s):
    s.run("""
v = h.PyFactorValue()
c = h.PyMarketCode()
c.market, c.code = 'SSE', '600000'
v.market_code = c
v.values = [1.25, -2.0, 9.0]
h.save_custom_value(h.get_factor_id('价值因子'), [20240105, 20240103, 20240104], [v])
""")
    back = s.eval("h.get_local_factor('价值因子', ['SSE.600000'], '2024-01-01', '2024-01-04')")
    assert back["dates"] == [20240103, 20240104] and back["values"] == [[-2.0, 9.0]]
    assert s.raises("h.get_strategy_id('nope')").text == "策略不存在：nope"


def test_the_demo_runs_and_summarises():
    r = subprocess.run([sys.executable, str(ROOT / "demo" / "demo.py")], capture_output=True, text=True,
                       timeout=120, env=dict(os.environ, PYTHONIOENCODING="utf-8"))
    assert r.returncode == 0, r.stderr
    for word in ("trading days  117", "ticks         4800", "day bars", "factor pe_ttm", "my_alpha",
                 "balance sheet 10 rows", "income        sse.600000 2023q4", "cash flow     szse.000001 2024q1",
                 "orders        1 on 20001: 9000000001 szse.000001", "position      szse.000001 1000"):
        assert word in r.stdout
