"""The end of a program while other threads are inside the module: a daemon
thread waiting in a call, or in get_performance's polling, and the link
still delivering replies and pushes while the interpreter ends. The process
must end with the main thread's status and nothing on standard error (no
abort, no sanitizer report), whatever the threads were doing."""

import threading
import time

import pytest

from hvx_peer import NO_REPLY, schema, wire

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
