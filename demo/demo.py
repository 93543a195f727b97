"""Starts the bundled terminal peer with its generated market and runs a client
that fetches ticks, bars, trading days, instrument records, a factor series and
financial statements through halvex_core, creates a back-test task, logs to it,
hands in an order analysis and fetches its performance report, does the same
for a factor analysis, places an order on a simulated account, sees it filled
and reads the position and equity it made (also as pushed changes), subscribes
to pushed bars and drains them, then prints a short summary of what came back and of what the peer kept."""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "peer"))

from hvx_peer import Peer, services, sim_accounts, tasks, topics  # noqa: E402

CLIENT = r"""
import datetime as dt
import halvex_core as h

def when(ms):
    return dt.datetime.fromtimestamp(ms / 1000, dt.timezone(dt.timedelta(hours=8))).strftime("%Y-%m-%d %H:%M:%S")

days = h.get_trading_days("szse", "2024-01-01", "2024-06-30")
print(f"trading days  {len(days)} from {days[0]} to {days[-1]}")

stocks = h.get_stock_info(["SZSE.000001", "SSE.600000", "SZSE.300750"])
for s in stocks:
    print(f"stock         {s.market}.{s.code} {s.name} listed {s.listed_date}, lot {s.round_lot:g}")
futures = h.get_future_info(["SHFE.rb2405", "CFFEX.IF2406"])
for f in futures:
    print(f"future        {f.market}.{f.code} {f.name} x{f.multiplier:g}, margin {f.margin_rate:.0%}, "
          f"underlying {f.underlying_target}")
members = h.get_code_list("SSE.000300", "2024-03-01")
print("index members " + ", ".join(f"{m.code} {m.name} {m.weight:.2f}%" for m in members))

ticks = h.get_tick("SZSE.000001", "2024-03-01", 0, 0)
first, last = ticks[0], ticks[-1]
print(f"ticks         {len(ticks)} for SZSE.000001 on 2024-03-01, {when(first.datetime)} .. {when(last.datetime)}, "
      f"last {last.last:.2f}, volume {last.volume:,.0f}, bid/ask {last.bid[0]:.2f}/{last.ask[0]:.2f}")

daily = h.get_kdata(["SZSE.000001", "SHFE.rb2405"], "day", 1, "2024-01-01", "2024-06-30", 0, False, False)
for name, bars in zip(["SZSE.000001", "SHFE.rb2405"], daily):
    closes = [b.close for b in bars]
    if name == "SZSE.000001":
        closes_000001 = closes
    print(f"day bars      {name}: {len(bars)} bars, close {closes[0]:g} -> {closes[-1]:g}, "
          f"high {max(b.high for b in bars):g}, low {min(b.low for b in bars):g}")
[minutes] = h.get_kdata(["SSE.600000"], "min", 5, "2024-03-01", "2024-03-01", 0, False, False)
print(f"5-min bars    SSE.600000 on 2024-03-01: {len(minutes)}, first {when(minutes[0].datetime)} "
      f"open {minutes[0].open:g}")

main = h.get_main_contract("SHFE.rb", "2024-03-28", "2024-04-02")
print("main contract " + ", ".join(f"{m.date}:{m.order_book_id}" for m in main))

factor = h.get_factor("pe_ttm", ["SZSE.000001", "SSE.600000"], "2024-03-01", "2024-03-08")
print(f"factor pe_ttm {len(factor.dates)} dates x {len(factor.values)} instruments; "
      f"SZSE.000001 {['%.3f' % v for v in factor.values[0]]}")

alpha = h.get_factor_id("my_alpha")
value = h.PyFactorValue()
code = h.PyMarketCode()
code.market, code.code = "szse", "000001"
value.market_code = code
value.values = [0.5, 0.25]
h.save_custom_value(alpha, [20240301, 20240304], [value])
mine = h.get_local_factor("my_alpha", ["SZSE.000001"], "2024-03-01", "2024-03-31")
print(f"my_alpha      id {alpha}, saved and read back {dict(zip(mine.dates, mine.values[0]))}")
strategy = h.get_strategy_id("双均线")
print("strategy      双均线 has id", strategy)

task = h.create_strategy_task(strategy, "双均线回测", 3, 1, 20240102, 20240628)
h.set_task_id(task)
h.output_log(task, "回测开始：SZSE.000001，日线")
account = h.PyAccountInfo()
account.name, account.init_cash, account.valid_cash = "回测账户", 1_000_000.0, 1_000_000.0
account.begin_date, account.end_date, account.benchmark = "2024-01-02", "2024-06-28", "SSE.000300"
account.frequency, account.fre_num, account.cost_fee_stock = 3, 1, 0.0003
buy = h.PyOrder()
buy.atm_order_id, buy.market, buy.code, buy.order_act = 1, "szse", "000001", 0
buy.price, buy.volume, buy.create_time = closes_000001[0], 1000, "2024-01-02 15:00:00"
sell = h.PyOrder()
sell.atm_order_id, sell.market, sell.code, sell.order_act = 2, "szse", "000001", 1
sell.price, sell.volume, sell.create_time = closes_000001[-1], 1000, "2024-06-28 15:00:00"
flow = h.PyTradeCashFlow()
flow.order_id, flow.cash_time, flow.cash_direction, flow.amount = 1, 1704178800000, 2, -closes_000001[0] * 1000
h.analysis_order(task, account, [buy, sell], [buy, sell], [], [flow])
h.output_log(task, "回测结束，订单已提交分析")
print(f"task          {task}: created, announced, two log lines, an order analysis of 2 orders handed in")

report = h.get_performance(task)  # polls the task through queued and running
basic = report.trend.basic_info
print(f"order report  {report.name}: return {basic.acc_profit_percent:.2f}%, max drawdown "
      f"{basic.max_draw_back_percent:.2f}%, {len(report.trend.net_curve_list[0].datas)} curve points, "
      f"sharpe {report.strategy_ana.ratio.sharpe_ratio:.2f}, {len(report.period.month_analysis_list)} months")

factor_task = h.create_factor_task(alpha, "my_alpha 分析")
params = h.PyFactorTaskParams()
params.team_num, params.holding_adjust_fre, params.factor_direct, params.portfolio_way = 3, 1, 1, 1
params.begin_date, params.end_date = 20240301, 20240304
values = []
for market, code, vs in (("szse", "000001", [0.5, 0.25]), ("sse", "600000", [0.1, 0.4]),
                         ("szse", "300750", [-0.2, 0.3])):
    v, mc = h.PyFactorValue(), h.PyMarketCode()
    mc.market, mc.code = market, code
    v.market_code, v.values = mc, vs
    values.append(v)
h.analysis_factor(factor_task, params, [20240301, 20240304], values)
perf = h.get_performance(factor_task)
print(f"factor report factor {perf.factor_id} ({perf.param.factor_name}): rank IC "
      f"{['%.3f' % ic for ic in perf.rank_ic]}, {len(perf.team_yield)} groups, IC {perf.factor_perm.ic:.3f}")
print("stored        strategy reports", [(e.id, e.name) for e in h.get_tab_strategy_id()],
      "factor reports", [(e.id, e.name) for e in h.get_tab_factor_id()])

sheets = h.bs_pit(["SSE.600000", "SZSE.300750"], "2023q1", "2024q1", "2024-04-30")
b = sheets[-1]
print(f"balance sheet {len(sheets)} rows; {b.market}.{b.code} {b.quarter} published {b.info_date}: "
      f"assets {b.total_assets:,.0f} = liabilities {b.total_liabilities:,.0f} + equity {b.total_equity:,.0f}")
[i] = h.ins_pit(["SSE.600000"], "2023q4", "2023Q4", "")
print(f"income        {i.market}.{i.code} {i.quarter}: revenue {i.revenue:,.0f}, net profit {i.net_profit:,.0f}, "
      f"EPS {i.basic_earnings_per_share:.4f}")
[c] = h.cf_pit(["SZSE.000001"], "2024q1", "2024q1", "")
print(f"cash flow     {c.market}.{c.code} {c.quarter}: operating {c.cash_flow_from_operating_activities:,.0f}, "
      f"investing {c.cash_flow_from_investing_activities:,.0f}, cash at end {c.end_period_cash_equivalent:,.0f}")

accounts = h.get_all_account()
print("accounts      " + ", ".join(f"{a.id} {a.name}" for a in accounts))
stock_account = accounts[0].id
price = h.get_cur_rt_tick_data("SZSE.000001").last
BUY, LIMIT, OPEN = 1, 1, 1   # the terminal's codes for order action, category and offset
h.subscribe_topic("OneOrderStatusChange", str(stock_account))   # pushed: the account's order changes
h.subscribe_topic("OneAccountEquityChange", str(stock_account))  # and its equity after each
order_id = h.insert_order(stock_account, "SZSE.000001", round(price + 0.05, 2), 1000, BUY, LIMIT, OPEN)
order = h.get_order_by_id(stock_account, order_id)
print(f"order         {order_id}: buy {order.volume} {order.market}.{order.code} at {order.price:g}, "
      f"{order.exchange_notice} {order.volume_traded} at {order.filled_price:g} ({order.filled_time} UTC)")
orders = h.get_account_order(stock_account, -1)   # a status outside 0 to 4: orders of every status
print(f"orders        {len(orders)} on {stock_account}: " +
      ", ".join(f"{o.atm_order_id} {o.market}.{o.code} status {o.order_status}" for o in orders))
for p in h.get_account_position(stock_account):
    print(f"position      {p.market}.{p.code} {p.position:g}, cost {p.position_cost:,.2f}, "
          f"profit {p.position_profit:,.2f}")
equity = h.get_account_equity(stock_account)
print(f"equity        {equity.name}: cash {equity.valid_cash:,.2f}, holdings {equity.stock_holding_value:,.2f}, "
      f"equity {equity.dynamic_equity:,.2f}, fees {equity.today_commission_fee:g}")
changes = h.get_order_change_list()
equities = h.get_equity_list()
print(f"pushed        {len(changes)} order changes (order {', '.join(str(c.sys_id) for c in changes)}), "
      f"{len(equities)} equity updates (last cash {equities[-1].valid_cash:,.2f})" if equities else
      f"pushed        {len(changes)} order changes, no equity update")
h.unsubscribe_topic("OneOrderStatusChange", str(stock_account))
h.unsubscribe_topic("OneAccountEquityChange", str(stock_account))
while h.get_signal() != 0:   # the order and equity signals; the bar signals come next
    pass
h.subscribe_topic("RtMinData", "SZSE.000001")
h.subscribe_topic("RtDayData", "SHFE.rb2405")
h.get_trading_days("szse", "2024-06-03", "2024-06-07")  # its reply comes after the pushes
signals = []
while (code := h.get_signal()) != 0:
    signals.append(code)
pushed = h.get_mink_data() + h.get_dayk_data()
print(f"pushed        signals {signals}; " + ", ".join(f"{b.market}.{b.code} {when(b.datetime)} close {b.close:g}"
                                                    for b in pushed[::2]))
h.unsubscribe_topic("RtMinData", "SZSE.000001")
h.unsubscribe_topic("RtDayData", "SHFE.rb2405")
"""


def main() -> int:
    task_store = tasks.TaskStore()
    sim = sim_accounts.SimAccounts()
    with tempfile.TemporaryDirectory(prefix="hvx-demo-") as pipe_dir:
        with Peer(pipe_dir, handlers=services.handlers(task_store=task_store, sim=sim)) as peer:
            topics.Topics(peer, sim)
            env = dict(os.environ, HVX_PIPE_DIR=pipe_dir)
            rc = subprocess.run([sys.executable, "-c", CLIENT], env=env).returncode
            calls = len(peer.calls())
        print(f"(the peer answered {calls} calls)")
        for task in task_store.tasks.values():
            orders = sum(len(a.orders) for a in task.order_analyses)
            print(f"(the peer keeps task {task.id} {task.name!r}, announced {task.id in task_store.announced}, "
                  f"logs {task.logs}, {orders} analysed orders)")
        return rc


if __name__ == "__main__":
    sys.exit(main())
