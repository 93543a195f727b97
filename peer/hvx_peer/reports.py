"""Performance reports as the peer serves them: a task runs through its
states (queued, running, then done or failed) as it is polled, and a finished
task has an order report or a factor report built from the data set.

    reports = ReportStore()
    peer = Peer(directory, handlers=services.handlers(task_store=tasks, report_store=reports))

distinct(name) makes a message with a different value in every field, at
every depth, for round trips where a field read into the wrong place shows.
"""

from __future__ import annotations

import datetime as dt
import itertools
import math
from dataclasses import dataclass, field

from google.protobuf.descriptor import FieldDescriptor

from hvx_peer import dataset as ds
from hvx_peer.peer import Fail, Frame
from hvx_peer.schema import message

# Fields whose values are codes of a few values: what distinct() puts there.
_CODES = {
    ("HoldInfo", "market"): (3, 8, 1, 5),          # shfe, gfex, szse, czce
    ("MarketCode", "market"): (2,),                # sse
    ("FactorReportParams", "holding_adjust_fre"): (3,),
    ("FactorReportParams", "factor_direct"): (2,),
    ("FactorReportParams", "portfolio_way"): (1,),
}


def distinct(name: str, counter=None):
    """A message of that name with every field set, each to its own value:
    int32 n, int64 n + 2**40, uint32 2**32 - n, double n + 0.25, texts
    "<field>#n"; repeated fields two elements each."""
    counter = counter if counter is not None else itertools.count(1)
    msg = message(name)()
    for fd in msg.DESCRIPTOR.fields:
        for _ in range(2 if fd.is_repeated else 1):
            if fd.type == FieldDescriptor.TYPE_MESSAGE:
                sub = distinct(fd.message_type.name, counter)
                if fd.is_repeated:
                    getattr(msg, fd.name).add().CopyFrom(sub)
                else:
                    getattr(msg, fd.name).CopyFrom(sub)
                continue
            value = _value(name, fd, next(counter))
            if fd.is_repeated:
                getattr(msg, fd.name).append(value)
            else:
                setattr(msg, fd.name, value)
    return msg


def _value(owner: str, fd, n: int):
    codes = _CODES.get((owner, fd.name))
    if codes:
        return codes[n % len(codes)]
    t = fd.type
    if t == FieldDescriptor.TYPE_INT32:
        return n
    if t == FieldDescriptor.TYPE_INT64:
        return n + 2**40
    if t == FieldDescriptor.TYPE_UINT32:
        return 2**32 - n
    if t == FieldDescriptor.TYPE_DOUBLE:
        return n + 0.25
    if t == FieldDescriptor.TYPE_BOOL:
        return True
    if t == FieldDescriptor.TYPE_STRING:
        return f"{fd.name}#{n}"
    raise TypeError(f"{owner}.{fd.name}: no distinct value for type {t}")


# ---- task states and the report calls ------------------------------------------------

# TaskStatus.status: no report, queued, running, (3 unused), done, failed.
NO_REPORT, QUEUED, RUNNING, DONE, FAILED = 0, 1, 2, 4, 5
REPORT_ORDER, REPORT_FACTOR = 1, 2
# A task answers queued, then running, then its outcome.
STATES_BEFORE_DONE = (QUEUED, RUNNING)

STRATEGY_CURVE, BENCHMARK_CURVE = "策略净值", "基准净值"
NO_TRADES_TEXT = "分析失败：没有成交记录"
NO_VALUES_TEXT = "分析失败：没有因子值"


@dataclass
class ReportStore:
    """What the peer keeps of reports, beside the task store: how often each
    task was polled, and, set by tests, a script of TaskStatus replies per
    task id (answered in turn, the last one repeated) and a report to serve
    for a task id in place of one built from the data set."""
    polls: dict[int, int] = field(default_factory=dict)
    scripts: dict[int, list] = field(default_factory=dict)
    reports: dict[int, object] = field(default_factory=dict)


def state(task, store: ReportStore):
    """The TaskStatus of a task: no report before an analysis was handed in;
    then queued and running for one poll each, then done or failed."""
    if not task.order_analyses and not task.factor_analyses:
        return message("TaskStatus")(status=NO_REPORT)
    polls = store.polls.get(task.id, 0)
    if polls < len(STATES_BEFORE_DONE):
        return message("TaskStatus")(status=STATES_BEFORE_DONE[polls])
    failure = _failure(task)
    if failure:
        return message("TaskStatus")(status=FAILED, message=failure)
    return message("TaskStatus")(status=DONE, report_type=REPORT_ORDER if task.order_analyses else REPORT_FACTOR)


def polled(task, store: ReportStore):
    """The state a poll answers; the task then moves on."""
    answer = state(task, store)
    if answer.status != NO_REPORT:
        store.polls[task.id] = store.polls.get(task.id, 0) + 1
    return answer


def scripted_status(task_id: int, store: ReportStore):
    script = store.scripts[task_id]
    n = store.polls.get(task_id, 0)
    store.polls[task_id] = n + 1
    return script[min(n, len(script) - 1)]


def _failure(task) -> str:
    if task.order_analyses and not task.order_analyses[-1].trades:
        return NO_TRADES_TEXT
    if task.factor_analyses and not task.factor_analyses[-1].factor_values:
        return NO_VALUES_TEXT
    return ""


# ---- the order report ------------------------------------------------------------------

def _day_of(text: str) -> dt.date | None:
    """The day a "yyyy-MM-dd..." text starts with; None for any other text."""
    try:
        return ds.parse_date_text(text[:10]) if text else None
    except ValueError:
        return None


def _close(key, day: dt.date) -> float | None:
    last = None
    for b in ds.day_bars(key):
        if b.day > day:
            break
        last = b.close
    return last


def _drawdown(values: list[float]) -> float:
    peak, worst = -math.inf, 0.0
    for v in values:
        peak = max(peak, v)
        worst = max(worst, (peak - v) / peak if peak > 0 else 0.0)
    return worst


def order_report(task, analysis) -> object:
    """The report of an order analysis: the account's trades replayed over
    the data set's closing prices."""
    account = analysis.account
    cash0 = account.init_cash or 1_000_000.0
    days = ds.days_between(_day_of(account.begin_date), _day_of(account.end_date)) or list(ds.trading_days())
    trades = sorted(analysis.trades, key=lambda t: t.filled_time or t.create_time)
    positions: dict[tuple[int, str], float] = {}
    cash, curve, applied = cash0, [], 0
    for d in days:
        while applied < len(trades) and (_day_of(trades[applied].filled_time or trades[applied].create_time)
                                         or days[0]) <= d:
            t = trades[applied]
            applied += 1
            key = (t.market, t.code)
            if key not in ds.BY_KEY:
                continue
            vol = t.volume_traded or t.volume
            sign = -1 if t.order_act == 1 else 1
            mult = ds.BY_KEY[key].multiplier
            positions[key] = positions.get(key, 0) + sign * vol
            cash -= sign * vol * (t.filled_price or t.price) * mult
        value = cash + sum(v * (_close(k, d) or 0.0) * ds.BY_KEY[k].multiplier for k, v in positions.items())
        curve.append((d, value))
    values = [v for _, v in curve]
    total = values[-1] if values else cash0
    years = max(len(days), 1) / 244
    ret = total / cash0 - 1
    annual = (1 + ret) ** (1 / years) - 1 if ret > -1 else -1.0
    drawdown = _drawdown(values)
    bench_key = (ds.SSE, "000300")
    bench0 = _close(bench_key, days[0]) or 1.0
    M = message

    def line(name, d, v):
        return M("TrendLine")(name=name, net_value=round(v, 6), date=ds.yyyymmdd(d))

    strategy_curve = M("TrendLineList")(datas=[line(STRATEGY_CURVE, d, v / cash0) for d, v in curve])
    bench_curve = M("TrendLineList")(datas=[line(BENCHMARK_CURVE, d, (_close(bench_key, d) or bench0) / bench0)
                                            for d in days])
    holds = []
    for key, vol in positions.items():
        if vol:
            inst = ds.BY_KEY[key]
            holds.append((inst.kind, M("HoldInfo")(
                market=key[0], code=key[1], name=inst.name, long_short_type="多" if vol > 0 else "空",
                volume=abs(vol), price=_close(key, days[-1]) or 0.0, date=ds.yyyymmdd(days[-1]))))
    trade_infos = []
    for t in trades:
        key = (t.market, t.code)
        inst = ds.BY_KEY.get(key)
        if inst is None:
            continue
        trade_infos.append((inst.kind, M("TradeInfo")(
            order_id=t.atm_order_id, market=ds.MARKET_TEXT[key[0]], code=t.code, name=inst.name,
            long_short_type="空" if t.order_act == 1 else "多", volume=t.volume_traded or t.volume,
            begin_time=_ms(t.create_time), end_time=_ms(t.filled_time or t.create_time),
            buy_price=0.0 if t.order_act == 1 else (t.filled_price or t.price),
            sell_price=(t.filled_price or t.price) if t.order_act == 1 else 0.0)))
    months = {}
    for d, v in curve:
        months.setdefault(d.strftime("%Y-%m"), []).append(v)
    month_rows, chart, prev = [], [], cash0
    for month, vs in months.items():
        profit = vs[-1] - prev
        month_rows.append(M("ReportMonth")(month=month, net_profit=round(profit, 2),
                                           net_profit_percent=round(profit / prev * 100, 4),
                                           gross_profit=round(max(profit, 0.0), 2),
                                           gross_loss=round(min(profit, 0.0), 2),
                                           trade_num=sum(1 for t in trades if (t.filled_time or "")[:7] == month),
                                           win_percent=100.0 if profit > 0 else 0.0))
        chart.append(M("TrendLine")(name=month, net_value=round(profit, 2), date=int(month.replace("-", ""))))
        prev = vs[-1]
    daily = [b / a - 1 for a, b in zip(values, values[1:]) if a]
    mean = sum(daily) / len(daily) if daily else 0.0
    sd = math.sqrt(sum((x - mean) ** 2 for x in daily) / len(daily)) if daily else 0.0
    sharpe = mean / sd * math.sqrt(244) if sd else 0.0
    profit = total - cash0
    return M("OrderPerformanceReport")(
        id=task.id, name=task.name,
        strategy_details=M("ReportStrategyDetails")(strategy_info=M("ReportStrategyInfo")(
            name=task.name, annu_return_rate=round(annual, 6), bm_profit_percent=round(
                ((_close(bench_key, days[-1]) or bench0) / bench0 - 1) * 100, 4),
            sharpe_ratio=round(sharpe, 4), max_draw_back_percent=round(drawdown * 100, 4),
            draw_back_time=days[-1].isoformat())),
        trend=M("ReportTrend")(
            basic_info=M("ReportBasicInfo")(
                acc_profit_percent=round(ret * 100, 4), annu_return_rate=round(annual, 6),
                max_draw_back_percent=round(drawdown * 100, 4), init_cash=cash0, total_property=round(total, 2),
                begin_date=ds.yyyymmdd(days[0]), end_date=ds.yyyymmdd(days[-1])),
            net_curve_list=[strategy_curve, bench_curve]),
        trade=M("ReportTrade")(
            hold_list=M("HoldList")(stock_holding_list=[h for k, h in holds if k != "future"],
                                    future_holding_list=[h for k, h in holds if k == "future"]),
            trade_list=M("TradeList")(stock_trade_list=[t for k, t in trade_infos if k != "future"],
                                      future_trade_list=[t for k, t in trade_infos if k == "future"])),
        trade_ana=M("ReportTradeAna")(
            continue_analysis=M("ReportContinue")(
                max_profit_day=max(range(len(daily)), key=daily.__getitem__, default=0),
                max_loss_day=min(range(len(daily)), key=daily.__getitem__, default=0),
                max_profit_day_vol=round(max(daily, default=0.0), 6),
                max_loss_day_vol=round(min(daily, default=0.0), 6)),
            total_trade_analysis=M("ReportTotalTrade")(
                total_trade_num=len(trades), no_close_trade_num=len(holds))),
        period=M("ReportPeriod")(month_analysis_list=month_rows, month_profit_chart_list=chart),
        strategy_ana=M("ReportStrategyAna")(
            long_equity_list=strategy_curve.datas, equity_loss_list=[M("TrendLineList")(datas=[
                line("回撤", d, v / max(values[:i + 1]) - 1) for i, (d, v) in enumerate(curve)])],
            summary=M("ReportSummary")(init_cash=cash0, net_profit=round(profit, 2),
                                       gross_profit=round(max(profit, 0.0), 2), gross_loss=round(min(profit, 0.0), 2),
                                       annu_return_rate=round(annual, 6), max_draw_back_percent=round(drawdown * 100, 4),
                                       trading_days=len(days), total_object_num=len(positions)),
            ratio=M("ReportRatio")(sharpe_ratio=round(sharpe, 4),
                                   calmar_ratio=round(annual / drawdown, 4) if drawdown else 0.0),
            time=M("ReportTime")(trading_days=len(days), max_draw_down_time=days[-1].isoformat())),
        score=M("ReportScore")(net_profit_ability_score=round(50 + 50 * math.tanh(ret * 5), 2),
                               risk_control_ability_score=round(100 * (1 - drawdown), 2),
                               strategy_score=round(50 + 10 * math.tanh(sharpe), 2)),
        analysist_time=dt.datetime.now(ds.BEIJING).strftime("%Y-%m-%d %H:%M:%S"))


def _ms(text: str) -> int:
    try:
        moment = dt.datetime.strptime(text, "%Y-%m-%d %H:%M:%S").replace(tzinfo=ds.BEIJING)
    except ValueError:
        return 0
    return int(moment.timestamp() * 1000)


# ---- the factor report -----------------------------------------------------------------

def factor_report(task, analysis) -> object:
    """The report of a factor analysis: the values handed in ranked against
    the next day's returns of the data set."""
    M = message
    p = analysis.params
    dates = list(analysis.date_list)
    keys = [(v.market_code.market, v.market_code.code) for v in analysis.factor_values]
    values = [list(v.values) for v in analysis.factor_values]
    name = next((n for n, i in ds.PERSON_FACTORS.items() if i == task.owner_id), task.name)

    def ret(key, date):
        if key not in ds.BY_KEY:
            return 0.0
        bars = ds.day_bars(key)
        for a, b in zip(bars, bars[1:]):
            if ds.yyyymmdd(a.day) >= date:
                return b.close / a.close - 1
        return 0.0

    ics, by_date = [], []
    for i, date in enumerate(dates):
        pairs = [(vs[i], ret(k, date)) for k, vs in zip(keys, values) if i < len(vs)]
        ics.append(round(_rank_corr(pairs), 6))
        ordered = sorted(v for v, _ in pairs)
        by_date.append(M("FactorValueList")(day=date, value_list=[
            M("FactorRangeValue")(range_list=[ordered[0], ordered[-1]] if ordered else [],
                                  value=round(sum(ordered) / len(ordered), 6) if ordered else 0.0)]))
    teams = min(max(p.team_num, 1), 20)  # groups of instruments
    return M("FactorPerformanceReport")(
        factor_id=task.owner_id,
        param=M("FactorReportParams")(
            block=p.text_1, factor_name=name, benchmark=p.benchmark, team_num=p.team_num,
            begin_date=p.begin_date, end_date=p.end_date, holding_adjust_fre=p.holding_adjust_fre,
            factor_direct=p.factor_direct, attenuation_cycle=p.attenuation_cycle,
            portfolio_way=p.portfolio_way, industry_class=p.industry_class, signal_list=list(p.signal_list)),
        combin_perm=M("FactorCombinPerformance")(ic=round(sum(ics) / len(ics), 6) if ics else 0.0,
                                                 ir=round(_ir(ics), 6)),
        factor_perm=M("FactorFactorPerformance")(ic=round(sum(ics) / len(ics), 6) if ics else 0.0,
                                                 ir=round(_ir(ics), 6)),
        time_line=dates,
        rank_ic=ics,
        team_yield=[M("GroupedTeamYield")(yields=[round(ic * (g + 1) / teams, 6) for ic in ics])
                    for g in range(teams)],
        values_by_date=by_date,
        ic_recession=[M("FactorICRecession")(period=f"{n}日", value=round(ics[min(n, len(ics)) - 1], 6))
                      for n in (1, 5, 10) if ics],
        real_trading_day=dates)


def _rank(xs):
    order = sorted(range(len(xs)), key=xs.__getitem__)
    ranks = [0.0] * len(xs)
    for r, i in enumerate(order):
        ranks[i] = float(r)
    return ranks


def _rank_corr(pairs) -> float:
    if len(pairs) < 2:
        return 0.0
    a, b = _rank([x for x, _ in pairs]), _rank([y for _, y in pairs])
    ma, mb = sum(a) / len(a), sum(b) / len(b)
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    sa = math.sqrt(sum((x - ma) ** 2 for x in a))
    sb = math.sqrt(sum((y - mb) ** 2 for y in b))
    return cov / (sa * sb) if sa and sb else 0.0


def _ir(ics) -> float:
    if len(ics) < 2:
        return 0.0
    m = sum(ics) / len(ics)
    sd = math.sqrt(sum((x - m) ** 2 for x in ics) / len(ics))
    return m / sd if sd else 0.0


# ---- handlers -----------------------------------------------------------------------------

def handlers(task_store, store: ReportStore | None = None) -> dict:
    """{(service, method): handler} of the report methods of TaskService,
    QueryTaskStatus included, over the tasks of task_store."""
    store = store if store is not None else ReportStore()

    def query_task_status(frame: Frame):
        req = frame.decode(message("QueryTaskStatusRequest"))
        if req.task_id in store.scripts:
            return scripted_status(req.task_id, store)
        task = task_store.tasks.get(req.task_id)
        if task is None:
            return Fail(1, f"任务不存在：{req.task_id}")
        return polled(task, store)

    def report(kind):
        def serve(frame: Frame):
            req = frame.decode(message("PerformanceReportRequest"))
            if req.task_id in store.reports:
                return store.reports[req.task_id]
            task = task_store.tasks.get(req.task_id)
            if task is None:
                return Fail(1, f"任务不存在：{req.task_id}")
            analyses = task.order_analyses if kind == REPORT_ORDER else task.factor_analyses
            if not analyses or state(task, store).status != DONE:
                return Fail(1, f"绩效不存在：{req.task_id}")
            return (order_report if kind == REPORT_ORDER else factor_report)(task, analyses[-1])
        return serve

    def names(kind):
        def serve(frame: Frame):
            req = frame.decode(message("NamesWithStatusRequest"))
            records = []
            for task in task_store.tasks.values():
                analyses = task.order_analyses if kind == REPORT_ORDER else task.factor_analyses
                if analyses and state(task, store).status == req.status:
                    records.append(message("TaskRecord")(name=task.name, id=task.id))
            return message("TaskRecordList")(records=records)
        return serve

    return {
        ("TaskService", "QueryTaskStatus"): query_task_status,
        ("TaskService", "GetOrderPerformanceReport"): report(REPORT_ORDER),
        ("TaskService", "GetFactorPerformanceReport"): report(REPORT_FACTOR),
        ("TaskService", "GetOrderAnalysingPerformanceNamesWithStatus"): names(REPORT_ORDER),
        ("TaskService", "GetFactorAnalysingPerformanceNamesWithStatus"): names(REPORT_FACTOR),
    }
