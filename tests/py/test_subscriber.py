"""Topic subscriptions and the push queues: the subscription frames and their
failures, every kind of pushed message as the pollers hand it out, malformed
and unknown pushes, pushes interleaved with replies, the bundled terminal's
subscriptions end to end, and a drain racing a flood of pushes.

A call made after some pushes returns only once the link has handled them
(one frame at a time, in order), so it serves as a barrier."""

import re
import time
from collections import Counter
from concurrent.futures import ThreadPoolExecutor

import pytest

from hvx_peer import NO_REPLY, Fail, schema, services, service_message, sim_accounts, topics, wire
from hvx_peer.session import ClientSession

NOT_CONNECTED = "调用接口失败，尚未连接到HVX！"
DISCONNECTED = "调用接口失败，和HVX断开连接！"
BAD_PUSH = "解析 OrderStatusChange 数据出错"

TRADING_DAYS = ("DataFetcher", "GetTradingDays")
BARRIER = "h.get_trading_days('SZSE', '2024-01-02', '2024-01-03')"
RtBar = schema.message("RtBar")
AccountEquity = schema.message("AccountEquity")
OrderStatusChange = schema.message("OrderStatusChange")
EQUITY_DOUBLES = [f.name for f in AccountEquity.DESCRIPTOR.fields][4:]

BAR_FIELDS = dict(datetime=1719538260000, code="rb2410", open=3501.5, high=3510.0, low=3499.0, close=3507.5,
                  settlement=3505.25, volume=1234.0, total_turnover=43251234.5, open_interest=98765.0)


def bar_record(market="shfe", **fields):
    return {"__class__": "PyRTMinOrDayData", "datetime": 0, "market": market, "code": "", "open": 0.0, "high": 0.0,
            "low": 0.0, "close": 0.0, "settlement": 0.0, "volume": 0.0, "total_turnover": 0.0,
            "open_interest": 0.0, **fields}


def push_frame(name, message=b"", kind=0):
    return wire.frame(service_message(kind=kind, message_name=name) + wire.record_bytes(message))


@pytest.fixture
def session(peer):
    peer.handlers[TRADING_DAYS] = schema.message("TradingDays")(days=[20240102])
    s = ClientSession(peer.dir)
    s.run("import halvex_core as h")
    peer.wait_connected()
    yield s
    s.close()


def drain_all(s):
    """Every signal and every queue, in one go."""
    return s.eval("([h.get_signal() for _ in range(20)], h.get_mink_data(), h.get_dayk_data())")


def pushed(peer, s, *frames):
    assert peer.send_raw(b"".join(frames))
    s.eval(BARRIER)
    return drain_all(s)


# ---- registration and the empty queues --------------------------------------------------

def test_functions_and_empty_queues(session):
    s = session
    names = s.eval("[n for n in h.__all__ if n in ('subscribe_topic', 'unsubscribe_topic', 'get_mink_data', "
                   "'get_dayk_data', 'get_signal', 'get_equity_list', 'get_order_change_list')]")
    assert names == ["subscribe_topic", "unsubscribe_topic", "get_mink_data", "get_dayk_data", "get_equity_list",
                     "get_order_change_list", "get_signal"]
    assert s.eval("[f.__text_signature__ for f in (h.subscribe_topic, h.unsubscribe_topic, h.get_signal, "
                  "h.get_mink_data, h.get_dayk_data, h.get_equity_list, h.get_order_change_list)]") == \
        ["(topic, tag)", "(topic, tag)", "()", "()", "()", "()", "()"]
    assert s.eval("[hasattr(h, n) for n in ('PyRTMinOrDayData', 'PyOrderChangeInfo')]") == [False, False]
    assert drain_all(s) == [[0] * 20, [], []]
    assert s.eval("(h.get_order_change_list(), h.get_equity_list())") == [[], []]
    assert s.raises("h.get_signal(1)").type == "TypeError"


# ---- the subscription frames ----------------------------------------------------------

def topic_frames(peer):
    return [f for f in peer.frames if f.frame_type in wire.TOPIC_FRAMES]


@pytest.mark.parametrize("expr,frames", [
    ("h.subscribe_topic('x', '')", [(6002, "10011a0178"), (6004, "10011a0178")]),
    ("h.subscribe_topic(tag='t', topic='x')", [(6002, "10011a0178220174"), (6004, "10011a0178220174")]),
    ("h.unsubscribe_topic('', '')", [(6005, "1001")]),
    ("h.subscribe_topic('主题', '中')", [(t, "10011a06" + "主题".encode().hex() + "2203" + "中".encode().hex())
                                         for t in (6002, 6004)]),
])
def test_subscription_frames_are_byte_exact(peer, session, expr, frames):
    assert session.eval(expr) is None
    got = topic_frames(peer)
    assert [(f.frame_type, f.payload.hex()) for f in got] == frames
    assert all(f.length == 24 + len(f.payload) and f.fixed_one == 1 and f.reserved == bytes(8) for f in got)
    assert len({f.id for f in got}) == len(got) and 0 not in {f.id for f in got}
    assert all(f.topic.service_id == 1 and not f.topic.HasField("conn_id") for f in got)


def test_subscription_failures(peer, session):
    s = session
    answers = {}
    peer.topic_handler = lambda f: answers.get(f.frame_type)

    answers[wire.FRAME_SUBSCRIBE_TOPIC_1] = Fail(7, "订阅失败：主题不存在")
    assert (s.raises("h.subscribe_topic('x', 't')").args) == ["订阅失败：主题不存在"]
    assert [f.frame_type for f in topic_frames(peer)] == [6002]  # no second frame

    answers[wire.FRAME_SUBSCRIBE_TOPIC_1] = None
    answers[wire.FRAME_SUBSCRIBE_TOPIC_2] = Fail(1, "第二步失败")
    assert s.raises("h.subscribe_topic('x', 't')").args == ["第二步失败"]
    assert [f.frame_type for f in topic_frames(peer)] == [6002, 6002, 6004]

    answers[wire.FRAME_UNSUBSCRIBE_TOPIC] = Fail(3, "未订阅")
    assert s.raises("h.unsubscribe_topic('x', 't')").args == ["未订阅"]

    for expr, name in [("h.subscribe_topic('x', None)", "tag"), ("h.subscribe_topic(1, '')", "topic"),
                       ("h.unsubscribe_topic('x')", None), ("h.subscribe_topic(topic='x', tags='')", None)]:
        r = s.raises(expr)
        assert r.type == "TypeError", expr
        if name:
            assert r.text.startswith(f"argument '{name}'"), r.text
    assert len(topic_frames(peer)) == 4  # argument errors send nothing

    # The link ends while the first frame waits: the call fails, and so does
    # the next one at once, without a frame.
    answers[wire.FRAME_SUBSCRIBE_TOPIC_1] = NO_REPLY
    pool = ThreadPoolExecutor(1)
    future = pool.submit(s.result, "h.subscribe_topic('y', '')")
    peer.wait_for(lambda: len([f for f in peer._frames if f.frame_type in wire.TOPIC_FRAMES]) == 5)
    peer.close()
    assert future.result(30).args == [DISCONNECTED]
    pool.shutdown()
    assert s.raises("h.unsubscribe_topic('y', '')").args == [NOT_CONNECTED]
    assert len(topic_frames(peer)) == 5


def test_subscribing_without_a_terminal(make_peer, run_client):
    result = run_client("""
import halvex_core as h
for f in (lambda: h.subscribe_topic('x', ''), lambda: h.unsubscribe_topic('x', '')):
    try:
        f()
    except ValueError as e:
        print(e.args[0])
""", pipe_dir=make_peer.empty_dir()).check()
    assert result.stdout.split() == [NOT_CONNECTED] * 2


# ---- pushes of every kind ------------------------------------------------------------------

def test_bars_and_time_line_notices(peer, session):
    full = RtBar(market=3, **BAR_FIELDS)
    signals, minutes, days = pushed(
        peer, session,
        push_frame("RtMinData", full),
        push_frame("RtMinData", b""),                        # every field at its default
        push_frame("NoticeUpdateTimeLine", b"\x0f\xff"),     # not read, so not refused
        push_frame("RtDayData", RtBar(market=0, code="000001", close=9.5), kind=3),
        push_frame("RtDayData", RtBar(market=11, code="X")),
        push_frame("RtMinData", RtBar(datetime=-5, market=1, code="000001")),
    )
    assert signals == [1, 1, 2, 3, 3, 1] + [0] * 14
    assert minutes == [bar_record(**BAR_FIELDS), bar_record(market=""),
                       bar_record(market="szse", datetime=-5, code="000001")]
    assert days == [bar_record(market="", code="000001", close=9.5), bar_record(market="amex", code="X")]
    # Drained means gone; a bar object is a full record of a class not in the module.
    assert drain_all(session) == [[0] * 20, [], []]
    assert session.eval("h.get_mink_data()") == []
    peer.send_raw(push_frame("RtMinData", RtBar(code="a")))
    session.eval(BARRIER)
    session.run("b = h.get_mink_data()[0]; t = type(b)")
    assert session.eval("(t.__name__, str(t()), b.to_dict()['code'], isinstance(b, t))") == [
        "PyRTMinOrDayData", 'datetime =0, market ="", code ="", open =0.0, high =0.0, low =0.0, close =0.0, '
        'settlement =0.0, volume =0.0, total_turnover =0.0, open_interest =0.0', "a", True]


def test_order_changes_and_equity_changes(peer, session):
    equity = AccountEquity(id=-9, name="模拟一号", account_type=5, user_id=2**62,
                           **{n: i + 0.25 for i, n in enumerate(EQUITY_DOUBLES)})
    assert peer.send_raw(b"".join([
        push_frame("OneAccountEquityChange", equity),
        push_frame("OneOrderStatusChange", OrderStatusChange(number_1=7, account_id=11, sys_id=22, client_id=33)),
        push_frame("OneOrderStatusChange", b""),
        push_frame("OneAccountEquityChange", b"", kind=5),  # account type 0, present by default
        push_frame("OneOrderStatusChange", OrderStatusChange(account_id=-1, sys_id=2**63 - 1, client_id=-2**63)),
    ]))
    session.eval(BARRIER)
    signals, changes, equities = session.eval(
        "([h.get_signal() for _ in range(6)], h.get_order_change_list(), h.get_equity_list())")
    assert signals == [4, 5, 5, 4, 5, 0]
    change = {"__class__": "PyOrderChangeInfo", "account_id": 0, "sys_id": 0, "client_id": 0}
    assert changes == [{**change, "account_id": 11, "sys_id": 22, "client_id": 33}, change,
                       {**change, "account_id": -1, "sys_id": 2**63 - 1, "client_id": -2**63}]
    blank = {"__class__": "PyAccountEquityInfo", "id": 0, "name": "", "account_type": 0, "user_id": 0,
             **{n: 0.0 for n in EQUITY_DOUBLES}}
    assert equities == [{**blank, "id": -9, "name": "模拟一号", "account_type": 5, "user_id": 2**62,
                         **{n: i + 0.25 for i, n in enumerate(EQUITY_DOUBLES)}}, blank]
    assert list(equities[0]) == list(blank) and list(changes[0]) == list(change)  # attribute order
    assert session.eval("hasattr(h, 'PyOrderChangeInfo')") is False
    assert session.eval("(h.get_order_change_list(), h.get_equity_list())") == [[], []]


def bad_push_lines(peer):
    line = re.compile(r"\S+ \S+  INFO halvex (\S+) (\d+): (.*)\n")
    out = []
    for f in peer.frames_of_type(wire.FRAME_LOG_RECORD):
        m = line.fullmatch(f.text)
        if m and m.group(3) == BAD_PUSH:
            out.append((m.group(1), int(m.group(2))))
    return out


# Payloads every kind of data message refuses (a field of wire type 7, a
# text running past the end of its frame, a varint cut short), and records
# that do not convert: a bar of an unknown or negative market, an equity
# change of an unknown account type.
REFUSED = [b"\x08\x01\x3f\x00", b"\x1a\x05ab", b"\x08\x80"]
REFUSED_RECORDS = {
    "RtMinData": [RtBar(market=12, code="x"), RtBar(market=-1, code="x")],
    "RtDayData": [RtBar(market=12, code="x"), RtBar(market=-1, code="x")],
    "OneOrderStatusChange": [],
    "OneAccountEquityChange": [AccountEquity(account_type=6, id=1), AccountEquity(account_type=-1, id=1)],
}


def test_refused_pushes_are_logged_and_dropped(peer, session):
    frames = [(name, push_frame(name, payload)) for name, records in REFUSED_RECORDS.items()
              for payload in REFUSED + records]
    # After each refused one a good one follows: nothing of the bad frame
    # spills into the next.
    stream = b"".join(f + push_frame("RtDayData", RtBar(code="ok")) for _, f in frames)
    signals, minutes, days = pushed(peer, session, stream)
    assert signals == [3] * len(frames) + [0] * (20 - len(frames))
    assert minutes == [] and days == [bar_record(market="", code="ok")] * len(frames)
    assert session.eval("(h.get_order_change_list(), h.get_equity_list())") == [[], []]
    lines = peer.wait_for(lambda: (lambda got: got if len(got) >= len(frames) else None)(bad_push_lines(peer)),
                          what="log lines")
    assert len(lines) == len(frames)
    # One source site per kind of message. Each line leaves from a task of its
    # own, so lines may arrive out of order: sites are counted, not matched.
    per_kind = Counter(name for name, _ in frames)
    per_site = Counter(lines)
    assert len(per_site) == 4
    assert sorted(per_site.values()) == sorted(per_kind.values())
    assert all(f.startswith("src/") for f, _ in per_site)


def test_unknown_names_are_ignored_without_a_line(peer, session):
    names = ["rtmindata", "RTMINDATA", "RtMinDat", "RtMinDataX", " RtMinData", "", "NoticeUpdateTimeline",
             "OneOrderStatusChangeX", "Unknown"]
    signals, minutes, days = pushed(peer, session, *(push_frame(n, RtBar(code="x")) for n in names))
    assert [signals, minutes, days] == [[0] * 20, [], []]
    time.sleep(0.3)  # a log line would leave from a task of its own
    assert bad_push_lines(peer) == []


def test_pushes_between_replies(peer, session):
    # The terminal pushes before it answers, and between the two frames of a
    # subscription: the call returns with every push before its reply queued,
    # in arrival order across kinds.
    def days_with_pushes(frame):
        peer.push("RtMinData", RtBar(datetime=1))
        peer.push("NoticeUpdateTimeLine")
        peer.push("RtDayData", RtBar(datetime=2))
        return schema.message("TradingDays")(days=[20240102])

    def topic_with_pushes(frame):
        peer.push("RtMinData", RtBar(datetime=frame.frame_type))
        return None

    peer.handlers[TRADING_DAYS] = days_with_pushes
    peer.topic_handler = topic_with_pushes
    assert session.eval(BARRIER) == [20240102]
    assert session.eval("h.subscribe_topic('x', '')") is None
    signals, minutes, days = drain_all(session)
    assert signals[:6] == [1, 2, 3, 1, 1, 0]
    assert [b["datetime"] for b in minutes] == [1, 6002, 6004]
    assert [b["datetime"] for b in days] == [2]


def test_a_drain_that_fails_keeps_its_entries(peer, session):
    # Allocations fail from the n-th on while the drain makes its objects: it
    # raises MemoryError and the entries stay queued, ahead of later ones.
    s = session
    s.run("""
import _testcapi
def attempt(n):
    _testcapi.set_nomemory(n, 0)
    try:
        got = h.get_mink_data()
    except MemoryError:
        got = None
    finally:
        _testcapi.remove_mem_hooks()
    return None if got is None else [b.datetime for b in got]
""")
    outcomes = []
    # Every third attempt has room enough.
    for i in range(12):
        peer.send_raw(push_frame("RtMinData", RtBar(datetime=2 * i, code="a")) +
                      push_frame("RtMinData", RtBar(datetime=2 * i + 1, code="b")))
        s.eval(BARRIER)
        outcomes.append(s.eval(f"attempt({i // 3 if i % 3 else 100_000})"))
    assert None in outcomes and any(outcomes), outcomes
    seen = [d for got in outcomes if got for d in got] + [b["datetime"] for b in s.eval("h.get_mink_data()")]
    assert seen == list(range(24))


# ---- the bundled terminal ----------------------------------------------------------------

def test_topics_of_the_bundled_terminal(make_peer):
    peer = make_peer(handlers=services.handlers())
    t = topics.Topics(peer, burst=3)
    s = ClientSession(peer.dir)
    try:
        s.run("import halvex_core as h")
        assert s.eval("h.subscribe_topic('RtMinData', 'SZSE.000001')") is None
        assert s.eval("h.subscribe_topic('RtDayData', 'SHFE.rb2410')") is None
        assert s.eval("h.subscribe_topic('NoticeUpdateTimeLine', '')") is None
        s.eval(BARRIER)
        signals, minutes, days = drain_all(s)
        assert signals[:8] == [1, 1, 1, 3, 3, 3, 2, 0]
        sent = [m for name, m in t.pushed if name == "RtMinData"]
        assert minutes == [bar_record(market="szse", datetime=m.datetime, code="000001", open=m.open, high=m.high,
                                      low=m.low, close=m.close, settlement=m.settlement, volume=m.volume,
                                      total_turnover=m.total_turnover) for m in sent]
        assert [d["code"] for d in days] == ["rb2410"] * 3

        assert t.publish("RtMinData", 2) == 2
        s.eval(BARRIER)
        assert [b["datetime"] for b in s.eval("h.get_mink_data()")] == [m.datetime for n, m in t.pushed[-2:]]
        assert s.eval("h.unsubscribe_topic('RtMinData', 'SZSE.000001')") is None
        assert t.publish("RtMinData", 2) == 0
        assert s.raises("h.subscribe_topic('RtMinData', 'SZSE.999999')").args == ["未找到合约：SZSE.999999"]
        assert s.raises("h.subscribe_topic('Nope', '')").args == ["不支持的主题：Nope"]
    finally:
        s.close()


def test_order_and_equity_changes_of_the_bundled_terminal(make_peer):
    sim = sim_accounts.SimAccounts()
    peer = make_peer(handlers=services.handlers(sim=sim))
    t = topics.Topics(peer, sim=sim)
    s = ClientSession(peer.dir)
    try:
        s.run("import halvex_core as h")
        assert s.eval("h.subscribe_topic('OneOrderStatusChange', '20001')") is None
        assert s.eval("h.subscribe_topic('OneAccountEquityChange', '')") is None
        # A market buy fills at once; a limit far below stays pending, and its
        # cancellation is a change too. An order of another account is pushed
        # only to the subscription for every account.
        filled = s.eval("h.insert_order(20001, 'SZSE.000001', 0.0, 100.0, 1, 2, 1)")
        pending = s.eval("h.insert_order(20001, 'SZSE.000001', 9.0, 100.0, 1, 1, 1)")
        s.eval(f"h.cancel_order(20001, {pending})")
        s.eval("h.insert_order(20002, 'SHFE.rb2410', 0.0, 1.0, 1, 2, 1)")
        signals, changes, equities = s.eval(
            "([h.get_signal() for _ in range(12)], h.get_order_change_list(), h.get_equity_list())")
        expected = [(name, m) for name, m in t.pushed]
        assert signals[:len(expected)] == [5 if name == "OneOrderStatusChange" else 4 for name, _ in expected]
        assert set(signals[len(expected):]) == {0}
        assert [(c["account_id"], c["sys_id"]) for c in changes] == [
            (m.account_id, m.sys_id) for name, m in expected if name == "OneOrderStatusChange"]
        assert {c["account_id"] for c in changes} == {20001} and {c["sys_id"] for c in changes} >= {filled, pending}
        assert [(e["id"], e["valid_cash"]) for e in equities] == [
            (m.id, m.valid_cash) for name, m in expected if name == "OneAccountEquityChange"]
        assert {e["id"] for e in equities} == {20001, 20002}
        assert equities[-1] == s.eval("h.get_account_equity(20002)")
        assert s.eval("h.unsubscribe_topic('OneAccountEquityChange', '')") is None
        s.eval("h.insert_order(20002, 'SHFE.rb2410', 0.0, 1.0, 2, 2, 2)")
        assert s.eval("(h.get_equity_list(), h.get_order_change_list())") == [[], []]
    finally:
        s.close()


# ---- a drain racing a flood ------------------------------------------------------------

FLOOD = 100_000

FLOOD_CLIENT = r"""
import ctypes, sys, threading
import halvex_core as h

class Mallinfo2(ctypes.Structure):
    _fields_ = [(n, ctypes.c_size_t) for n in
                "arena ordblks smblks hblks hblkhd usmblks fsmblks uordblks fordblks keepcost".split()]
libc = ctypes.CDLL(None)
libc.mallinfo2.restype = Mallinfo2
def in_use():
    m = libc.mallinfo2()
    return m.uordblks + m.hblkhd

def barrier():
    h.get_trading_days('SZSE', '2024-01-02', '2024-01-03')

def step(text):
    print(text, flush=True)
    sys.stdin.readline()

barrier()
base = in_use()
# Phase 1: nothing drains while the flood arrives; then one drain takes it all.
step("flood 1")
barrier()
held = in_use() - base
bars = h.get_mink_data()
codes = [h.get_signal() for _ in range(len(bars) + 1)]
got = [b.datetime for b in bars]
assert got == list(range(%(n)d)), (len(got), got[:5])
assert codes == [1] * %(n)d + [0], codes[-3:]
del bars, codes, got
after = in_use() - base
# Under the address sanitizer malloc is not glibc's, and freed memory waits
# in quarantine: nothing to measure there.
checked = "libasan" not in open("/proc/self/maps").read()
print("memory", int(checked), held, after, flush=True)

# Phase 2: a thread drains while the flood arrives.
seen = []
stop = threading.Event()
def drainer():
    while not stop.is_set():
        seen.extend(b.datetime for b in h.get_mink_data())
t = threading.Thread(target=drainer)
t.start()
step("flood 2")
barrier()
stop.set()
t.join()
seen.extend(b.datetime for b in h.get_mink_data())
assert seen == list(range(%(n)d, 2 * %(n)d)), (len(seen), len(set(seen)))
print("phase 2", len(seen), flush=True)
""" % {"n": FLOOD}


def test_a_drain_loses_nothing_while_the_terminal_floods(peer, start_client):
    peer.handlers[TRADING_DAYS] = schema.message("TradingDays")(days=[20240102])

    # Built by hand around one encoded bar: field 1 (the datetime) first.
    head = service_message(kind=0, message_name="RtMinData")
    rest = RtBar(market=1, code="000001", close=1.5).SerializeToString()

    def flood(first):
        return b"".join(wire.frame(head + b"\x08" + wire.varint(i) + rest) for i in range(first, first + FLOOD))

    client = start_client(FLOOD_CLIENT)
    client.expect("flood 1", 60)
    assert peer.send_raw(flood(0))
    client.send("")
    line = client.read_line(300)
    assert line.startswith("memory"), line
    checked, held, after = map(int, line.split()[1:])
    if checked:
        # The queued bars took their room, and the drain gave it back.
        assert held > FLOOD * 100, held
        assert after < held / 20, (held, after)
    client.expect("flood 2", 300)
    # The drainer runs while the bytes arrive; the barrier goes once they
    # are all on their way.
    assert peer.send_raw(flood(FLOOD))
    client.send("")
    client.expect(f"phase 2 {FLOOD}", 300)
    client.wait(60).check()
