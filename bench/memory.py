"""Memory per record of fetched ticks and bars, and the peak of the call that
fetched them, beside the official protobuf runtime's message objects and a
numpy structured array holding the same fields.

    .venv/bin/python bench/memory.py [--size 1000000] [--repeat 2]

Ours: get_tick / get_kdata against the terminal peer, which sends a reply
encoded beforehand (the bodies of bench/fetch.py). The result is what the
process holds more with the returned list alive than before the call (resident
set, Linux, after a collection and malloc_trim); the peak is the highest
resident set during the call over the same base. protobuf: FromString over the
same body bytes, then a list of the element objects (what a caller keeping the
records holds). numpy: an array of the same length with one field per
attribute (the four depth lists as fixed arrays of five), filled. Each
measurement runs in a fresh process; the smallest figure of --repeat runs is
shown.
"""

from __future__ import annotations

import argparse
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "bench"))

from fetch import OUR_FETCH, PROTOBUF_PARSE, run, serving  # noqa: E402

MEASURE = r'''
import ctypes, gc, json, re, sys

def status(key):
    return int(re.search(key + r":\s+(\d+)", open("/proc/self/status").read()).group(1)) * 1024

LIBC = ctypes.CDLL(None)
def settle():
    gc.collect()
    LIBC.malloc_trim(0)

def measured(fetch):
    settle()
    open("/proc/self/clear_refs", "w").write("5")   # restart the peak
    base = status("VmRSS")
    held = fetch()
    peak = status("VmHWM") - base
    settle()
    print(json.dumps({"result": status("VmRSS") - base, "peak": peak, "records": len(held)}), flush=True)
'''

OURS = MEASURE + OUR_FETCH + r'''
measured(lambda: our_fetch(sys.argv[1], int(sys.argv[2])))
'''

# The element objects, which hold their parsed message.
PROTOBUF = MEASURE + PROTOBUF_PARSE + r'''
sys.path.insert(0, sys.argv[3])
from hvx_peer.schema import message
kind, data = sys.argv[1], open(sys.argv[2], "rb").read()
measured(lambda: list(parse(kind, data)))
'''

NUMPY = MEASURE + r'''
import numpy as np
kind, size = sys.argv[1], int(sys.argv[2])
depth = (np.float64, (5,))
if kind == "tick":
    dtype = np.dtype([("datetime", np.int64), ("prev_close", np.float64), ("num_trades", np.uint32),
                      ("volume", np.float64), ("total_turnover", np.float64), ("trading_phase_code", "S8")]
                     + [(n, np.float64) for n in ("last", "open", "high", "low", "close", "open_interest",
                                                  "prev_settlement", "limit_up", "limit_down")]
                     + [(n, depth) for n in ("ask", "bid", "ask_vol", "bid_vol")] + [("settlement", np.float64)])
else:
    dtype = np.dtype([("datetime", np.int64)] + [(n, np.float64) for n in ("open", "high", "low", "close", "volume",
                                                                             "total_turnover", "open_interest")])
def fill():
    a = np.zeros(size, dtype)
    a["datetime"] = np.arange(size)
    return a
measured(fill)
'''


def numpy_python() -> str | None:
    """The interpreter to run the numpy measurement with: this one when it has numpy, else after installing it."""
    if subprocess.run([sys.executable, "-c", "import numpy"], capture_output=True).returncode == 0:
        return sys.executable
    r = subprocess.run([sys.executable, "-m", "pip", "install", "-q", "--disable-pip-version-check", "numpy"],
                       capture_output=True, text=True)
    return sys.executable if r.returncode == 0 else None


def smallest(results: list[dict]) -> dict:
    return {"result": min(r["result"] for r in results), "peak": min(r["peak"] for r in results),
            "records": results[0]["records"]}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=2)
    args = parser.parse_args()
    size = args.size
    has_numpy = numpy_python() is not None

    rows = []
    with serving() as (_, replies, env):
        for kind in ("tick", "kdata"):
            body_file = replies.prepare(kind, size)
            measures = {
                "halvex_core": smallest([run(OURS, [kind, str(size)], env) for _ in range(args.repeat)]),
                "protobuf": smallest([run(PROTOBUF, [kind, str(body_file), str(ROOT / "peer")])
                                      for _ in range(args.repeat)]),
            }
            if has_numpy:
                measures["numpy"] = smallest([run(NUMPY, [kind, str(size)]) for _ in range(args.repeat)])
            for name, m in measures.items():
                assert m["records"] == size, (name, m)
                rows.append((kind, name, m, body_file.stat().st_size))
            del replies.bodies[(kind, size)]
            body_file.unlink()

    print(f"{size:,} records each; body = the reply body's bytes")
    print()
    print("| records | holder | bytes per record | result MB | peak MB | peak / result | body MB |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for kind, name, m, body in rows:
        what = "ticks" if kind == "tick" else "bars"
        print(f"| {what} | {name} | {m['result'] / size:.0f} | {m['result'] / 1e6:.1f} | {m['peak'] / 1e6:.1f} "
              f"| {m['peak'] / m['result']:.2f} | {body / 1e6:.1f} |")
    if not has_numpy:
        print("\n(numpy could not be installed: its rows are missing)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
