"""How fast ticks and bars reach Python code: get_tick and get_kdata against the
terminal peer, next to the official protobuf runtime parsing the same reply
body and reading every field.

    .venv/bin/python bench/fetch.py [--sizes 100000,1000000] [--repeat 3]

For each size the peer holds a reply encoded beforehand (so that its own
encoding is not timed) and writes it as it is. Our time runs from the call to
the last attribute of the last record read; the protobuf time from
FromString over the body bytes to the same reads. Every attribute of every
record is read once, the elements of list fields included. Each measurement
runs in a fresh process; the best of --repeat runs is shown, with the peak
memory the step added to the process (resident set, Linux).
"""

from __future__ import annotations

import argparse
import contextlib
import json
import os
import random
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "peer"))

from hvx_peer import NO_REPLY, Peer, wire  # noqa: E402
from hvx_peer.peer import service_message, status_section  # noqa: E402
from hvx_peer.schema import message  # noqa: E402

TICK_SCALARS = ["datetime", "prev_close", "num_trades", "volume", "total_turnover", "trading_phase_code", "last",
                "open", "high", "low", "close", "open_interest", "prev_settlement", "limit_up", "limit_down",
                "settlement"]
TICK_LISTS = ["ask", "bid", "ask_vol", "bid_vol"]
BAR_SCALARS = ["datetime", "open", "high", "low", "close", "volume", "total_turnover", "open_interest"]

# Both sides read with the same code: one attrgetter for the scalars, then
# every element of every list field.
MEASURE = r'''
import json, operator, re, sys, time

def status(key):
    return int(re.search(key + r":\s+(\d+)", open("/proc/self/status").read()).group(1)) * 1024

SCALARS, LISTS = json.loads(sys.argv[1]), json.loads(sys.argv[2])
scalars = operator.attrgetter(*SCALARS)
lists = operator.attrgetter(*LISTS) if LISTS else None

def read_all(records):
    n = 0
    for r in records:
        scalars(r)
        if lists is not None:
            for values in lists(r):
                tuple(values)
        n += 1
    return n

def measured(fetch):
    open("/proc/self/clear_refs", "w").write("5")   # restart the peak
    base = status("VmRSS")
    t0 = time.perf_counter()
    n = read_all(fetch())
    t1 = time.perf_counter()
    print(json.dumps({"seconds": t1 - t0, "peak": status("VmHWM") - base, "records": n}), flush=True)
'''

# The fetch of size records of a kind ("tick" or "bar") from the peer, and the
# protobuf runtime's parse of the same body bytes into its element container
# (bench/memory.py measures the same two).
OUR_FETCH = r'''
import halvex_core as h
def our_fetch(kind, size):
    if kind == "tick":
        return h.get_tick(f"SZSE.N{size}", "2024-03-01", 0, 0)
    return h.get_kdata([f"SZSE.N{size}"], "min", 1, "2024-03-01", "2024-03-01", 0, False, False)[0]
'''

PROTOBUF_PARSE = r'''
def parse(kind, data):
    if kind == "tick":
        return message("TickDataList").FromString(data).ticks
    return message("KdataList").FromString(data).instruments[0].bars
'''

OURS = MEASURE + OUR_FETCH + r'''
measured(lambda: our_fetch(sys.argv[3], int(sys.argv[4])))
'''

PROTOBUF = MEASURE + PROTOBUF_PARSE + r'''
sys.path.insert(0, sys.argv[5])
from hvx_peer.schema import message
kind, data = sys.argv[3], open(sys.argv[4], "rb").read()
measured(lambda: parse(kind, data))
'''


def varint(n: int) -> bytes:
    return wire.varint(n)


def tick_body(size: int) -> bytes:
    """A TickDataList of size ticks: 512 distinct ticks repeated with fresh times."""
    rng = random.Random(7)
    pieces = []
    for i in range(512):
        p = 10 + rng.random()
        t = message("TickData")(
            datetime=1709256600000 + i * 3000, prev_close=10.0, num_trades=i * 7, volume=1e4 * i,
            total_turnover=1e5 * i, trading_phase_code="T", last=p, open=10.01, high=p + 0.1, low=p - 0.1,
            close=0.0, open_interest=0.0, prev_settlement=0.0, limit_up=11.0, limit_down=9.0,
            ask=[p + 0.01 * k for k in range(1, 6)], bid=[p - 0.01 * k for k in range(5)],
            ask_vol=[float(rng.randint(1, 500) * 100) for _ in range(5)],
            bid_vol=[float(rng.randint(1, 500) * 100) for _ in range(5)], settlement=0.0)
        data = t.SerializeToString()
        pieces.append(b"\x0a" + varint(len(data)) + data)
    return b"".join(pieces[i % 512] for i in range(size))


def bar_body(size: int) -> bytes:
    """A KdataList of one instrument with size bars."""
    rng = random.Random(8)
    bars = []
    for i in range(512):
        o = 10 + rng.random()
        b = message("Bar")(datetime=1709256660000 + i * 60000, open=o, high=o + 0.2, low=o - 0.2, close=o + 0.05,
                           volume=float(rng.randint(1, 9999) * 100), total_turnover=o * 1e6, open_interest=0.0)
        data = b.SerializeToString()
        bars.append(b"\x1a" + varint(len(data)) + data)
    head = b"\x08\x01\x12\x06000001"
    inner = head + b"".join(bars[i % 512] for i in range(size))
    return b"\x0a" + varint(len(inner)) + inner


class Replies:
    """The prepared reply bodies and the peer handler that sends them."""

    def __init__(self, directory: Path):
        self.dir = directory
        self.bodies: dict[tuple[str, int], bytes] = {}

    def prepare(self, kind: str, size: int) -> Path:
        body = tick_body(size) if kind == "tick" else bar_body(size)
        # What follows the ServiceMessage: the Status section, then the body section.
        self.bodies[(kind, size)] = status_section() + b"\x08" + varint(len(body)) + body
        path = self.dir / f"{kind}-{size}.bin"
        path.write_bytes(body)
        return path

    def handler(self, peer: Peer, kind: str):
        def answer(frame):
            key = "instrument" if kind == "tick" else "instruments"
            req = frame.decode(message("GetTickDataRequest" if kind == "tick" else "KdataRequest"))
            code = getattr(req, key).code if kind == "tick" else getattr(req, key)[0].code
            rest = self.bodies[(kind, int(code[1:]))]
            head = service_message(request_id=frame.id, kind=wire.KIND_RESPONSE)
            total = wire.HEADER_SIZE + len(head) + len(rest)
            # Two writes, so that the prepared bytes are not copied into one frame first.
            peer.send_raw(wire.HEADER.pack(total, 1, wire.FRAME_REMOTE_CALL, frame.id, bytes(8)) + head)
            peer.send_raw(rest)
            return NO_REPLY
        return answer


@contextlib.contextmanager
def serving():
    """A peer answering get_tick and get_kdata with the prepared replies: (peer,
    replies, the environment that points a client at it)."""
    with tempfile.TemporaryDirectory(prefix="hvx-bench-") as tmp:
        replies = Replies(Path(tmp))
        with Peer(tmp) as peer:
            peer.handlers[("DataFetcher", "GetTickData")] = replies.handler(peer, "tick")
            peer.handlers[("DataFetcher", "GetKdata")] = replies.handler(peer, "kdata")
            yield peer, replies, dict(os.environ, HVX_PIPE_DIR=tmp)


def run(code: str, args: list[str], env: dict | None = None) -> dict:
    r = subprocess.run([sys.executable, "-c", code, *args], capture_output=True, text=True, env=env, timeout=900)
    if r.returncode != 0:
        raise RuntimeError(f"measurement failed:\n{r.stderr}")
    return json.loads(r.stdout.strip().splitlines()[-1])


def best(results: list[dict]) -> dict:
    return {"seconds": min(r["seconds"] for r in results), "peak": max(r["peak"] for r in results),
            "records": results[0]["records"]}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="100000,1000000")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]

    rows = []
    with serving() as (peer, replies, env):
        for kind, scalars, lists in (("tick", TICK_SCALARS, TICK_LISTS), ("kdata", BAR_SCALARS, [])):
            for size in sizes:
                body_file = replies.prepare(kind, size)
                fields = [json.dumps(scalars), json.dumps(lists), kind]
                ours = best([run(OURS, fields + [str(size)], env) for _ in range(args.repeat)])
                theirs = best([run(PROTOBUF, fields + [str(body_file), str(ROOT / "peer")])
                               for _ in range(args.repeat)])
                assert ours["records"] == theirs["records"] == size, (ours, theirs)
                rows.append((kind, size, ours, theirs, body_file.stat().st_size))
                del replies.bodies[(kind, size)]
                body_file.unlink()
        if peer.errors:
            print("peer:", peer.errors, file=sys.stderr)

    print(f"{'call':<9} {'records':>9} {'body MB':>8} {'halvex s':>9} {'protobuf s':>10} {'ratio':>6} "
          f"{'halvex MB':>10} {'protobuf MB':>11}")
    for kind, size, ours, theirs, body_size in rows:
        name = "get_tick" if kind == "tick" else "get_kdata"
        print(f"{name:<9} {size:>9} {body_size / 1e6:>8.1f} {ours['seconds']:>9.3f} {theirs['seconds']:>10.3f} "
              f"{ours['seconds'] / theirs['seconds']:>6.2f} {ours['peak'] / 1e6:>10.1f} {theirs['peak'] / 1e6:>11.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
