"""How long one small call takes, and how many calls go through per second at
1, 4 and 8 threads: get_trading_days against a responder written in C that
answers at once, beside a C client and a Python client doing the same exchange
over a raw socket in the same run.

    .venv/bin/python bench/small_calls.py [--calls 3000] [--runs 3]

The responder (bench/raw_exchange.c, built here with the system compiler)
answers every request with the same 72-byte reply frame (five trading days)
under the request's id; it writes the first request it receives to a file,
which the raw clients then send with fresh ids, so all three send the same
bytes. Latency is the median and the minimum of --calls single-thread calls
after a warm-up; calls per second is the count of all threads over the time
from a common start to the last reply. Every client runs in a fresh process,
--runs times in turns; the table shows the median of the runs and each run's
figure, since the shared machine varies from run to run: compare the ratios
within one run.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "peer"))

from hvx_peer import wire  # noqa: E402
from hvx_peer.peer import status_section  # noqa: E402
from hvx_peer.schema import message  # noqa: E402

THREADS = (1, 4, 8)
DAYS = [20240102, 20240103, 20240104, 20240105, 20240108]

# The module's side: one call per turn from each thread; the voluntary
# context switches and the CPU time of the whole process per call.
MODULE = r'''
import json, resource, statistics, sys, threading, time
import halvex_core as h
calls, threads = int(sys.argv[1]), int(sys.argv[2])
def call():
    return h.get_trading_days("szse", "2024-01-01", "2024-01-08")
assert call() == [20240102, 20240103, 20240104, 20240105, 20240108]
for _ in range(200):
    call()
out = {}
if threads == 1:
    times = []
    clock = time.perf_counter
    r0 = resource.getrusage(resource.RUSAGE_SELF)
    for _ in range(calls):
        t0 = clock()
        call()
        times.append(clock() - t0)
    r1 = resource.getrusage(resource.RUSAGE_SELF)
    out["median"], out["min"] = statistics.median(times), min(times)
    out["switches"] = (r1.ru_nvcsw - r0.ru_nvcsw) / calls
    out["cpu"] = (r1.ru_utime + r1.ru_stime - r0.ru_utime - r0.ru_stime) / calls
    out["calls_per_second"] = calls / sum(times)
else:
    start = threading.Barrier(threads + 1)
    def worker():
        start.wait()
        for _ in range(calls):
            call()
    pool = [threading.Thread(target=worker) for _ in range(threads)]
    for t in pool:
        t.start()
    start.wait()
    t0 = time.perf_counter()
    for t in pool:
        t.join()
    out["calls_per_second"] = calls * threads / (time.perf_counter() - t0)
print(json.dumps(out))
'''

# The same exchange over a raw socket from Python: one sendall of the frame,
# then reads until the reply frame is whole.
PYTHON_RAW = r'''
import json, socket, statistics, struct, sys, time
directory, request, calls = sys.argv[1], open(sys.argv[2], "rb").read(), int(sys.argv[3])
reader = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
reader.connect(directory + "/halvex_write")
writer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
writer.connect(directory + "/halvex_read")
frame = bytearray(request)
buffer = bytearray(1 << 16)
view = memoryview(buffer)
def call(i):
    struct.pack_into("<Q", frame, 8, i)
    writer.sendall(frame)
    got = reader.recv_into(view)
    while got < 4 or got < int.from_bytes(buffer[:4], "little"):
        got += reader.recv_into(view[got:])
    assert int.from_bytes(buffer[8:16], "little") == i
for i in range(200):
    call(i + 1)
times = []
clock = time.perf_counter
for i in range(calls):
    t0 = clock()
    call(1000 + i)
    times.append(clock() - t0)
print(json.dumps({"median": statistics.median(times), "min": min(times), "calls_per_second": calls / sum(times)}))
'''


def reply_tail() -> bytes:
    """What follows the ServiceMessage in the reply: the Status section, then the body section."""
    body = message("TradingDays")(days=DAYS).SerializeToString()
    return status_section() + b"\x08" + wire.varint(len(body)) + body


def json_run(cmd: list[str], env: dict | None = None) -> dict:
    r = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=600)
    if r.returncode != 0:
        raise RuntimeError(f"{cmd[:3]} failed:\n{r.stderr}")
    return json.loads(r.stdout.strip().splitlines()[-1])


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=3000, help="single-thread calls timed one by one")
    parser.add_argument("--module-total", type=int, default=16000, help="module calls per throughput run")
    parser.add_argument("--raw-total", type=int, default=160000, help="raw C calls per throughput run")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    cc = shutil.which("cc") or shutil.which("gcc")
    if cc is None:
        print("no C compiler (cc) found", file=sys.stderr)
        return 1

    results: dict[str, list[dict]] = {}
    load = [os.getloadavg()[0]]
    with tempfile.TemporaryDirectory(prefix="hvx-small-") as tmp:
        tmp_path = Path(tmp)
        exe = tmp_path / "raw_exchange"
        subprocess.run([cc, "-O2", "-pthread", "-o", str(exe), str(ROOT / "bench" / "raw_exchange.c")], check=True)
        tail = tmp_path / "tail.bin"
        tail.write_bytes(reply_tail())
        request = tmp_path / "request.bin"
        responder = subprocess.Popen([str(exe), "responder", tmp, str(tail), str(request)], stdout=subprocess.PIPE,
                                     text=True)
        try:
            assert responder.stdout is not None and responder.stdout.readline().strip() == "ready"
            env = dict(os.environ, HVX_PIPE_DIR=tmp)
            py = [sys.executable, "-c"]
            for _ in range(args.runs):
                for threads in THREADS:
                    calls = args.calls if threads == 1 else args.module_total // threads
                    results.setdefault(f"module {threads}", []).append(
                        json_run(py + [MODULE, str(calls), str(threads)], env))
                results.setdefault("python raw 1", []).append(
                    json_run(py + [PYTHON_RAW, tmp, str(request), str(args.calls)]))
                for threads in THREADS:
                    calls = args.calls if threads == 1 else args.raw_total // threads
                    results.setdefault(f"c raw {threads}", []).append(
                        json_run([str(exe), "client", tmp, str(request), str(calls), str(threads)]))
                load.append(os.getloadavg()[0])
            request_size = request.stat().st_size
        finally:
            responder.kill()
            responder.wait()

    def figures(key: str, name: str, scale: float = 1.0) -> str:
        values = [r[name] * scale for r in results[key]]
        each = " / ".join(f"{v:.1f}" if v < 1000 else f"{v:,.0f}" for v in values)
        med = statistics.median(values)
        return f"{med:,.1f}" if med < 1000 else f"{med:,.0f}", each

    reply_size = wire.HEADER_SIZE + 2 + 12 + len(reply_tail())  # id varint of 9-10 bytes
    print(f"request {request_size} bytes, reply about {reply_size} bytes; load average "
          + ", ".join(f"{x:.1f}" for x in load))
    print()
    print("| client | median us | min us | per run (median us) |")
    print("|---|---:|---:|---|")
    for key, label in (("module 1", "halvex_core"), ("python raw 1", "Python, raw socket"),
                       ("c raw 1", "C, raw socket")):
        med, each = figures(key, "median", 1e6)
        mn, _ = figures(key, "min", 1e6)
        print(f"| {label} | {med} | {mn} | {each} |")
    ratios = [m["median"] / c["median"] for m, c in zip(results["module 1"], results["c raw 1"])]
    print(f"\nhalvex_core / C median, per run: " + " / ".join(f"{r:.1f}" for r in ratios))
    m1 = results["module 1"]
    print("halvex_core per call: voluntary context switches " + " / ".join(f"{r['switches']:.1f}" for r in m1)
          + ", CPU us " + " / ".join(f"{r['cpu'] * 1e6:.0f}" for r in m1))
    print()
    print("| client | " + " | ".join(f"{t} thread{'s' if t > 1 else ''} calls/s" for t in THREADS) + " |")
    print("|---|" + "---:|" * len(THREADS))
    for prefix, label in (("module", "halvex_core"), ("c raw", "C, raw socket")):
        cells = []
        for t in THREADS:
            med, each = figures(f"{prefix} {t}", "calls_per_second")
            cells.append(f"{med} ({each})")
        print(f"| {label} | " + " | ".join(cells) + " |")
    scale = [r8["calls_per_second"] / r1["calls_per_second"]
             for r1, r8 in zip(results["module 1"], results["module 8"])]
    print("\nhalvex_core 8 threads / 1 thread, per run: " + " / ".join(f"{s:.1f}" for s in scale))
    return 0


if __name__ == "__main__":
    sys.exit(main())
