"""The simulated accounts of PersonSimAccountService: a few accounts of one
user, the orders placed on them, their positions and their equity.

Orders are matched at once against the generated market (hvx_peer.dataset) as
it stands at the close of its last trading day: the price of an instrument is
its last tick of that day (what GetCurRtTickData reports). A market order, a
limit buy at or above that price and a limit sell at or below it are filled
whole at that price; any other limit order stays pending, with its cash or
volume frozen, until it is cancelled or set_price() moves the market through
it. Every fill updates the account's cash, its position and its equity.

The codes of the messages as this terminal reads them (the module passes the
numbers through; 0 is "unspecified" throughout):

    order_act      1 buy, 2 sell
    order_ctg      1 limit, 2 market
    offset_flag    1 open, 2 close, 3 close today, 4 close yesterday
                   (futures only; stock orders may carry any of 0 to 4)
    order_status   1 cancelled, 2 pending, 3 partly filled, 4 filled
    position_dir   2 long, 3 short
    hedge_flag     1 speculation
    account_type   1 stock account, 2 futures account
    status         1 in use

Refused orders are answered with a failure Status carrying a Chinese text and
leave no trace. Stock commission is 0.03 % of the amount with a minimum of 5;
futures pay the rate of their instrument (per lot when it is 0.01 or more).
The order and position lists answer a query with the whole list, whatever
page it asks for, under a page record that repeats the one asked for.

    sim = SimAccounts()
    peer = Peer(directory, handlers=services.handlers(sim=sim))
    sim.set_price((ds.SZSE, "000001"), 9.0)   # fills the pending orders it crosses
"""

from __future__ import annotations

import datetime as dt
import threading
from dataclasses import dataclass
from typing import Callable

from hvx_peer import dataset as ds
from hvx_peer.peer import Fail, Frame
from hvx_peer.schema import message

SERVICE = "PersonSimAccountService"

BUY, SELL = 1, 2
LIMIT, MARKET = 1, 2
OPEN, CLOSE, CLOSE_TODAY, CLOSE_YESTERDAY = 1, 2, 3, 4
CANCELLED, PENDING, PART_FILLED, FILLED = 1, 2, 3, 4
LONG, SHORT = 2, 3
SPECULATION = 1
STOCK_ACCOUNT, FUTURE_ACCOUNT = 1, 2
IN_USE = 1

USER_ID = 10001
STOCK_RATE, STOCK_MIN_FEE = 0.0003, 5.0
FIRST_ORDER_ID = 9_000_000_001   # beyond 32 bits, as the terminal's ids are
FIRST_TRADE_ID = 7_700_000_001


@dataclass
class Account:
    id: int
    name: str
    account_type: int
    cash_in: float
    created_time: int
    parent_id: int | None = None
    cash: float = 0.0
    commission: float = 0.0
    close_profit: float = 0.0   # futures only

    def __post_init__(self):
        self.cash = self.cash_in


@dataclass
class Order:
    id: int
    client_id: int
    account_id: int
    inst: ds.Instrument
    order_act: int
    order_ctg: int
    offset_flag: int
    price: float
    volume: float
    create_time: int
    kind_10: int = 0
    kind_14: int = 0
    time_in_force: int = 0
    kind_27: int = 0
    status: int = PENDING
    filled_time: int = 0
    filled_price: float = 0.0
    volume_traded: float = 0.0
    frozen_cash: float = 0.0
    frozen_volume: float = 0.0
    notice: str = ""

    @property
    def closes(self) -> bool:
        """Whether the order takes volume out of a position."""
        if self.inst.kind == "future":
            return self.offset_flag != OPEN
        return self.order_act == SELL


@dataclass
class Position:
    account_id: int
    inst: ds.Instrument
    direction: int
    opened: int             # yyyymmdd of the first fill
    volume: float = 0.0
    cost: float = 0.0       # open amount of what is held (price * volume * multiplier)
    margin: float = 0.0
    open_volume: float = 0.0
    close_volume: float = 0.0
    open_amount: float = 0.0
    close_amount: float = 0.0
    commission: float = 0.0
    close_profit: float = 0.0
    trade_id: int = 0

    @property
    def sign(self) -> int:
        return 1 if self.direction == LONG else -1


def _accounts(created: int) -> list[Account]:
    return [
        Account(20001, "股票模拟账户", STOCK_ACCOUNT, 1_000_000.0, created),
        Account(20002, "期货模拟账户", FUTURE_ACCOUNT, 5_000_000.0, created + 60_000),
        Account(20003, "股票子账户", STOCK_ACCOUNT, 200_000.0, created + 120_000, parent_id=20001),
    ]


def _precision(inst: ds.Instrument) -> int:
    text = f"{inst.min_move:.4f}".rstrip("0")
    return len(text.split(".")[1]) if "." in text else 0


class SimAccounts:
    """The accounts, orders and positions the terminal keeps; handlers(sim)
    serves them. All state changes take one lock (the peer answers on its
    reader thread, tests may move prices from theirs)."""

    def __init__(self, day: dt.date | None = None):
        self.day = day or ds.trading_days()[-1]
        self.accounts = {a.id: a for a in _accounts(ds.epoch_ms(ds.FIRST_DAY, dt.time(9, 0)))}
        self.orders: dict[int, Order] = {}
        self.positions: list[Position] = []
        # Called with (message name, message) after each order change and the
        # equity change it makes, as the terminal pushes them to subscribers.
        self.listeners: list[Callable[[str, object], None]] = []
        self._prices: dict[tuple[int, str], float] = {}
        self._clock = ds.epoch_ms(self.day, dt.time(15, 0))
        self._next_order = FIRST_ORDER_ID
        self._next_trade = FIRST_TRADE_ID
        self._lock = threading.RLock()

    # ---- the market ------------------------------------------------------------

    def price(self, inst: ds.Instrument) -> float:
        if inst.key not in self._prices:
            self._prices[inst.key] = ds.ticks(inst.key, self.day)[-1].last
        return self._prices[inst.key]

    def set_price(self, key: tuple[int, str], price: float) -> list[Order]:
        """Moves an instrument's price; returns the pending orders it filled."""
        with self._lock:
            self._prices[key] = price
            filled = []
            for order in list(self.orders.values()):
                if order.status == PENDING and order.inst.key == key and self._marketable(order):
                    self._fill(order)
                    filled.append(order)
            return filled

    def _now(self) -> int:
        self._clock += 1000
        return self._clock

    def _marketable(self, order: Order) -> bool:
        if order.order_ctg == MARKET:
            return True
        last = self.price(order.inst)
        return order.price >= last if order.order_act == BUY else order.price <= last

    # ---- money -----------------------------------------------------------------

    @staticmethod
    def _amount(inst: ds.Instrument, price: float, volume: float) -> float:
        return price * volume * inst.multiplier

    def _fee(self, inst: ds.Instrument, price: float, volume: float) -> float:
        amount = self._amount(inst, price, volume)
        if inst.kind != "future":
            return round(max(amount * STOCK_RATE, STOCK_MIN_FEE), 2)
        return round(volume * inst.commission if inst.commission >= 0.01 else amount * inst.commission, 2)

    def _cash_needed(self, order: Order, price: float) -> float:
        """Cash an order takes when filled at price: the amount of a stock buy,
        the margin of a futures opening, plus the fee; nothing for a close."""
        fee = self._fee(order.inst, price, order.volume)
        if order.closes:
            return 0.0
        amount = self._amount(order.inst, price, order.volume)
        return (amount * order.inst.margin_rate if order.inst.kind == "future" else amount) + fee

    def order_frozen(self, account_id: int) -> float:
        return sum(o.frozen_cash for o in self.orders.values() if o.account_id == account_id and o.status == PENDING)

    def valid_cash(self, account: Account) -> float:
        return account.cash - self.order_frozen(account.id)

    # ---- positions ---------------------------------------------------------------

    def _position(self, account_id: int, inst: ds.Instrument, direction: int) -> Position | None:
        for p in self.positions:
            if p.account_id == account_id and p.inst is inst and p.direction == direction:
                return p
        return None

    def _closed_direction(self, order: Order) -> int:
        """The direction of the position an order closes: a sell closes a long."""
        return LONG if order.order_act == SELL else SHORT

    def _available(self, account_id: int, inst: ds.Instrument, direction: int) -> float:
        p = self._position(account_id, inst, direction)
        held = p.volume if p else 0.0
        frozen = sum(o.frozen_volume for o in self.orders.values() if o.status == PENDING and
                     o.account_id == account_id and o.inst is inst and o.closes and
                     self._closed_direction(o) == direction)
        return held - frozen

    # ---- orders ------------------------------------------------------------------

    def check(self, req) -> Fail | tuple[Account, ds.Instrument]:
        """The failure the terminal answers an InsertOrder with, or the account
        and instrument of an acceptable order."""
        account = self.accounts.get(req.account_id)
        if account is None:
            return Fail(1, f"账户不存在：{req.account_id}")
        inst = ds.BY_KEY.get((req.market, req.code))
        where = f"{ds.MARKET_TEXT.get(req.market, req.market)}.{req.code}".upper()
        if inst is None:
            return Fail(1, f"未找到合约：{where}")
        if inst.kind == "index":
            return Fail(1, f"指数不能交易：{where}")
        if not ds.is_listed(inst, self.day):
            return Fail(1, f"合约不在交易期内：{where}")
        future = inst.kind == "future"
        if future != (account.account_type == FUTURE_ACCOUNT):
            return Fail(1, f"{'股票' if account.account_type == STOCK_ACCOUNT else '期货'}账户不能交易该合约：{where}")
        if req.order_act not in (BUY, SELL):
            return Fail(1, f"买卖方向无效：{req.order_act}")
        if req.order_ctg not in (LIMIT, MARKET):
            return Fail(1, f"不支持的报单类型：{req.order_ctg}")
        if future and req.offset_flag not in (OPEN, CLOSE, CLOSE_TODAY, CLOSE_YESTERDAY):
            return Fail(1, f"开平标志无效：{req.offset_flag}")
        if not future and req.offset_flag not in (0, OPEN, CLOSE, CLOSE_TODAY, CLOSE_YESTERDAY):
            return Fail(1, f"开平标志无效：{req.offset_flag}")
        if not (req.volume > 0 and req.volume == int(req.volume)):
            return Fail(1, f"委托数量无效：{req.volume:g}")
        if not future and req.order_act == BUY and req.volume % inst.round_lot:
            return Fail(1, f"买入数量必须是 {inst.round_lot:g} 的整数倍")
        if req.order_ctg == LIMIT:
            tick = ds.ticks(inst.key, self.day)[-1]
            if not (tick.limit_down <= req.price <= tick.limit_up):
                return Fail(1, f"委托价格超出涨跌停范围：{req.price:g}（{tick.limit_down:g} 到 {tick.limit_up:g}）")
        return account, inst

    def insert(self, req) -> Fail | Order:
        with self._lock:
            checked = self.check(req)
            if isinstance(checked, Fail):
                return checked
            account, inst = checked
            order = Order(self._next_order, len(self.orders) + 1, account.id, inst, req.order_act, req.order_ctg,
                          req.offset_flag, req.price, req.volume, self._now(), kind_10=req.kind_10,
                          kind_14=req.kind_14, time_in_force=req.order_time_in_force, kind_27=req.kind_27)
            if order.closes:
                direction = self._closed_direction(order)
                available = self._available(account.id, inst, direction)
                if available < order.volume:
                    return Fail(1, f"可用持仓不足：可用 {available:g}，委托 {order.volume:g}")
            else:
                price = self.price(inst) if order.order_ctg == MARKET else order.price
                needed = self._cash_needed(order, price)
                if needed > self.valid_cash(account) + 1e-9:
                    return Fail(1, f"可用资金不足：需要 {needed:.2f}，可用 {self.valid_cash(account):.2f}")
            self._next_order += 1
            self.orders[order.id] = order
            if self._marketable(order):
                self._fill(order)
            else:
                if order.closes:
                    order.frozen_volume = order.volume
                else:
                    order.frozen_cash = round(self._cash_needed(order, order.price), 2)
                order.notice = "已报"
                self._changed(order)
            return order

    def cancel(self, account_id: int, order_id: int) -> Fail | None:
        with self._lock:
            order = self.orders.get(order_id)
            if order is None or order.account_id != account_id:
                return Fail(1, f"委托不存在：{order_id}")
            if order.status == FILLED:
                return Fail(1, f"委托已成交，不能撤单：{order_id}")
            if order.status == CANCELLED:
                return Fail(1, f"委托已撤单：{order_id}")
            order.status = CANCELLED
            order.frozen_cash = order.frozen_volume = 0.0
            order.notice = "已撤单"
            self._changed(order)
            return None

    def _fill(self, order: Order) -> None:
        inst, account = order.inst, self.accounts[order.account_id]
        price = self.price(inst)
        volume = order.volume
        amount = self._amount(inst, price, volume)
        fee = self._fee(inst, price, volume)
        future = inst.kind == "future"
        trade_id = self._next_trade
        self._next_trade += 1
        if order.closes:
            p = self._position(account.id, inst, self._closed_direction(order))
            share = volume / p.volume
            held_cost = p.cost * share
            profit = (amount - held_cost) * p.sign
            released = p.margin * share
            p.volume -= volume
            p.cost -= held_cost
            p.margin -= released
            p.close_volume += volume
            p.close_amount += amount
            p.close_profit += profit
            p.commission += fee
            p.trade_id = trade_id
            if future:
                account.cash += released + profit - fee
                account.close_profit += profit
            else:
                account.cash += amount - fee
            if p.volume <= 0:
                self.positions.remove(p)
        else:
            direction = LONG if order.order_act == BUY or not future else SHORT
            p = self._position(account.id, inst, direction)
            if p is None:
                p = Position(account.id, inst, direction, ds.yyyymmdd(self.day))
                self.positions.append(p)
            margin = amount * inst.margin_rate if future else 0.0
            p.volume += volume
            p.cost += amount
            p.margin += margin
            p.open_volume += volume
            p.open_amount += amount
            p.commission += fee
            p.trade_id = trade_id
            account.cash -= (margin if future else amount) + fee
        account.commission += fee
        order.status = FILLED
        order.filled_price = price
        order.volume_traded = volume
        order.filled_time = self._now()
        order.frozen_cash = order.frozen_volume = 0.0
        order.notice = "全部成交"
        self._changed(order)

    def _changed(self, order: Order) -> None:
        for listener in list(self.listeners):
            listener("OneOrderStatusChange", message("OrderStatusChange")(
                account_id=order.account_id, sys_id=order.id, client_id=order.client_id))
            listener("OneAccountEquityChange", self.equity_message(self.accounts[order.account_id]))

    # ---- messages ----------------------------------------------------------------

    def order_message(self, o: Order):
        return message("SimOrder")(
            account_id=o.account_id, market=o.inst.market, code=o.inst.code, atm_order_id=o.id,
            client_order_id=o.client_id, text_9=o.inst.name, kind_10=o.kind_10, order_act=o.order_act,
            order_ctg=o.order_ctg, offset_flag=o.offset_flag, kind_14=o.kind_14,
            order_time_in_force=o.time_in_force, create_time=o.create_time, filled_time=o.filled_time,
            price=o.price, volume=o.volume, frozen_cash=o.frozen_cash, frozen_volume=o.frozen_volume,
            filled_price=o.filled_price, volume_traded=o.volume_traded, order_status=o.status,
            kind_27=o.kind_27, exchange_notice=o.notice)

    def position_message(self, p: Position):
        inst, last = p.inst, self.price(p.inst)
        bar = ds.day_bar(inst.key, self.day)
        value = self._amount(inst, last, p.volume)
        return message("Position")(
            account_id=p.account_id, market=inst.market, code=inst.code, position_dir=p.direction,
            hedge_flag=SPECULATION, position_date=p.opened, position=p.volume, today_position=p.volume,
            close_order_frozen=sum(o.frozen_volume for o in self.orders.values() if o.status == PENDING and
                                   o.account_id == p.account_id and o.inst is inst and o.closes and
                                   self._closed_direction(o) == p.direction),
            open_volume=p.open_volume, close_volume=p.close_volume, open_amount=round(p.open_amount, 2),
            close_amount=round(p.close_amount, 2), position_cost=round(p.cost, 2), open_cost=round(p.cost, 2),
            use_margin=round(p.margin, 2), exchange_margin=round(p.margin, 2), commission=p.commission,
            close_profit=round(p.close_profit, 2), close_profit_by_date=round(p.close_profit, 2),
            close_profit_by_trade=round(p.close_profit, 2), position_profit=round((value - p.cost) * p.sign, 2),
            pre_settlement_price=bar.prev_close, settlement_price=last, trading_day=ds.yyyymmdd(self.day),
            settlement_id=1, margin_rate_by_money=inst.margin_rate if inst.kind == "future" else 0.0,
            precision=_precision(inst), trade_id=p.trade_id)

    def equity_message(self, a: Account):
        held = [p for p in self.positions if p.account_id == a.id]
        stocks = [p for p in held if p.inst.kind != "future"]
        futures = [p for p in held if p.inst.kind == "future"]

        def value(p):
            return self._amount(p.inst, self.price(p.inst), p.volume)

        stock_value = sum(value(p) for p in stocks)
        future_value = sum(value(p) for p in futures)
        stock_float = sum(value(p) - p.cost for p in stocks)
        future_float = sum((value(p) - p.cost) * p.sign for p in futures)
        margin = sum(p.margin for p in futures)
        dynamic = a.cash + stock_value + margin + future_float
        frozen = self.order_frozen(a.id)
        return message("AccountEquity")(
            id=a.id, name=a.name, account_type=a.account_type, user_id=USER_ID,
            valid_cash=round(a.cash - frozen, 2), order_frozen=round(frozen, 2),
            total_margin_frozen=round(margin, 2), future_margin_frozen=round(margin, 2), static_value=a.cash_in,
            dynamic_equity=round(dynamic, 2), total_profit=round(dynamic - a.cash_in, 2),
            total_holding_value=round(stock_value + future_value, 2), stock_holding_value=round(stock_value, 2),
            future_holding_value=round(future_value, 2), stock_float_profit=round(stock_float, 2),
            future_float_profit=round(future_float, 2), future_close_profit=round(a.close_profit, 2),
            today_commission_fee=round(a.commission, 2))

    def account_message(self, a: Account):
        m = message("SimAccount")(id=a.id, name=a.name, account_type=a.account_type, user_id=USER_ID,
                                  created_time=a.created_time, cash_in=a.cash_in, trade_way=0, status=IN_USE)
        if a.parent_id is not None:
            m.parent_id = a.parent_id
        return m


# ---- the service --------------------------------------------------------------------

def _req(frame: Frame, name: str):
    return frame.decode(message(name))


def _unknown_account(account_id: int) -> Fail:
    return Fail(1, f"账户不存在：{account_id}")


def handlers(sim: SimAccounts) -> dict:
    """{(PersonSimAccountService, method): handler} over the given accounts."""

    def get_account_info_by_user(frame: Frame):
        with sim._lock:
            return message("SimAccountList")(accounts=[sim.account_message(a) for a in sim.accounts.values()])

    def get_account_equity(frame: Frame):
        req = _req(frame, "AccountEquityRequest")
        with sim._lock:
            account = sim.accounts.get(req.account_id)
            return _unknown_account(req.account_id) if account is None else sim.equity_message(account)

    def get_account_position(frame: Frame):
        req = _req(frame, "AccountQueryRequest")
        with sim._lock:
            if req.account_id not in sim.accounts:
                return _unknown_account(req.account_id)
            held = [p for p in sim.positions if p.account_id == req.account_id]
            return message("PositionList")(paging=req.paging, positions=[sim.position_message(p) for p in held])

    def get_account_order(frame: Frame):
        req = _req(frame, "AccountQueryRequest")
        with sim._lock:
            if req.account_id not in sim.accounts:
                return _unknown_account(req.account_id)
            # Without a status every order of the account is listed.
            wanted = [o for o in sim.orders.values() if o.account_id == req.account_id and
                      (not req.HasField("order_status") or o.status == req.order_status)]
            return message("SimOrderList")(paging=req.paging, orders=[sim.order_message(o) for o in wanted])

    def get_single_order(frame: Frame):
        req = _req(frame, "GetSingleOrderRequest")
        with sim._lock:
            order = sim.orders.get(req.order_id)
            if order is None or order.account_id != req.account_id:
                return message("SingleOrderReply")()
            return message("SingleOrderReply")(order=sim.order_message(order))

    def insert_order(frame: Frame):
        result = sim.insert(_req(frame, "SimOrder"))
        return result if isinstance(result, Fail) else message("InsertOrderReply")(order_id=result.id)

    def cancel_order(frame: Frame):
        req = _req(frame, "CancelOrderRequest")
        return sim.cancel(req.account_id, req.order_id)

    methods = {
        "GetAccountInfoByUser": get_account_info_by_user,
        "GetAccountEquity": get_account_equity,
        "GetAccountPosition": get_account_position,
        "GetAccountOrder": get_account_order,
        "GetSingleOrder": get_single_order,
        "InsertOrder": insert_order,
        "CancelOrder": cancel_order,
    }
    return {(SERVICE, m): h for m, h in methods.items()}


