"""The handler table that serves DataFetcher, StrategyService and
PersonFactorService from the generated data set (hvx_peer.dataset), and
TaskService (hvx_peer.tasks) and PersonSimAccountService from simulated
accounts (hvx_peer.sim_accounts).

    peer = Peer(directory, handlers=services.handlers())

Unknown instruments are left out of list replies; a single-instrument request
for an unknown one, an unknown factor, strategy or personal factor is answered
with a failure Status carrying a Chinese text, as the terminal does.
"""

from __future__ import annotations

import datetime as dt

from hvx_peer import dataset as ds
from hvx_peer import fmt_services, reports, sim_accounts, tasks
from hvx_peer.peer import Fail, Frame
from hvx_peer.schema import message

FREQ_TICK, FREQ_MIN, FREQ_DAY, FREQ_WEEK, FREQ_MONTH = 1, 2, 3, 4, 5
PERIOD_SECOND, PERIOD_MIN, PERIOD_DAY, PERIOD_WEEK, PERIOD_MONTH, PERIOD_TICK, PERIOD_YEAR = range(1, 8)


def _req(frame: Frame, name: str):
    return frame.decode(message(name))


def _key(mc) -> tuple[int, str]:
    return (mc.market, mc.code)


def _unknown(key) -> Fail:
    return Fail(1, f"未找到合约：{ds.MARKET_TEXT.get(key[0], key[0])}.{key[1]}")


def _date_or_none(v: int) -> dt.date | None:
    return ds.from_yyyymmdd(v) if v else None


# ---- market data -----------------------------------------------------------------

def _tick_message(t: ds.Tick):
    return message("TickData")(
        datetime=t.datetime, prev_close=t.prev_close, num_trades=t.num_trades, volume=t.volume,
        total_turnover=t.total_turnover, trading_phase_code="T", last=t.last, open=t.open, high=t.high,
        low=t.low, close=t.close, open_interest=t.open_interest, prev_settlement=t.prev_settlement,
        limit_up=t.limit_up, limit_down=t.limit_down, ask=t.ask, bid=t.bid, ask_vol=t.ask_vol,
        bid_vol=t.bid_vol, settlement=t.settlement)


def get_tick_data(frame: Frame):
    req = _req(frame, "GetTickDataRequest")
    key = _key(req.instrument)
    if key not in ds.BY_KEY:
        return _unknown(key)
    if req.date:
        day, after = ds.from_yyyymmdd(req.date), None
    else:
        moment = dt.datetime.fromtimestamp(req.datetime / 1000, ds.BEIJING)
        day, after = moment.date(), req.datetime
    ticks = [t for t in ds.ticks(key, day) if after is None or t.datetime >= after]
    return message("TickDataList")(ticks=[_tick_message(t) for t in ticks])


def get_cur_rt_tick_data(frame: Frame):
    key = _key(message("MarketCode").FromString(frame.body))
    if key not in ds.BY_KEY:
        return _unknown(key)
    return _tick_message(ds.ticks(key, ds.trading_days()[-1])[-1])


def _group(bars: list, key_of) -> list[list]:
    groups: list[list] = []
    for b in bars:
        if groups and key_of(groups[-1][0]) == key_of(b):
            groups[-1].append(b)
        else:
            groups.append([b])
    return groups


def _merge(group: list, datetime: int) -> ds.MinuteBar:
    return ds.MinuteBar(datetime, group[0].open, max(b.high for b in group), min(b.low for b in group),
                        group[-1].close, sum(b.volume for b in group), round(sum(b.turnover for b in group), 2),
                        group[-1].open_interest)


def bars_of(key, frequency: int, fre_num: int, begin: dt.date | None, end: dt.date | None) -> list[ds.MinuteBar]:
    """Bars of an instrument: minute bars, or day bars (grouped by week or month),
    each fre_num of them merged into one."""
    days = [d for d in ds.days_between(begin, end) if ds.is_listed(ds.BY_KEY[key], d)]
    n = max(fre_num, 1)
    if frequency == FREQ_MIN:
        out = []
        for d in days:
            day = list(ds.minute_bars(key, d))
            out.extend(_merge(day[i:i + n], day[min(i + n, len(day)) - 1].datetime) for i in range(0, len(day), n))
        return out
    daily = [ds.MinuteBar(ds.epoch_ms(b.day, dt.time(15, 0)), b.open, b.high, b.low, b.close, b.volume, b.turnover,
                          b.open_interest) for b in ds.day_bars(key) if b.day in days]
    if frequency == FREQ_WEEK:
        daily = [_merge(g, g[-1].datetime) for g in _group(
            daily, lambda b: dt.datetime.fromtimestamp(b.datetime / 1000, ds.BEIJING).isocalendar()[:2])]
    elif frequency == FREQ_MONTH:
        daily = [_merge(g, g[-1].datetime) for g in _group(
            daily, lambda b: dt.datetime.fromtimestamp(b.datetime / 1000, ds.BEIJING).strftime("%Y%m"))]
    return [_merge(daily[i:i + n], daily[min(i + n, len(daily)) - 1].datetime) for i in range(0, len(daily), n)]


def get_kdata(frame: Frame):
    req = _req(frame, "KdataRequest")
    if req.frequency not in (FREQ_MIN, FREQ_DAY, FREQ_WEEK, FREQ_MONTH):
        return Fail(1, f"不支持的周期：{req.frequency}")
    begin, end = ds.parse_date_text(req.begin_date), ds.parse_date_text(req.end_date)
    out = message("KdataList")()
    for mc in req.instruments:
        item = out.instruments.add(market=mc.market, code=mc.code)
        if _key(mc) not in ds.BY_KEY:
            continue
        for b in bars_of(_key(mc), req.frequency, req.fre_num, begin, end):
            item.bars.add(datetime=b.datetime, open=b.open, high=b.high, low=b.low, close=b.close,
                          volume=b.volume, total_turnover=b.turnover, open_interest=b.open_interest)
    return out


def get_history_instrument(frame: Frame):
    req = _req(frame, "KdataRequest")
    begin, end = ds.parse_date_text(req.begin_date), ds.parse_date_text(req.end_date)
    out = message("HistoryInstrumentList")()
    for mc in req.instruments:
        item = out.items.add(market=mc.market, code=mc.code)
        inst = ds.BY_KEY.get(_key(mc))
        if inst is None:
            continue
        for b in ds.day_bars(inst.key):
            if (begin and b.day < begin) or (end and b.day > end) or not ds.is_listed(inst, b.day):
                continue
            item.history_data.add(
                datetime=ds.epoch_ms(b.day, dt.time(15, 0)), settlement=b.settlement, open_interest=b.open_interest,
                prev_close=b.prev_close, prev_settlement=b.prev_close if inst.kind == "future" else 0.0,
                is_suspended=False, is_st=False, is_delisted=inst.de_listed != 0 and ds.yyyymmdd(b.day) > inst.de_listed,
                up_limit_price=ds.rounded(inst, b.prev_close * (1 + inst.limit)),
                down_limit_price=ds.rounded(inst, b.prev_close * (1 - inst.limit)))
    return out


def get_trading_days(frame: Frame):
    req = _req(frame, "TradingDaysRequest")
    if req.market not in ds.MARKET_TEXT:
        return Fail(1, f"不支持市场：{req.market}")
    days = ds.days_between(_date_or_none(req.begin_date), _date_or_none(req.end_date))
    return message("TradingDays")(days=[ds.yyyymmdd(d) for d in days])


def get_trading_time(frame: Frame):
    """The closing moment of every bar in the range; num counts the bars of
    its trading day (minute periods) or the trading days in the bar."""
    req = _req(frame, "TradingTimeRequest")
    begin, end = _date_or_none(req.begin_date), _date_or_none(req.end_date)
    n = max(req.fre_num, 1)
    out = message("TradingTimeList")()
    keys = [_key(mc) for mc in req.instruments if _key(mc) in ds.BY_KEY] or [(ds.SZSE, "000001")]
    inst = ds.BY_KEY[keys[0]]
    days = ds.days_between(begin, end)
    if req.period in (PERIOD_MIN, PERIOD_SECOND, PERIOD_TICK):
        step = {PERIOD_MIN: 60, PERIOD_SECOND: 1, PERIOD_TICK: ds.TICK_SECONDS}[req.period] * n
        for d in days:
            for i, t in enumerate(ds.session_moments(inst, d, step), 1):
                out.times.add(datetime=t, num=i)
        return out
    group = {PERIOD_DAY: lambda d: d, PERIOD_WEEK: lambda d: d.isocalendar()[:2],
             PERIOD_MONTH: lambda d: (d.year, d.month), PERIOD_YEAR: lambda d: d.year}[req.period]
    grouped = _group(days, group)
    for i in range(0, len(grouped), n):
        chunk = [d for g in grouped[i:i + n] for d in g]
        out.times.add(datetime=ds.epoch_ms(chunk[-1], dt.time(15, 0)), num=len(chunk))
    return out


def real_trade_subscribe(frame: Frame, store: ds.Store):
    req = _req(frame, "RealTradeSubscribeRequest")
    store.subscriptions.append((req.task_id, [_key(mc) for mc in req.instruments], req.data_type))
    return None


# ---- instrument reference -----------------------------------------------------------

def _known(frame: Frame, kind: str | None = None) -> list[ds.Instrument]:
    req = _req(frame, "InstrumentsRequest")
    found = [ds.BY_KEY.get(_key(mc)) for mc in req.instruments]
    return [i for i in found if i is not None and (kind is None or i.kind == kind)]


def get_stock_info(frame: Frame):
    out = message("StockInfoList")()
    for i in _known(frame):
        if i.kind == "future":
            continue
        out.items.add(market=i.market, code=i.code, abbrev_name=i.abbrev, name=i.name,
                      type="CS" if i.kind == "stock" else "INDX", round_lot=i.round_lot,
                      listed_date=i.listed, de_listed_date=i.de_listed)
    return out


def get_future_info(frame: Frame):
    out = message("FutureInfoList")()
    for i in _known(frame, "future"):
        item = out.items.add(market=i.market, code=i.code, name=i.name, type="Future",
                             margin_rate=i.margin_rate, round_lot=i.round_lot, listed_date=i.listed,
                             multiplier=i.multiplier, de_listed_date=i.de_listed, settlement="现金交割"
                             if i.product == "IF" else "实物交割", product="Index" if i.product == "IF" else
                             "Commodity", min_move=i.min_move, commission=i.commission,
                             commission_unit="按金额" if i.commission < 0.01 else "按手数")
        if i.product == "IF":
            item.underlying_target = "SSE.000300"
    return out


def get_target_info(frame: Frame):
    out = message("TargetInfoList")()
    for i in _known(frame):
        future = i.kind == "future"
        out.items.add(market=i.market, code=i.code, name=i.name, target_type=2 if future else 1,
                      multiple=i.multiplier, min_move=i.min_move, trading_fee_open=i.commission,
                      trading_fee_close=i.commission, trading_fee_close_today=i.commission * (3 if future else 1),
                      trading_fee_unit="按金额" if i.commission < 0.01 else "按手数",
                      long_margin=i.margin_rate, short_margin=i.margin_rate, listed_date=i.listed,
                      last_trading_date=i.de_listed, de_listed_date=i.de_listed,
                      delivery_date=i.de_listed + 3 if future else 0, cm_unit=i.round_lot)
    return out


def get_margin_and_commission(frame: Frame):
    out = message("MarginAndCommissionList")()
    for i in _known(frame):
        item = out.items.add()
        item.market_code.market, item.market_code.code = i.market, i.code
        m = item.margin_rate
        m.market = i.market
        m.long_ratio_by_money = m.short_ratio_by_money = i.margin_rate
        c = item.commission_rate
        c.market = i.market
        if i.commission < 0.01:
            c.open_ratio_by_money = c.close_ratio_by_money = i.commission
            c.close_today_ratio_by_money = i.commission * 3
        else:
            c.open_ratio_by_volume = c.close_ratio_by_volume = c.close_today_ratio_by_volume = i.commission
    return out


def get_code_list(frame: Frame):
    req = _req(frame, "CodeListRequest")
    index = None
    for key in ds.INDEX_MEMBERS:
        inst = ds.BY_KEY[key]
        if req.block in (inst.order_book_id, inst.name, f"{inst.code}.{'SH' if key[0] == ds.SSE else 'SZ'}"):
            index = inst
    if index is None:
        return Fail(1, f"未找到板块：{req.block}")
    out = message("IndexCodeInfoList")()
    for key, weight in ds.INDEX_MEMBERS[index.key]:
        member = ds.BY_KEY[key]
        out.items.add(market=member.market, code=member.code, name=member.name, block_name=index.name,
                      weight=weight, date=req.date)
    return out


def get_main_contract(frame: Frame):
    req = _req(frame, "MainContractRequest")
    variety = (req.instrument.market, req.instrument.code.rstrip("0123456789"))
    if variety not in ds.MAIN_CONTRACTS:
        return Fail(1, f"未找到品种：{ds.MARKET_TEXT.get(variety[0], variety[0])}.{variety[1]}")
    out = message("MainContractList")()
    for d in ds.days_between(_date_or_none(req.begin_date), _date_or_none(req.end_date)):
        code = ds.main_contract_on(variety, d)
        inst = ds.BY_KEY[(variety[0], code)]
        out.items.add(market=variety[0], text_2=variety[1], code=code, text_4=inst.name, date=ds.yyyymmdd(d))
    return out


def get_future_real_code_by_main_contract(frame: Frame):
    mc = message("MarketCode").FromString(frame.body)
    variety = (mc.market, mc.code.rstrip("0123456789").removesuffix("888"))
    code = ds.main_contract_on(variety, ds.trading_days()[-1])
    if code is None:
        return Fail(1, f"未找到主力合约：{ds.MARKET_TEXT.get(mc.market, mc.market)}.{mc.code}")
    return message("MarketCode")(market=mc.market, code=code)


def get_future_contracts(frame: Frame):
    req = _req(frame, "FutureContractsRequest")
    day = ds.from_yyyymmdd(req.date)
    wanted = {v.strip() for v in req.varieties.split(",") if v.strip()}
    out = message("CodeInfoList")()
    for i in ds.INSTRUMENTS:
        if i.kind != "future" or (req.market and i.market != req.market) or not ds.is_listed(i, day):
            continue
        if wanted and i.product not in wanted:
            continue
        item = out.items.add(market=i.market, code=i.code, name=i.name, short_en=i.code.upper(),
                             listed_date=i.listed, de_listed_date=i.de_listed,
                             trading_hours=[900, 1015, 1030, 1130, 1330, 1500],
                             contract_multiple=i.multiplier, min_tick=i.min_move)
        item.trading_code = i.code
    return out


# ---- factors, strategies and personal factors ----------------------------------------

def get_factor(frame: Frame):
    req = _req(frame, "FactorRequest")
    if req.factor_name not in ds.FACTORS:
        return Fail(1, f"因子不存在：{req.factor_name}")
    days = ds.days_between(_date_or_none(req.begin_date), _date_or_none(req.end_date))
    out = message("FactorData")(dates=[ds.yyyymmdd(d) for d in days])
    for mc in req.instruments:
        known = _key(mc) in ds.BY_KEY
        out.values.add(values=[ds.factor_value(req.factor_name, _key(mc), d) if known else float("nan")
                               for d in days])
    return out


def get_local_factor(frame: Frame, store: ds.Store):
    """A personal factor's saved values: the dates that hold any value in the
    range, one row per instrument, NaN where nothing was saved."""
    req = _req(frame, "FactorRequest")
    factor_id = ds.PERSON_FACTORS.get(req.factor_name)
    if factor_id is None:
        return Fail(1, f"因子不存在：{req.factor_name}")
    saved = store.local_values.get(factor_id, {})
    dates = sorted({d for values in saved.values() for d in values
                    if (not req.begin_date or d >= req.begin_date) and (not req.end_date or d <= req.end_date)})
    out = message("FactorData")(dates=dates)
    for mc in req.instruments:
        # Saved values name their market by its domestic code, which agrees with the exchange code.
        values = saved.get(_key(mc), {})
        out.values.add(values=[values.get(d, float("nan")) for d in dates])
    return out


def strategy_by_name(frame: Frame):
    name = _req(frame, "GetLocalByNameRequest").name
    if name not in ds.STRATEGIES:
        return Fail(1, f"策略不存在：{name}")
    return message("LocalStrategy")(id=ds.STRATEGIES[name], text_2=name)


def person_factor_by_name(frame: Frame):
    name = _req(frame, "GetLocalByNameRequest").name
    if name not in ds.PERSON_FACTORS:
        return Fail(1, f"因子不存在：{name}")
    return message("LocalFactor")(id=ds.PERSON_FACTORS[name], text_2=name)


def save_local_value(frame: Frame, store: ds.Store):
    req = _req(frame, "SaveLocalValueRequest")
    if req.factor_id not in ds.PERSON_FACTORS.values():
        return Fail(1, f"因子不存在：{req.factor_id}")
    saved = store.local_values.setdefault(req.factor_id, {})
    for v in req.local_values:
        saved.setdefault((v.market, v.code), {})[v.date] = v.value
    return None


def handlers(store: ds.Store | None = None, task_store: tasks.TaskStore | None = None,
             report_store: reports.ReportStore | None = None,
             sim: sim_accounts.SimAccounts | None = None) -> dict:
    """{(service, method): handler} serving the data set; store keeps what
    calls save, task_store the tasks, report_store how they run and sim the
    simulated accounts (fresh
    ones when not given)."""
    store = store if store is not None else ds.Store()
    df = {
        "GetTickData": get_tick_data,
        "GetCurRtTickData": get_cur_rt_tick_data,
        "GetKdata": get_kdata,
        "GetHistoryInstrument": get_history_instrument,
        "GetTradingDays": get_trading_days,
        "GetTradingTime": get_trading_time,
        "RealTradeSubscribe": lambda f: real_trade_subscribe(f, store),
        "GetStockInfo": get_stock_info,
        "GetFutureInfo": get_future_info,
        "GetTargetInfo": get_target_info,
        "GetMarginAndCommission": get_margin_and_commission,
        "GetCodeList": get_code_list,
        "GetMainContract": get_main_contract,
        "GetFutureRealCodeByMainContract": get_future_real_code_by_main_contract,
        "GetFutureContracts": get_future_contracts,
        "GetFactor": get_factor,
        "GetLocalFactor": lambda f: get_local_factor(f, store),
    }
    table = {("DataFetcher", m): h for m, h in df.items()}
    table[("StrategyService", "GetLocalByName")] = strategy_by_name
    table[("PersonFactorService", "GetLocalByName")] = person_factor_by_name
    table[("PersonFactorService", "SaveLocalValue")] = lambda f: save_local_value(f, store)
    task_store = task_store if task_store is not None else tasks.TaskStore()
    table.update(tasks.handlers(task_store))
    table.update(reports.handlers(task_store, report_store))
    table.update(sim_accounts.handlers(sim if sim is not None else sim_accounts.SimAccounts()))
    table.update(fmt_services.handlers())
    return table
