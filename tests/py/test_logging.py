"""Log lines at process level: log.output texts and the module's own
diagnostic events, as frames of type 5001 on the terminal's read pipe."""

import re

from hvx_peer import wire


def log_frames(peer, n):
    return peer.wait_for_frames(n, frame_type=wire.FRAME_LOG_RECORD)


def test_output_frames_are_byte_exact_and_in_order(peer, start_client):
    # Queued texts leave after output has returned; the client stays until
    # they are all through (nothing flushes them at exit).
    client = start_client("""
import halvex_core
out = halvex_core.log.output
assert out("abc") is None
out("")
out("ends with a newline\\n")
out(log_content="中文 ✓")
for i in range(300):
    out(f"line {i}")
out("last")
print(halvex_core.log.level())
import sys; sys.stdin.readline()
""")
    assert client.read_line() == "info"
    frames = log_frames(peer, 305)
    client.wait(30).check()
    assert [f.raw[24:] for f in frames[:4]] == [b"abc\n", b"\n", b"ends with a newline\n\n", "中文 ✓\n".encode()]
    first = frames[0]
    assert (first.length, first.fixed_one, first.frame_type, first.reserved) == (28, 1, 5001, bytes(8))
    assert frames[1].length == 25
    assert [f.text for f in frames[4:]] == [f"line {i}\n" for i in range(300)] + ["last\n"]
    ids = [f.id for f in frames]
    assert len(set(ids)) == len(ids) and 0 not in ids
    # Request ids carry node 1 in bits 12..21.
    assert all((i >> 12) & 0x3FF == 1 for i in ids)


def test_output_argument_errors(peer, run_client):
    result = run_client("""
import halvex_core
for args, kwargs in [((), {}), ((1,), {}), (("a", "b"), {}), ((), {"text": "a"})]:
    try:
        halvex_core.log.output(*args, **kwargs)
    except TypeError:
        print("TypeError")
""").check()
    assert result.stdout.split() == ["TypeError"] * 4


def test_a_diagnostic_event_becomes_one_formatted_line(peer, start_client):
    # result_in with an id nobody registered emits an INFO event; the host
    # entry point is reached the way a host would, through the image's exports.
    client = start_client("""
import ctypes, halvex_core
lib = ctypes.CDLL(halvex_core.__file__)
lib.result_in.argtypes = [ctypes.c_int64, ctypes.c_void_p, ctypes.c_uint32]
lib.result_in(-5, None, 0)
lib.result_in(2**62, None, 0)
import sys; sys.stdin.readline()
""")
    frames = log_frames(peer, 2)  # the lines leave from tasks of their own
    client.wait(30).check()
    line = re.compile(r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})  INFO halvex (\S+) (\d+): (.*)\n", re.S)
    seen = set()
    for f in frames:
        m = line.fullmatch(f.text)
        assert m, f.text
        assert m.group(2).startswith("src/") and m.group(2).endswith(".cpp")
        seen.add(m.group(4))
    assert seen == {"返回消息: =-5，无处理....", f"返回消息: ={2**62}，无处理...."}
