"""A small, deterministic market the peer serves: a few stocks, futures and an
index over the first half of 2024, with a trading calendar, ticks, minute and
day bars, instrument records and factor series.

Everything is generated from fixed seeds, so two runs (and the demo and the
tests) see the same numbers. Prices follow a seeded random walk per
instrument; minute bars and ticks of a day walk from its open to its close.
Times are milliseconds since 1970-01-01 UTC of Beijing time (UTC+8).

Markets are the exchange codes of the messages (1 szse, 2 sse, 3 shfe,
4 dce, 6 cffex).
"""

from __future__ import annotations

import datetime as dt
import math
import random
import zlib
from dataclasses import dataclass, field
from functools import lru_cache

SZSE, SSE, SHFE, DCE, CZCE, CFFEX = 1, 2, 3, 4, 5, 6
MARKET_TEXT = {1: "szse", 2: "sse", 3: "shfe", 4: "dce", 5: "czce", 6: "cffex"}

FIRST_DAY = dt.date(2024, 1, 2)
LAST_DAY = dt.date(2024, 6, 28)
HOLIDAYS = {
    dt.date(2024, 2, d) for d in range(9, 18)
} | {dt.date(2024, 4, 4), dt.date(2024, 4, 5), dt.date(2024, 5, 1), dt.date(2024, 5, 2),
     dt.date(2024, 5, 3), dt.date(2024, 6, 10)}

BEIJING = dt.timezone(dt.timedelta(hours=8))
TICK_SECONDS = 3

# Trading sessions as (start, end) local times of day; bars close at the end of
# each minute, ticks arrive every TICK_SECONDS from the start.
STOCK_SESSIONS = ((dt.time(9, 30), dt.time(11, 30)), (dt.time(13, 0), dt.time(15, 0)))
FUTURE_SESSIONS = ((dt.time(9, 0), dt.time(10, 15)), (dt.time(10, 30), dt.time(11, 30)),
                   (dt.time(13, 30), dt.time(15, 0)))


@dataclass(frozen=True)
class Instrument:
    market: int
    code: str
    name: str
    kind: str                 # "stock", "future" or "index"
    price: float              # the first day's open
    listed: int               # yyyymmdd
    de_listed: int = 0        # yyyymmdd, 0 while listed
    abbrev: str = ""
    product: str = ""         # futures: the variety, e.g. "rb"
    multiplier: float = 1.0
    min_move: float = 0.01
    margin_rate: float = 0.0
    commission: float = 0.0
    round_lot: float = 100.0

    @property
    def order_book_id(self) -> str:
        return f"{MARKET_TEXT[self.market].upper()}.{self.code}"

    @property
    def key(self) -> tuple[int, str]:
        return (self.market, self.code)

    @property
    def sessions(self):
        return FUTURE_SESSIONS if self.kind == "future" else STOCK_SESSIONS

    @property
    def limit(self) -> float:
        return 0.07 if self.kind == "future" else 0.10


INSTRUMENTS = [
    Instrument(SZSE, "000001", "平安银行", "stock", 9.39, 19910403, abbrev="PAYH"),
    Instrument(SZSE, "300750", "宁德时代", "stock", 163.50, 20180611, abbrev="NDSD"),
    Instrument(SSE, "600000", "浦发银行", "stock", 6.61, 19991110, abbrev="PFYH"),
    Instrument(SSE, "601318", "中国平安", "stock", 40.36, 20070301, abbrev="ZGPA"),
    Instrument(SSE, "000300", "沪深300", "index", 3386.35, 20050408, abbrev="HS300", round_lot=1.0),
    Instrument(SHFE, "rb2405", "螺纹钢2405", "future", 3983.0, 20230516, 20240515, product="rb",
               multiplier=10, min_move=1.0, margin_rate=0.07, commission=0.0001, round_lot=1),
    Instrument(SHFE, "rb2410", "螺纹钢2410", "future", 3850.0, 20231017, 20241015, product="rb",
               multiplier=10, min_move=1.0, margin_rate=0.07, commission=0.0001, round_lot=1),
    Instrument(DCE, "m2409", "豆粕2409", "future", 3215.0, 20230915, 20240913, product="m",
               multiplier=10, min_move=1.0, margin_rate=0.08, commission=1.5, round_lot=1),
    Instrument(CFFEX, "IF2406", "沪深300股指2406", "future", 3420.0, 20231020, 20240621, product="IF",
               multiplier=300, min_move=0.2, margin_rate=0.12, commission=0.000023, round_lot=1),
]
BY_KEY = {i.key: i for i in INSTRUMENTS}

# The index and its members with their weights (percent).
INDEX_MEMBERS = {
    (SSE, "000300"): [((SSE, "601318"), 2.91), ((SZSE, "300750"), 2.56), ((SZSE, "000001"), 0.61),
                      ((SSE, "600000"), 0.37)],
}

# The main contract of each variety: (variety key, first day it is main, contract code).
MAIN_CONTRACTS = {
    (SHFE, "rb"): [(FIRST_DAY, "rb2405"), (dt.date(2024, 4, 1), "rb2410")],
    (DCE, "m"): [(FIRST_DAY, "m2409")],
    (CFFEX, "IF"): [(FIRST_DAY, "IF2406")],
}

# Factor series the terminal computes; values are generated per instrument and day.
FACTORS = {"pe_ttm": (8.0, 0.02), "momentum_20": (0.0, 0.01), "turnover_rate": (1.5, 0.05)}

# Strategies and personal factors the terminal holds, by name.
STRATEGIES = {"双均线": 1001, "网格交易": 1002, "海龟交易": 5_000_000_001}
PERSON_FACTORS = {"my_alpha": 7, "价值因子": 8}


def seed(*parts) -> int:
    return zlib.crc32("/".join(str(p) for p in parts).encode())


def yyyymmdd(d: dt.date) -> int:
    return d.year * 10000 + d.month * 100 + d.day


def from_yyyymmdd(v: int) -> dt.date:
    return dt.date(v // 10000, v // 100 % 100, v % 100)


def parse_date_text(text: str) -> dt.date | None:
    """The date at the start of a "yyyy-MM-dd[ ...]" text; None for the empty text."""
    if not text:
        return None
    return dt.date.fromisoformat(text[:10])


def epoch_ms(d: dt.date, t: dt.time) -> int:
    return int(dt.datetime.combine(d, t, BEIJING).timestamp() * 1000)


@lru_cache(maxsize=None)
def trading_days() -> tuple[dt.date, ...]:
    days, d = [], FIRST_DAY
    while d <= LAST_DAY:
        if d.weekday() < 5 and d not in HOLIDAYS:
            days.append(d)
        d += dt.timedelta(days=1)
    return tuple(days)


def days_between(begin: dt.date | None, end: dt.date | None) -> list[dt.date]:
    return [d for d in trading_days() if (begin is None or d >= begin) and (end is None or d <= end)]


def is_listed(inst: Instrument, d: dt.date) -> bool:
    return inst.listed <= yyyymmdd(d) and (inst.de_listed == 0 or yyyymmdd(d) <= inst.de_listed)


def rounded(inst: Instrument, price: float) -> float:
    step = inst.min_move
    return round(round(price / step) * step, 4)


@dataclass
class DayBar:
    day: dt.date
    open: float
    high: float
    low: float
    close: float
    prev_close: float
    volume: float
    turnover: float
    open_interest: float
    settlement: float


@lru_cache(maxsize=None)
def day_bars(key: tuple[int, str]) -> tuple[DayBar, ...]:
    """One bar per trading day of the data set, a random walk from the first open."""
    inst = BY_KEY[key]
    rng = random.Random(seed("day", *key))
    price = inst.price
    bars = []
    oi = 150_000.0 if inst.kind == "future" else 0.0
    for d in trading_days():
        prev = price
        o = rounded(inst, prev * (1 + rng.gauss(0, 0.004)))
        c = rounded(inst, min(max(o * (1 + rng.gauss(0, 0.01 if inst.kind == "future" else 0.015)), prev * (1 - inst.limit)), prev * (1 + inst.limit)))
        h = rounded(inst, max(o, c) * (1 + abs(rng.gauss(0, 0.006))))
        low = rounded(inst, min(o, c) * (1 - abs(rng.gauss(0, 0.006))))
        vol = float(int(rng.uniform(0.6, 1.6) * (8e5 if inst.kind == "future" else 5e7) / max(inst.price, 1) * 10))
        if inst.kind == "future":
            oi = max(10_000.0, oi + rng.randint(-4000, 4000))
        mid = (o + c + h + low) / 4
        bars.append(DayBar(d, o, h, low, c, prev, vol, round(vol * mid * inst.multiplier, 2), oi,
                           rounded(inst, mid) if inst.kind == "future" else 0.0))
        price = c
    return tuple(bars)


def day_bar(key, d: dt.date) -> DayBar | None:
    for b in day_bars(key):
        if b.day == d:
            return b
    return None


def session_moments(inst: Instrument, d: dt.date, step_seconds: int) -> list[int]:
    """Millisecond timestamps every step_seconds through the day's sessions,
    from the first step after each session's start to its end."""
    out = []
    for start, end in inst.sessions:
        t0 = epoch_ms(d, start)
        t1 = epoch_ms(d, end)
        out.extend(range(t0 + step_seconds * 1000, t1 + 1, step_seconds * 1000))
    return out


def clamped(inst: Instrument, bar: DayBar, price: float) -> float:
    """A price of the day, within the day's range."""
    return min(max(rounded(inst, price), bar.low), bar.high)


def bridge(rng: random.Random, start: float, stop: float, n: int, scale: float) -> list[float]:
    """n values walking from start to stop."""
    walk, x = [], 0.0
    for _ in range(n):
        x += rng.gauss(0, scale)
        walk.append(x)
    return [start + (stop - start) * (i + 1) / n + walk[i] - walk[-1] * (i + 1) / n for i in range(n)]


@dataclass
class MinuteBar:
    datetime: int
    open: float
    high: float
    low: float
    close: float
    volume: float
    turnover: float
    open_interest: float


@lru_cache(maxsize=64)
def minute_bars(key, d: dt.date) -> tuple[MinuteBar, ...]:
    inst, bar = BY_KEY[key], day_bar(key, d)
    if bar is None:
        return ()
    moments = session_moments(inst, d, 60)
    rng = random.Random(seed("min", *key, d))
    closes = [clamped(inst, bar, p) for p in bridge(rng, bar.open, bar.close, len(moments), bar.open * 0.0012)]
    weights = [rng.uniform(0.5, 1.5) for _ in moments]
    total = sum(weights)
    out, prev = [], bar.open
    for t, c, w in zip(moments, closes, weights):
        vol = float(int(bar.volume * w / total))
        h = clamped(inst, bar, max(prev, c) + inst.min_move * rng.randint(0, 2))
        low = clamped(inst, bar, min(prev, c) - inst.min_move * rng.randint(0, 2))
        out.append(MinuteBar(t, prev, h, low, c, vol,
                             round(vol * c * inst.multiplier, 2), bar.open_interest))
        prev = c
    return tuple(out)


@dataclass
class Tick:
    datetime: int
    prev_close: float
    num_trades: int
    volume: float
    total_turnover: float
    last: float
    open: float
    high: float
    low: float
    open_interest: float
    prev_settlement: float
    limit_up: float
    limit_down: float
    ask: list
    bid: list
    ask_vol: list
    bid_vol: list
    close: float = 0.0
    settlement: float = 0.0


def ticks(key, d: dt.date) -> list[Tick]:
    """The day's ticks every TICK_SECONDS, with cumulative volume and turnover
    and five price levels (one for futures)."""
    inst, bar = BY_KEY[key], day_bar(key, d)
    if bar is None:
        return []
    moments = session_moments(inst, d, TICK_SECONDS)
    rng = random.Random(seed("tick", *key, d))
    prices = [clamped(inst, bar, p) for p in bridge(rng, bar.open, bar.close, len(moments), bar.open * 0.0004)]
    levels = 1 if inst.kind == "future" else 5
    per_tick = bar.volume / len(moments)
    out, vol, turnover, trades = [], 0.0, 0.0, 0
    high = low = bar.open
    up = rounded(inst, bar.prev_close * (1 + inst.limit))
    down = rounded(inst, bar.prev_close * (1 - inst.limit))
    for t, p in zip(moments, prices):
        v = float(int(per_tick * rng.uniform(0.2, 1.8)))
        vol += v
        turnover = round(turnover + v * p * inst.multiplier, 2)
        trades += rng.randint(1, 40)
        high, low = max(high, p), min(low, p)
        out.append(Tick(t, bar.prev_close, trades, vol, turnover, p, bar.open, high, low, bar.open_interest,
                        bar.prev_close if inst.kind == "future" else 0.0, up, down,
                        [rounded(inst, p + inst.min_move * (i + 1)) for i in range(levels)],
                        [rounded(inst, p - inst.min_move * i) for i in range(levels)],
                        [float(rng.randint(1, 300) * 100) for _ in range(levels)],
                        [float(rng.randint(1, 300) * 100) for _ in range(levels)]))
    last = out[-1]
    last.close = bar.close
    last.settlement = bar.settlement
    return out


def factor_value(name: str, key, d: dt.date) -> float:
    base, spread = FACTORS[name]
    rng = random.Random(seed("factor", name, *key, d))
    drift = math.sin(trading_days().index(d) / 9.0 + seed(name, *key) % 7)
    return round(base * (1 + spread * drift) + rng.gauss(0, spread * max(abs(base), 1)), 6)


def main_contract_on(variety, d: dt.date) -> str | None:
    code = None
    for first, c in MAIN_CONTRACTS.get(variety, []):
        if d >= first:
            code = c
    return code


@dataclass
class Store:
    """What the terminal keeps between calls: the personal factor values saved
    by SaveLocalValue, {factor id: {(market, code): {date: value}}}, and the
    tasks subscribed to real-time data."""
    local_values: dict = field(default_factory=dict)
    subscriptions: list = field(default_factory=list)
