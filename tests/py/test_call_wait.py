"""How a call waits, seen from the process making it: other threads run while
a call waits on a silent terminal, a signal ends the wait, the child of a fork
has no link, and the replies a call cannot use end it with the right error."""

import os

import pytest

from hvx_peer import NO_REPLY, Reply, schema, status_section, wire
from peer_session import peer_session

NOT_CONNECTED = "调用接口失败，尚未连接到HVX！"
TRADING_DAYS = ("DataFetcher", "GetTradingDays")
DAYS_CALL = "h.get_trading_days('SZSE', '2024-01-02', '2024-01-10')"
DAYS = schema.message("TradingDays")(days=[20240102, 20240103])
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")


def answer_after_the_first(peer, late=None):
    """GetTradingDays: the first call gets no answer; each later one gets DAYS,
    preceded by `late` sent for the first call's id."""
    calls = []

    def handler(call):
        calls.append(call)
        if len(calls) == 1:
            return NO_REPLY
        if late is not None:
            peer.reply(calls[0].id, late)
        return DAYS

    peer.handlers[TRADING_DAYS] = handler
    return calls


def test_other_threads_run_while_a_call_waits_and_sigint_ends_the_wait(peer, start_client):
    calls = answer_after_the_first(peer, late=schema.message("TradingDays")(days=[19990101]))
    client = start_client(f"""
import os, signal, sys, threading, time
import halvex_core as h
beats = []
def other():
    sys.stdin.readline()  # the terminal has the call
    # Runs only if the waiting call has let go of the interpreter.
    for _ in range(5):
        beats.append(time.monotonic())
        time.sleep(0.05)
    os.kill(os.getpid(), signal.SIGINT)
threading.Thread(target=other).start()
try:
    {DAYS_CALL}
    print("returned")
except KeyboardInterrupt:
    print("interrupted after", len(beats), "beats")
print({DAYS_CALL})
""")
    peer.wait_for_call(*TRADING_DAYS, timeout=30)
    client.send("go")
    result = client.wait(30).check()
    assert result.stdout.splitlines() == ["interrupted after 5 beats", "[20240102, 20240103]"]
    assert len(calls) == 2


# Client code of the fork tests: what a child tries (set_task_id, then a
# call), each outcome; and the parent's wait for a child, which is killed
# (and said to have hung) once the bound has passed.
CHILD_HELPERS = f'''
def child_outcome():
    outcome = []
    for call in (lambda: h.set_task_id(555), lambda: {DAYS_CALL}):
        try:
            call()
            outcome.append("returned")
        except ValueError as e:
            outcome.append(e.args[0])
    return outcome
def reap(pid, bound):
    deadline = time.monotonic() + bound
    while os.waitpid(pid, os.WNOHANG) == (0, 0):
        if time.monotonic() > deadline:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            print("child hung", flush=True)
            return
        time.sleep(0.01)
'''


# A child forked through the C library's fork() does not run the
# interpreter's fork hooks (a C library that forks and returns to Python does
# the same).
FORKS = {"os.fork": "os.fork()", "the C library's fork": "ctypes.PyDLL(None).fork()"}


@pytest.mark.parametrize("fork", FORKS.values(), ids=FORKS.keys())
def test_the_child_of_a_fork_has_no_link(peer, run_client, fork):
    # Children made while another thread queues log lines, each ending
    # through the interpreter's end (and the module's): every call there fails
    # at once, none of it reaches the terminal, and each child ends at once;
    # the parent's link goes on as if they had never been.
    peer.handlers[TRADING_DAYS] = DAYS
    result = run_client(f"""
import ctypes, os, sys, threading, time, warnings
warnings.simplefilter("ignore", DeprecationWarning)  # fork with the runtime's threads
import halvex_core as h
{CHILD_HELPERS}
print("parent", {DAYS_CALL}, flush=True)
def lines():
    n = 0
    while True:
        h.log.output("parent line %d" % n)
        n += 1
        if n % 10 == 0:
            time.sleep(0.001)
threading.Thread(target=lines, daemon=True).start()
time.sleep(0.05)
for _ in range(5):
    pid = {fork}
    if pid == 0:
        start = time.monotonic()
        h.log.output("from the child")
        print("child", *child_outcome(), time.monotonic() - start < 5, flush=True)
        sys.exit(0)
    reap(pid, 10)
h.log.output("from the parent")
print("parent", {DAYS_CALL}, flush=True)
""", timeout=120).check()
    assert result.stdout.splitlines() == ["parent [20240102, 20240103]"] + [
        f"child {NOT_CONNECTED} {NOT_CONNECTED} True"] * 5 + ["parent [20240102, 20240103]"]
    assert len(peer.calls(*TRADING_DAYS)) == 2
    texts = lambda: [f.text for f in peer.frames_of_type(wire.FRAME_LOG_RECORD)]
    peer.wait_for(lambda: "from the parent\n" in texts())
    assert "from the child\n" not in texts()
    assert {f.frame_type for f in peer.frames} == {wire.FRAME_REMOTE_CALL, wire.FRAME_LOG_RECORD}
    assert all(f.error is None for f in peer.frames) and peer.errors == []


def test_a_fork_child_writes_nothing_while_the_parent_writes_large_requests(peer, run_client):
    # The parent's large requests go out in many writes; the children are made
    # while one is part-way out, so their writes would land inside it.
    peer.handlers[("DataFetcher", "GetStockInfo")] = schema.message("StockInfoList")()
    peer.handlers[TRADING_DAYS] = DAYS
    result = run_client(f"""
import os, threading, time, warnings
warnings.simplefilter("ignore", DeprecationWarning)  # fork with the runtime's threads
import halvex_core as h
{CHILD_HELPERS}
ids = ["SZSE.%06d" % i for i in range(100000)]
done = False
sending = threading.Event()
def large():
    n = 0
    while not done and n < 100:  # a bound on what the terminal keeps, should a child hang
        sending.set()
        h.get_stock_info(ids)
        n += 1
    print("parent sent", n > 0, flush=True)
writer = threading.Thread(target=large)
writer.start()
sending.wait(30)
time.sleep(0.3)  # most likely part-way out by now
for _ in range(5):
    pid = os.fork()
    if pid == 0:
        outcome = child_outcome()
        h.log.output("from the child")
        print("child", *outcome, flush=True)
        os._exit(0)
    reap(pid, 20)
    time.sleep(0.05)
done = True
writer.join()
print("parent", {DAYS_CALL})
""", timeout=120).check()
    assert result.stdout.splitlines() == [f"child {NOT_CONNECTED} {NOT_CONNECTED}"] * 5 + [
        "parent sent True", "parent [20240102, 20240103]"]
    assert result.stderr == ""
    # Every frame the terminal got is the parent's, whole.
    assert {f.frame_type for f in peer.frames} == {wire.FRAME_REMOTE_CALL}
    assert {f.method for f in peer.frames} == {"GetStockInfo", "GetTradingDays"}
    assert len(peer.calls(*TRADING_DAYS)) == 1
    assert all(f.error is None for f in peer.frames) and peer.errors == []


FORKED_IN_A_CALL = {
    # (the terminal reads, a call a daemon thread makes first, the main thread's call)
    "its frame part-way out": (False, None, "h.get_stock_info(ids)"),
    "its frame in line behind a stuck one": (False, "h.get_stock_info(ids)", DAYS_CALL),
    "its frame written, no reply yet": (True, None, DAYS_CALL),
}


@pytest.mark.parametrize("reading, ahead, call", FORKED_IN_A_CALL.values(), ids=FORKED_IN_A_CALL.keys())
def test_a_child_forked_by_a_signal_handler_inside_a_call_leaves_it_at_once(make_peer, start_client,
                                                                            reading, ahead, call):
    peer = make_peer(reading=reading)
    peer.handlers[("DataFetcher", "GetStockInfo")] = schema.message("StockInfoList")()
    peer.handlers[TRADING_DAYS] = lambda call: NO_REPLY
    client = start_client(f"""
import os, signal, sys, threading, time, warnings
warnings.simplefilter("ignore", DeprecationWarning)  # fork with the runtime's threads
import halvex_core as h
ids = ["SZSE.%06d" % i for i in range(500000)]  # some 7 MB: more than the pipe holds
def fork_here(signum, frame):
    pid = os.fork()
    if pid == 0:
        return  # the child goes on inside the call
    def watch():
        deadline = time.monotonic() + 20
        while os.waitpid(pid, os.WNOHANG) == (0, 0):
            if time.monotonic() > deadline:
                os.kill(pid, 9)
                print("child hung", flush=True)
                break
            time.sleep(0.01)
        print("parent done", flush=True)
        os._exit(0)  # the parent's own call still waits
    threading.Thread(target=watch, daemon=True).start()
signal.signal(signal.SIGALRM, fork_here)
if {ahead is not None}:
    threading.Thread(target=lambda: {ahead}, daemon=True).start()
    sys.stdin.readline()
print("calling", flush=True)
start = time.monotonic()
signal.setitimer(signal.ITIMER_REAL, 0.5)
try:
    {call}
    print("returned", flush=True)
except ValueError as e:
    print("child", e.args[0], time.monotonic() - start < 5, flush=True)
os._exit(0)
""")
    if ahead is not None:
        peer.wait_for(lambda: peer.unread() > 0, timeout=60, what="the first frame part-way out")
        client.send("go")
    result = client.wait(60)
    assert result.stdout.splitlines() == ["calling", f"child {NOT_CONNECTED} True", "parent done"]
    assert (result.returncode, result.stderr) == (0, "")
    if reading:
        # Nothing of the child's reached the terminal.
        assert [f.method for f in peer.frames] == ["GetTradingDays"]


def packed(field: int, payload: bytes) -> bytes:
    return wire.varint(field << 3 | 2) + wire.varint(len(payload)) + payload


def varints(*values: int) -> bytes:
    return b"".join(wire.varint(v & (2**64 - 1)) for v in values)


def doubles(*values: float) -> bytes:
    import struct
    return struct.pack(f"<{len(values)}d", *values)


def tick_list(*ticks: bytes) -> bytes:
    return b"".join(packed(1, t) for t in ticks)


OK = status_section(0)
TICK_CALL = "[(t.ask, t.bid_vol) for t in h.get_tick('SZSE.000001', '2024-01-02', 0, 0)]"

# (what, call, method, reply, the result or the exception and its text)
REPLIES = [
    ("packed trading days", DAYS_CALL, "GetTradingDays", packed(1, varints(20240102, 20240103)),
     [20240102, 20240103]),
    ("unpacked then packed trading days", DAYS_CALL, "GetTradingDays",
     b"\x08" + varints(20240102) + packed(1, varints(20240103)), [20240102, 20240103]),
    ("packed ask and bid volumes", TICK_CALL, "GetTickData",
     tick_list(packed(16, doubles(9.5, 9.6)) + packed(19, doubles(100.0))), [[[9.5, 9.6], [100.0]]]),
    ("packed run cut short", DAYS_CALL, "GetTradingDays", packed(1, b"\x81"), ("ValueError", "Unexpected EOF")),
    ("body section longer than the frame", DAYS_CALL, "GetTradingDays",
     Reply(raw=OK + b"\x0a\x10\x08\x01"), ("ValueError", "Truncated message")),
    ("body section longer than the frame, at a field end", TICK_CALL, "GetTickData",
     Reply(raw=OK + b"\x0a\x40" + tick_list(b"")), ("ValueError", "Truncated message")),
]


@pytest.fixture(scope="module")
def session(tmp_path_factory):
    with peer_session(tmp_path_factory, clean=False) as peer_and_session:
        yield peer_and_session


@pytest.mark.parametrize("what,call,method,reply,expected", REPLIES, ids=[r[0] for r in REPLIES])
def test_reply_bytes(session, what, call, method, reply, expected):
    peer, s = session
    peer.handlers[("DataFetcher", method)] = reply
    result = s.result(call)
    if isinstance(expected, tuple):
        assert (result.type, *result.args) == expected
    else:
        assert result == expected


@pytest.mark.skipif(SANITIZED, reason="the sanitizer's shadow memory needs an unlimited address space")
def test_running_out_of_memory_while_decoding_raises_memory_error(peer, run_client):
    # Eight million empty ticks in a 16 MiB frame: the frame fits, the records
    # (gigabytes) do not, and the allocation that fails is large enough to
    # leave room for everything else.
    peer.handlers[("DataFetcher", "GetTickData")] = tick_list(b"") * 8_000_000
    peer.handlers[TRADING_DAYS] = DAYS
    result = run_client(f"""
import resource, time
import halvex_core as h
{DAYS_CALL}  # every runtime thread is started before the limit
time.sleep(0.2)
with open("/proc/self/status") as f:
    size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
resource.setrlimit(resource.RLIMIT_AS, (size + (256 << 20), resource.RLIM_INFINITY))
try:
    h.get_tick('SZSE.000001', '2024-01-02', 0, 0)
    print("returned")
except MemoryError as e:
    print("MemoryError", *e.args)
print({DAYS_CALL})
""", timeout=60).check()
    assert result.stdout.splitlines() == ["MemoryError", "[20240102, 20240103]"]
