"""The end of a program while other threads are inside the module: a daemon
thread waiting in a call, or in get_performance's polling, and the link
still delivering replies and pushes while the interpreter ends. The process
must end with the main thread's status and nothing on standard error (no
abort, no sanitizer report), whatever the threads were doing."""

import signal
import threading
import time

import pytest

from hvx_peer import NO_REPLY, READ, schema, wire

TRADING_DAYS = ("DataFetcher", "GetTradingDays")
QUERY_TASK_STATUS = ("TaskService", "QueryTaskStatus")
DAYS = schema.message("TradingDays")(days=[20240102])
QUEUED = schema.message("TaskStatus")(status=1)
RtBar = schema.message("RtBar")
EXIT_LINE = "main thread ends"

CALL = "h.get_trading_days('SZSE', '2024-01-02', '2024-01-10')"
POLL = "h.get_performance(99)"


def child(calls: list[str]) -> str:
    """A program whose daemon threads each make one of calls while its main
    thread ends: it announces its end with a log line, which the terminal
    takes as its cue."""
    return f"""
import atexit, threading, time
import halvex_core as h
for call in {calls!r}:
    threading.Thread(target=lambda c=call: eval(c), daemon=True).start()
time.sleep(0.3)
atexit.register(h.log.output, {EXIT_LINE!r})
print("main done")
"""


def on_exit_line(peer, action):
    """Runs action once the child's last log line has arrived."""

    def watch():
        peer.wait_for(lambda: any(EXIT_LINE.encode() in f.payload for f in peer.frames_of_type(wire.FRAME_LOG_RECORD)),
                      timeout=20, what="the exit line")
        action()
        acted.set()

    acted = threading.Event()

    threading.Thread(target=watch, daemon=True).start()
    return acted


def reply_to_all(peer):
    for frame in peer.calls(*TRADING_DAYS):
        peer.reply(frame.id, DAYS)


def push_bars(peer):
    """From the link's start to the program's end: a bar pushed without pause."""
    peer.wait_connected()
    deadline = time.monotonic() + 30
    i = 0
    while time.monotonic() < deadline and peer.push("RtMinData", RtBar(datetime=i, market=1, code="000001")):
        i += 1


CASES = {
    # (the daemon threads' calls, what the terminal does when the main thread ends)
    "reply arrives after the main thread ended": ([CALL], reply_to_all),
    "terminal never answers": ([CALL], None),
    "polling a task that stays queued": ([POLL], None),
    "several threads at once": ([CALL, CALL, POLL, POLL, CALL], reply_to_all),
    "link ends during exit": ([CALL, POLL, CALL], lambda peer: peer.close()),
}


@pytest.mark.parametrize("calls, at_exit", CASES.values(), ids=CASES.keys())
def test_program_ends_cleanly_while_threads_wait(make_peer, run_client, calls, at_exit):
    peer = make_peer()
    peer.handlers[TRADING_DAYS] = lambda call: NO_REPLY
    peer.handlers[QUERY_TASK_STATUS] = lambda call: QUEUED
    acted = on_exit_line(peer, lambda: at_exit(peer)) if at_exit is not None else None
    result = run_client(child(calls), timeout=60)
    assert (result.returncode, result.stderr, result.stdout) == (0, "", "main done\n")
    if acted is not None:
        assert acted.wait(10)
    # Every thread was inside its call when the program ended.
    assert len(peer.calls(*TRADING_DAYS)) == calls.count(CALL)
    assert len(peer.calls(*QUERY_TASK_STATUS)) >= calls.count(POLL)


@pytest.mark.parametrize("calls", [[], [CALL]], ids=["no thread waits", "a thread waits"])
def test_program_ends_cleanly_while_pushes_arrive(make_peer, run_client, calls):
    # The link goes on reading until the process stops it; what it reads
    # then must not reach objects the end of the process destroys. Where it
    # did, about one exit in three showed it: a few exits make it likely.
    for _ in range(5):
        peer = make_peer()
        peer.handlers[TRADING_DAYS] = lambda call: NO_REPLY
        pushing = threading.Thread(target=push_bars, args=(peer,), daemon=True)
        pushing.start()
        result = run_client(child(calls), timeout=60)
        assert (result.returncode, result.stderr, result.stdout) == (0, "", "main done\n")
        pushing.join(30)
        assert not pushing.is_alive()


def test_the_programs_last_log_lines_go_out_before_the_link_stops(peer, run_client):
    result = run_client("""
import halvex_core as h
for i in range(500):
    h.log.output(f"line {i}")
""", timeout=60)
    assert (result.returncode, result.stderr) == (0, "")
    lines = [f.payload for f in peer.wait_for_frames(500, frame_type=wire.FRAME_LOG_RECORD)]
    assert lines == [f"line {i}\n".encode() for i in range(500)]


# What the link still has to write when the program ends: lines queued faster
# than the terminal reads them, and a call's frame part-way out.

def many_lines(n: int) -> str:
    """A program that queues n log lines and ends; its first atexit function
    (so the last to run) says "ending" as the interpreter starts to finish."""
    return f"""
import atexit
import halvex_core as h
atexit.register(print, "ending", flush=True)
for i in range({n}):
    h.log.output(f"line {{i}}")
"""


def log_lines(peer) -> list[bytes]:
    return [f.payload for f in peer.frames_of_type(wire.FRAME_LOG_RECORD)]


def test_every_line_reaches_a_slow_terminal_in_order_before_the_program_ends(make_peer, run_client):
    # About 350 kB at 120 kB/s: the terminal reads for some 3 s after the
    # program has queued the last line, without pause.
    n = 10_000
    peer = make_peer(read_rate=120_000)
    result = run_client(many_lines(n), timeout=120)
    assert (result.returncode, result.stderr, result.stdout) == (0, "", "ending\n")
    peer.wait_closed(READ, timeout=30)
    assert log_lines(peer) == [f"line {i}\n".encode() for i in range(n)]
    assert peer.errors == []


def test_a_terminal_that_reads_nothing_holds_the_end_up_about_a_second(make_peer, start_client):
    peer = make_peer(reading=False)
    client = start_client(many_lines(20_000))
    assert client.read_line(timeout=60) == "ending"
    ending = time.monotonic()
    result = client.wait(60)
    # A second with nothing moving, not the half minute the end waits at
    # most for a terminal that does read.
    assert time.monotonic() - ending < 10
    assert (result.returncode, result.stderr) == (0, "")


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM], ids=["Ctrl-C", "SIGTERM"])
def test_a_signal_during_the_wait_ends_the_program_at_once(make_peer, start_client, sig):
    # Some 700 kB for a terminal reading 50 kB/s: the wait would last about
    # 14 s; the signal, sent until the program is gone, ends it within it.
    n = 20_000
    peer = make_peer(read_rate=50_000)
    client = start_client(many_lines(n))
    assert client.read_line(timeout=60) == "ending"
    deadline = time.monotonic() + 60
    while client.alive and time.monotonic() < deadline:
        client.proc.send_signal(sig)
        time.sleep(0.1)
    result = client.wait(10)
    assert result.returncode == -sig
    assert len(log_lines(peer)) < n


def test_ctrl_c_then_the_end_still_delivers_the_frame_stuck_part_way(make_peer, start_client):
    peer = make_peer(reading=False)
    # No answer: the program has ended by the time the frame is read.
    peer.handlers[("DataFetcher", "GetStockInfo")] = lambda call: NO_REPLY
    # A frame of some 6 MB, far more than the pipe holds.
    client = start_client("""
import halvex_core as h
ids = ['SZSE.%06d' % i for i in range(500000)]
print("calling", flush=True)
h.get_stock_info(ids)
""")
    assert client.read_line(timeout=60) == "calling"
    peer.wait_for(lambda: peer.unread() > 0, timeout=60, what="the frame part-way out")
    client.proc.send_signal(signal.SIGINT)
    # The program ends with KeyboardInterrupt; the terminal reads again
    # shortly after, while the end waits for the frame.
    peer.wait_for(lambda: "KeyboardInterrupt" in client.stderr, timeout=30, what="the program's KeyboardInterrupt")
    time.sleep(0.15)
    peer.reading.set()
    result = client.wait(60)
    assert result.returncode == -signal.SIGINT
    peer.wait_closed(READ, timeout=30)
    # The frame arrived whole, and the stream ended after it.
    [frame] = peer.calls("DataFetcher", "GetStockInfo")
    assert frame.error is None and frame.length > 6_000_000
    assert peer.errors == []
