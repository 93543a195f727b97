"""Topic subscriptions: the terminal's answers to the subscription frames and
the messages it then pushes.

    topics = Topics(peer)            # answers frames 6002, 6004 and 6005 on peer
    topics.publish("RtMinData")      # the next bar of every minute-bar subscription

A topic is the name of the message it delivers:

    "RtMinData", "RtDayData"   bars of one instrument; tag: its order_book_id ("SZSE.000001")
    "OneOrderStatusChange",    the changes of one simulated account (tag: its id) or of
    "OneAccountEquityChange"   every account (tag ""), pushed as they happen
    "NoticeUpdateTimeLine"     a time-line notice per publish; no tag

A subscription starts with frame 6002 and is active once frame 6004 for the same
topic and tag has been answered; then `burst` messages of a bar topic (and one
time-line notice) follow the reply at once. Frame 6005 ends it; ending one that
does not exist succeeds. Minute bars are those of the data set's last trading
day, in order, day bars those of its days from the first on; both start over
after the last. The service id must be 1; anything else, an unknown topic or an
unknown instrument is answered with a failure Status."""

from __future__ import annotations

import datetime as dt
import threading
from dataclasses import dataclass

from hvx_peer import dataset as ds
from hvx_peer import wire
from hvx_peer.peer import NO_REPLY, Fail, Frame, Peer
from hvx_peer.schema import message

MIN_BARS, DAY_BARS = "RtMinData", "RtDayData"
ORDER_CHANGES, EQUITY_CHANGES = "OneOrderStatusChange", "OneAccountEquityChange"
TIME_LINE = "NoticeUpdateTimeLine"
TOPICS = (MIN_BARS, DAY_BARS, ORDER_CHANGES, EQUITY_CHANGES, TIME_LINE)

_MARKETS = {text.upper(): code for code, text in ds.MARKET_TEXT.items()}


def instrument(order_book_id: str) -> ds.Instrument | None:
    market, _, code = order_book_id.partition(".")
    return ds.BY_KEY.get((_MARKETS.get(market.upper(), 0), code))


def bar_message(inst: ds.Instrument, bar) -> object:
    """An RtBar of a minute bar (ds.MinuteBar) or a day bar (ds.DayBar)."""
    if isinstance(bar, ds.DayBar):
        return message("RtBar")(
            datetime=ds.epoch_ms(bar.day, dt.time(15, 0)), market=inst.market, code=inst.code, open=bar.open,
            high=bar.high, low=bar.low, close=bar.close, settlement=bar.settlement, volume=bar.volume,
            total_turnover=bar.turnover, open_interest=bar.open_interest)
    return message("RtBar")(
        datetime=bar.datetime, market=inst.market, code=inst.code, open=bar.open, high=bar.high, low=bar.low,
        close=bar.close, settlement=bar.close, volume=bar.volume, total_turnover=bar.turnover,
        open_interest=bar.open_interest)


@dataclass
class Subscription:
    topic: str
    tag: str
    active: bool = False
    inst: ds.Instrument | None = None
    next_bar: int = 0  # index of the next bar pushed


class Topics:
    """The subscriptions of one peer and the pushes they receive. sim, when
    given (a sim_accounts.SimAccounts), is listened to for order and equity
    changes. pushed lists (name, message) of everything pushed."""

    def __init__(self, peer: Peer, sim=None, burst: int = 3):
        self.peer = peer
        self.burst = burst
        self.subscriptions: dict[tuple[str, str], Subscription] = {}
        self.pushed: list[tuple[str, object]] = []
        self._lock = threading.RLock()
        peer.topic_handler = self.handle
        if sim is not None:
            sim.listeners.append(self.account_changed)

    # ---- the frames ----------------------------------------------------------

    def _check(self, frame: Frame) -> Fail | tuple[str, str, ds.Instrument | None]:
        info = frame.topic
        if info is None:
            return Fail(1, "订阅消息格式错误")
        if info.service_id != 1:
            return Fail(1, f"不支持的服务：{info.service_id}")
        if info.topic not in TOPICS:
            return Fail(1, f"不支持的主题：{info.topic}")
        tag = info.tag[0] if info.tag else ""
        inst = None
        if info.topic in (MIN_BARS, DAY_BARS):
            inst = instrument(tag)
            if inst is None:
                return Fail(1, f"未找到合约：{tag}")
        elif info.topic in (ORDER_CHANGES, EQUITY_CHANGES) and tag and not tag.isdigit():
            return Fail(1, f"账户格式错误：{tag}")
        return info.topic, tag, inst

    def handle(self, frame: Frame):
        checked = self._check(frame)
        if isinstance(checked, Fail):
            return checked
        topic, tag, inst = checked
        key = (topic, tag)
        with self._lock:
            if frame.frame_type == wire.FRAME_SUBSCRIBE_TOPIC_1:
                self.subscriptions.setdefault(key, Subscription(topic, tag, inst=inst))
                return None
            if frame.frame_type == wire.FRAME_UNSUBSCRIBE_TOPIC:
                self.subscriptions.pop(key, None)
                return None
            sub = self.subscriptions.get(key)
            if sub is None:
                return Fail(1, f"订阅未开始：{topic} {tag}")
            sub.active = True
            # The reply first, then what the subscription brings.
            self.peer.reply(frame.id, None)
            if topic in (MIN_BARS, DAY_BARS):
                self._push_bars(sub, self.burst)
            elif topic == TIME_LINE:
                self._push(TIME_LINE, b"")
        return NO_REPLY

    # ---- pushing -------------------------------------------------------------

    def _push(self, name: str, msg) -> None:
        self.pushed.append((name, msg))
        self.peer.push(name, msg)

    def _push_bars(self, sub: Subscription, n: int) -> None:
        if sub.topic == MIN_BARS:
            bars = ds.minute_bars(sub.inst.key, ds.trading_days()[-1])
        else:
            bars = ds.day_bars(sub.inst.key)
        for _ in range(n):
            self._push(sub.topic, bar_message(sub.inst, bars[sub.next_bar % len(bars)]))
            sub.next_bar += 1

    def active(self, topic: str, tag: str | None = None) -> list[Subscription]:
        with self._lock:
            return [s for s in self.subscriptions.values()
                    if s.active and s.topic == topic and (tag is None or s.tag == tag)]

    def publish(self, topic: str, n: int = 1, tag: str | None = None) -> int:
        """Pushes the next n messages of every active subscription of a bar
        topic (n notices for the time line); returns how many went out."""
        count = 0
        with self._lock:
            for sub in self.active(topic, tag):
                if topic == TIME_LINE:
                    for _ in range(n):
                        self._push(TIME_LINE, b"")
                else:
                    self._push_bars(sub, n)
                count += n
        return count

    def account_changed(self, name: str, msg) -> None:
        """A change of a simulated account: pushed to the subscriptions of its
        topic for that account or for every account."""
        with self._lock:
            account = str(msg.account_id if name == ORDER_CHANGES else msg.id)
            if any(s.tag in ("", account) for s in self.active(name)):
                self._push(name, msg)
