"""A terminal that stops reading what the module writes: a call whose frame
is stuck on the full pipe, a call or a set_task_id queued behind it, each
waits with the interpreter let go (other threads run) and ends with
KeyboardInterrupt on Ctrl-C. A frame given up before any of it went out is
taken back whole, and one being written is finished, so a terminal that reads
again finds the stream framed."""

import signal

import pytest

from hvx_peer import schema, wire

BIG = "h.get_stock_info(ids)"  # a frame of some 6 MB, far more than the pipe holds
SMALL = "h.get_trading_days('SZSE', '2024-01-02', '2024-01-10')"
TASK_ID = "h.set_task_id(555)"
AFTER = "written after the interrupt"


def child(blocked: str, behind: str | None) -> str:
    """The main thread makes `blocked`, or, with `behind`, a daemon thread
    makes it and the main thread makes `behind` once told that the first
    frame is stuck. Then one log line, and the program waits for its standard
    input to end."""
    return f"""
import sys, threading, time
import halvex_core as h
ids = ['SZSE.%06d' % i for i in range(500000)]
ticks = None  # counted from the call on
def ticker():
    global ticks
    while True:
        time.sleep(0.01)
        if ticks is not None:
            ticks += 1
            if ticks == 20:
                print("ticked", flush=True)
threading.Thread(target=ticker, daemon=True).start()
if {behind is not None}:
    threading.Thread(target=lambda: {blocked}, daemon=True).start()
    sys.stdin.readline()
print("calling", flush=True)
ticks = 0
try:
    {behind or blocked}
    print("returned", flush=True)
except KeyboardInterrupt:
    # Other threads ran during the wait: a ticker of 10 ms ticked through it.
    print("interrupted", ticks >= 20, flush=True)
h.log.output({AFTER!r})
sys.stdin.read()
"""


CASES = {
    # (the call blocked on the pipe, the one queued behind it, the frames a terminal that reads again finds)
    "a call whose frame is stuck part-way": (BIG, None, ["GetStockInfo"]),
    "a call queued behind a stuck frame": (BIG, SMALL, ["GetStockInfo"]),
    "set_task_id queued behind a stuck frame": (BIG, TASK_ID, ["GetStockInfo"]),
}


@pytest.mark.parametrize("blocked, behind, frames", CASES.values(), ids=CASES.keys())
def test_ctrl_c_ends_a_write_the_terminal_does_not_read(make_peer, start_client, blocked, behind, frames):
    peer = make_peer(reading=False)
    peer.handlers[("DataFetcher", "GetStockInfo")] = schema.message("StockInfoList")()
    client = start_client(child(blocked, behind))
    stuck = lambda: peer.unread() > 0  # noqa: E731
    if behind is not None:
        peer.wait_for(stuck, timeout=60, what="the first frame part-way out")
        client.send("go")
    assert client.read_line(timeout=60) == "calling"
    peer.wait_for(stuck, timeout=60, what="the first frame part-way out")
    assert client.read_line(timeout=60) == "ticked"
    client.proc.send_signal(signal.SIGINT)
    assert client.read_line(timeout=30) == "interrupted True"
    # The terminal reads again: the frame being written when Ctrl-C came,
    # whole, then the log line written after; nothing of what was given up.
    peer.reading.set()
    peer.wait_for(lambda: any(f.text == AFTER + "\n" for f in peer.frames_of_type(wire.FRAME_LOG_RECORD)),
                  timeout=30, what="the line written after the interrupt")
    result = client.wait(30)
    assert (result.returncode, result.stderr) == (0, "")
    assert [f.method for f in peer.frames if f.frame_type == wire.FRAME_REMOTE_CALL] == frames
    assert [f.frame_type for f in peer.frames] == [wire.FRAME_REMOTE_CALL, wire.FRAME_LOG_RECORD]
    assert all(f.error is None for f in peer.frames) and peer.errors == []
