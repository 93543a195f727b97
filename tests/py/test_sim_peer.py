"""The terminal peer's simulated accounts (hvx_peer.sim_accounts), through its
PersonSimAccountService handlers: fills at the generated prices, pending
orders, cancels, refusals, positions, equity and whole lists."""

from __future__ import annotations

import pytest

from hvx_peer import Fail, dataset as ds, sim_accounts as sa
from hvx_peer.peer import Frame
from hvx_peer.schema import message

STOCK, FUTURES = 20001, 20002
PAYH = ds.BY_KEY[(ds.SZSE, "000001")]
SOY = ds.BY_KEY[(ds.DCE, "m2409")]


class Terminal:
    def __init__(self):
        self.sim = sa.SimAccounts()
        self.handlers = sa.handlers(self.sim)

    def call(self, method: str, request=None):
        body = b"" if request is None else request.SerializeToString()
        frame = Frame(0, 1, 1001, 1, bytes(8), b"", body=body)
        return self.handlers[(sa.SERVICE, method)](frame)

    def order(self, account=STOCK, inst=PAYH, act=sa.BUY, ctg=sa.LIMIT, offset=sa.OPEN, price=0.0, volume=100.0):
        return self.call("InsertOrder", message("SimOrder")(
            account_id=account, market=inst.market, code=inst.code, kind_10=1, order_act=act, order_ctg=ctg,
            offset_flag=offset, kind_14=0, order_time_in_force=4, price=price, volume=volume, order_status=2,
            kind_27=0))

    def single(self, order_id, account=STOCK):
        return self.call("GetSingleOrder", message("GetSingleOrderRequest")(account_id=account, order_id=order_id))

    def equity(self, account=STOCK):
        return self.call("GetAccountEquity", message("AccountEquityRequest")(account_id=account))

    def query(self, method, account=STOCK, page=1, size=100000, **fields):
        return self.call(method, message("AccountQueryRequest")(
            paging=message("Paging")(page_number=page, page_size=size), account_id=account, kind_5=1, **fields))


@pytest.fixture
def t():
    return Terminal()


def test_accounts_of_the_user(t):
    accounts = t.call("GetAccountInfoByUser").accounts
    assert [(a.id, a.account_type, a.HasField("parent_id")) for a in accounts] == [
        (STOCK, sa.STOCK_ACCOUNT, False), (FUTURES, sa.FUTURE_ACCOUNT, False), (20003, sa.STOCK_ACCOUNT, True)]
    assert accounts[2].parent_id == STOCK and all(a.status == sa.IN_USE for a in accounts)


def test_a_marketable_buy_fills_at_the_current_price_and_moves_cash_into_the_position(t):
    last = t.sim.price(PAYH)
    assert last == ds.ticks(PAYH.key, ds.trading_days()[-1])[-1].last
    reply = t.order(price=round(last + 0.05, 2), volume=1000)
    order = t.single(reply.order_id).order
    assert (order.order_status, order.filled_price, order.volume_traded, order.exchange_notice) == (
        sa.FILLED, last, 1000.0, "全部成交")
    assert order.filled_time > order.create_time > 0
    fee = 5.0  # the minimum: 0.03 % of about 10 000
    eq = t.equity()
    assert eq.valid_cash == pytest.approx(1_000_000 - last * 1000 - fee)
    assert eq.stock_holding_value == pytest.approx(last * 1000)
    assert eq.dynamic_equity == pytest.approx(1_000_000 - fee)
    assert eq.total_profit == pytest.approx(-fee) and eq.today_commission_fee == fee
    [p] = t.query("GetAccountPosition", order_status=0).positions
    assert (p.market, p.code, p.position_dir, p.position, p.position_cost, p.trade_id) == (
        ds.SZSE, "000001", sa.LONG, 1000.0, pytest.approx(last * 1000), sa.FIRST_TRADE_ID)


def test_a_pending_order_freezes_cash_until_it_is_cancelled_or_filled(t):
    last = t.sim.price(PAYH)
    low = round(last - 0.2, 2)
    first = t.order(price=low, volume=200).order_id
    second = t.order(price=low, volume=300).order_id
    assert t.single(first).order.order_status == sa.PENDING
    assert t.equity().order_frozen == pytest.approx(low * 500 + 10)
    assert t.call("CancelOrder", message("CancelOrderRequest")(account_id=STOCK, order_id=first)) is None
    assert t.single(first).order.order_status == sa.CANCELLED
    assert t.equity().order_frozen == pytest.approx(low * 300 + 5)

    filled = t.sim.set_price(PAYH.key, low - 0.01)
    assert [o.id for o in filled] == [second]
    assert t.single(second).order.filled_price == pytest.approx(low - 0.01)
    assert t.equity().order_frozen == 0
    cancel = message("CancelOrderRequest")
    assert t.call("CancelOrder", cancel(account_id=STOCK, order_id=second)) == Fail(1, f"委托已成交，不能撤单：{second}")
    assert t.call("CancelOrder", cancel(account_id=STOCK, order_id=first)) == Fail(1, f"委托已撤单：{first}")
    assert t.call("CancelOrder", cancel(account_id=FUTURES, order_id=second)) == Fail(1, f"委托不存在：{second}")


def test_single_order_of_an_unknown_id_or_another_account_is_an_empty_reply(t):
    order_id = t.order(price=t.sim.price(PAYH)).order_id
    assert t.single(order_id).HasField("order")
    assert not t.single(order_id + 1).HasField("order")
    assert not t.single(order_id, account=FUTURES).HasField("order")


def test_futures_open_and_close_move_margin_and_close_profit(t):
    last = t.sim.price(SOY)
    t.order(FUTURES, SOY, sa.SELL, sa.MARKET, sa.OPEN, volume=3)
    [p] = t.query("GetAccountPosition", FUTURES).positions
    margin = last * 3 * SOY.multiplier * SOY.margin_rate
    assert (p.position_dir, p.position, p.use_margin) == (sa.SHORT, 3.0, pytest.approx(margin))
    assert t.equity(FUTURES).future_margin_frozen == pytest.approx(margin)

    t.sim.set_price(SOY.key, last - 50)
    t.order(FUTURES, SOY, sa.BUY, sa.MARKET, sa.CLOSE, volume=3)
    assert t.query("GetAccountPosition", FUTURES).positions == []
    eq = t.equity(FUTURES)
    assert eq.future_close_profit == pytest.approx(50 * 3 * SOY.multiplier)
    assert eq.future_margin_frozen == 0
    assert eq.valid_cash == pytest.approx(5_000_000 + 50 * 3 * SOY.multiplier - 2 * 3 * SOY.commission)


@pytest.mark.parametrize("order, text", [
    (dict(account=1), "账户不存在：1"),
    (dict(inst=ds.Instrument(ds.SZSE, "999999", "", "stock", 1.0, 0)), "未找到合约：SZSE.999999"),
    (dict(inst=ds.BY_KEY[(ds.SSE, "000300")]), "指数不能交易：SSE.000300"),
    (dict(account=FUTURES, inst=ds.BY_KEY[(ds.SHFE, "rb2405")]), "合约不在交易期内：SHFE.RB2405"),
    (dict(inst=SOY), "股票账户不能交易该合约：DCE.M2409"),
    (dict(account=FUTURES), "期货账户不能交易该合约：SZSE.000001"),
    (dict(act=0), "买卖方向无效：0"),
    (dict(ctg=0), "不支持的报单类型：0"),
    (dict(ctg=3), "不支持的报单类型：3"),
    (dict(offset=5), "开平标志无效：5"),
    (dict(account=FUTURES, inst=SOY, ctg=sa.MARKET, offset=0), "开平标志无效：0"),
    (dict(ctg=sa.MARKET, volume=0.0), "委托数量无效：0"),
    (dict(ctg=sa.MARKET, volume=100.5), "委托数量无效：100.5"),
    (dict(ctg=sa.MARKET, volume=150.0), "买入数量必须是 100 的整数倍"),
    (dict(price=100.0), "委托价格超出涨跌停范围：100（8.87 到 10.85）"),
    (dict(ctg=sa.MARKET, volume=200000.0), "可用资金不足：需要 1992597.60，可用 1000000.00"),
    (dict(act=sa.SELL, ctg=sa.MARKET, offset=sa.CLOSE), "可用持仓不足：可用 0，委托 100"),
])
def test_refused_orders_leave_no_trace(t, order, text):
    assert t.order(**order) == Fail(1, text)
    assert t.sim.orders == {}


def test_a_sell_may_not_take_more_than_the_volume_left_by_pending_sells(t):
    last = t.sim.price(PAYH)
    t.order(ctg=sa.MARKET, volume=300)
    t.order(act=sa.SELL, offset=sa.CLOSE, price=round(last + 0.3, 2), volume=200)
    assert t.order(act=sa.SELL, ctg=sa.MARKET, offset=sa.CLOSE, volume=200) == Fail(1, "可用持仓不足：可用 100，委托 200")
    [p] = t.query("GetAccountPosition").positions
    assert (p.position, p.close_order_frozen) == (300.0, 200.0)


def test_order_lists_filter_by_status_when_one_is_given_and_come_whole_in_one_reply(t):
    last = t.sim.price(PAYH)
    ids = [t.order(price=last if i % 2 else round(last - 0.1, 2)).order_id for i in range(5)]
    listed = t.query("GetAccountOrder")
    assert [o.atm_order_id for o in listed.orders] == ids
    assert listed.paging == message("Paging")(page_number=1, page_size=100000)
    assert [o.atm_order_id for o in t.query("GetAccountOrder", order_status=sa.PENDING).orders] == ids[0::2]
    assert t.query("GetAccountOrder", order_status=0).orders == []

    # Whatever page is asked for, of whatever size, the reply holds the whole
    # list (five orders, one position) under the page record asked for.
    for method, field in (("GetAccountOrder", "orders"), ("GetAccountPosition", "positions")):
        whole = getattr(t.query(method), field)
        later = t.query(method, page=3, size=2)
        assert getattr(later, field) == whole and len(whole) > 0
        assert later.paging == message("Paging")(page_number=3, page_size=2)


def test_unknown_accounts_are_refused_by_the_queries(t):
    for reply in (t.equity(1), t.query("GetAccountOrder", 1), t.query("GetAccountPosition", 1)):
        assert reply == Fail(1, "账户不存在：1")


def test_listeners_hear_each_order_change_and_the_equity_after_it(t):
    heard = []
    t.sim.listeners.append(lambda name, m: heard.append((name, m)))
    order_id = t.order(ctg=sa.MARKET).order_id
    assert [name for name, _ in heard] == ["OneOrderStatusChange", "OneAccountEquityChange"]
    change, equity = heard[0][1], heard[1][1]
    assert (change.account_id, change.sys_id, change.client_id) == (STOCK, order_id, 1)
    assert equity == t.equity()
