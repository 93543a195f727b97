"""The terminal link at process level: connecting at import, routing incoming
frames, ending the link on anything malformed, and what remote calls made
from Python meet when the link is missing, ends or is sent stray replies.
(Import without a terminal: test_import.py.)

Whether the link is still up is seen from outside through log.output: its
frames reach the terminal while the link lives, and once the link has ended
the module has emptied its writer slot and closed both pipes."""

import time
from concurrent.futures import ThreadPoolExecutor

import pytest

from hvx_peer import NO_REPLY, READ, WRITE, Reply, schema, service_message, status_section, wire
from hvx_peer.session import ClientSession

NOT_CONNECTED = "调用接口失败，尚未连接到HVX！"
DISCONNECTED = "调用接口失败，和HVX断开连接！"

# A client that imports the module, reports, then on each input line sends
# that line through log.output and reports again.
ECHO_CLIENT = """
import halvex_core
print("ready", flush=True)
while True:
    try:
        line = input()
    except EOFError:
        break
    halvex_core.log.output(line)
    print("sent", line, flush=True)
"""


def start_echo(start_client):
    client = start_client(ECHO_CLIENT)
    assert client.read_line() == "ready"
    return client


def log_texts(peer):
    return [f.text for f in peer.frames_of_type(wire.FRAME_LOG_RECORD)]


def assert_link_alive(peer, client, marker):
    client.send(marker)
    client.expect(f"sent {marker}")
    peer.wait_for(lambda: marker + "\n" in [f.text for f in peer._frames if f.frame_type == wire.FRAME_LOG_RECORD],
                  what=f"log line {marker!r}")
    assert peer.closed(READ) == 0 and peer.closed(WRITE) == 0


def assert_link_ended(peer, client):
    # The module closes the pipe it read and empties its writer slot, which
    # closes the pipe it wrote.
    peer.wait_closed(WRITE)
    peer.wait_closed(READ)
    client.send("after the end")
    client.expect("sent after the end")
    result = client.wait(30).check()
    assert "after the end\n" not in log_texts(peer)
    return result


def test_read_side_present_write_side_absent(make_peer, run_client):
    peer = make_peer(listen=(WRITE,))
    result = run_client("""
import halvex_core
halvex_core.log.output('x')
try:
    halvex_core.get_factor_id('x')
except ValueError as e:
    print(*e.args)
""", timeout=30).check()
    assert result.stdout.strip() == NOT_CONNECTED
    assert "连接 HVX 失败！" in result.stderr
    # The first pipe was opened, then closed again.
    assert peer.accepted(WRITE) == 1
    peer.wait_closed(WRITE)


def test_connects_at_import_and_ends_when_the_terminal_closes(peer, start_client):
    client = start_echo(start_client)
    peer.wait_connected()
    assert peer.stray == b""
    assert_link_alive(peer, client, "first")
    peer.close(WRITE)
    result = assert_link_ended(peer, client)
    assert "连接 HVX 失败！" not in result.stderr


# Frames that end the link: (what, the bytes the terminal sends).
MALFORMED = [
    ("length 0", wire.frame(b"", length=0)),
    ("length 3", wire.frame(b"", length=3)),
    ("length 23", wire.frame(b"", length=23)),
    ("exactly 24 bytes", wire.frame(b"")),
    ("4 GiB - 1 announced", b"\xff\xff\xff\xff" + bytes(60)),
    ("2 GiB announced", wire.frame(b"", length=0x8000_0000)),
    ("payload shorter than its section", wire.frame(b"\x08\x10\x38\x02")),
    ("kind 6", wire.frame(service_message(kind=6, message_name="RtMinData"))),
    ("kind -1", wire.frame(service_message(kind=-1, message_name="RtMinData"))),
    ("push without a name", wire.frame(service_message(kind=0))),
    ("field with wire type 7", wire.frame(b"\x08\x02\x3f\x00")),
]


@pytest.mark.parametrize("what,data", MALFORMED, ids=[m[0] for m in MALFORMED])
def test_a_malformed_frame_ends_the_link(peer, start_client, what, data):
    client = start_echo(start_client)
    peer.wait_connected()
    assert_link_alive(peer, client, "before")
    assert peer.send_raw(data)
    assert_link_ended(peer, client)


def test_frames_that_do_not_end_the_link(peer, start_client):
    client = start_echo(start_client)
    peer.wait_connected()
    # A reply nobody waits for, pushes of every push kind (known name or not),
    # a push with an empty name and extra header bytes, all in one stream.
    stream = b"".join([
        wire.frame(service_message(request_id=12345, kind=2) + status_section(0)),
        wire.frame(service_message(request_id=1, kind=2)),  # no body at all
        *(wire.frame(service_message(kind=k, message_name="RtMinData") + b"\x08\x01") for k in (0, 1, 3, 4, 5)),
        wire.frame(service_message(kind=0, message_name="NoSuchTopic") + b"\xff\xff"),
        wire.frame(service_message(kind=0, message_name="")),
        wire.frame(b"\x0a\x04\x38\x00\x42\x00" + b"body"),  # tag 0x0A accepted for the prefix
        wire.frame(service_message(kind=2, request_id=7), frame_type=4242, frame_id=99),  # type and id not read
    ])
    assert peer.send_raw(stream)
    # The module reads the whole stream before an answer could show a fault.
    time.sleep(0.5)
    assert_link_alive(peer, client, "still up")
    client.wait(30).check()


def test_random_bytes_never_crash_or_hang(peer, start_client):
    import random
    rng = random.Random(1234)
    client = start_echo(start_client)
    peer.wait_connected()
    # Well-framed payloads of random bytes: each either routes or ends the link.
    for _ in range(200):
        payload = bytes(rng.randrange(256) for _ in range(rng.randrange(40)))
        if not peer.send_raw(wire.frame(payload)):
            break
    # Bytes that claim a large frame and stop: the module waits for the rest
    # until the terminal goes, then ends the link without crashing.
    peer.send_raw(wire.frame(b"", length=50_000_000)[:4] + bytes(1000))
    peer.close(WRITE)
    peer.wait_closed(READ)
    client.send("x")
    client.wait(30).check()


# ---- remote calls made from Python -------------------------------------------------------

TRADING_DAYS = ("DataFetcher", "GetTradingDays")
SUBSCRIBE = ("DataFetcher", "RealTradeSubscribe")
# A typed call and a Status-only one, with what each yields on success.
TYPED = "h.get_trading_days('SZSE', '2024-01-02', '2024-01-10')"
STATUS_ONLY = "h.real_trade_subscribe(1, ['SZSE.000001'], 'tick')"
DAYS = schema.message("TradingDays")(days=[20240102, 20240103])


@pytest.fixture
def session(peer):
    s = ClientSession(peer.dir)
    s.run("import halvex_core as h")
    peer.wait_connected()
    yield s
    s.close()


def waiting(peer, s, expr, service_method):
    """Starts expr in the client with the terminal holding back its reply;
    returns (the future of the outcome, the call frame the peer received)."""
    peer.handlers[service_method] = NO_REPLY
    pool = ThreadPoolExecutor(1)
    future = pool.submit(s.result, expr)
    pool.shutdown(wait=False)
    return future, peer.wait_for_call(*service_method)


def outcome(result):
    return (result.type, *result.args) if hasattr(result, "args") else result


# Ways the link ends while a call waits for its reply.
LINK_ENDS = [
    ("terminal closes both pipes", lambda p: p.close()),
    ("terminal closes the pipe the module reads", lambda p: p.close(WRITE)),
    ("frame length 3", lambda p: p.send_raw(wire.frame(b"", length=3))),
    ("kind 6", lambda p: p.send_raw(wire.frame(service_message(kind=6, message_name="RtMinData")))),
]


@pytest.mark.parametrize("call", [(TYPED, TRADING_DAYS), (STATUS_ONLY, SUBSCRIBE)], ids=["typed", "status-only"])
@pytest.mark.parametrize("what,end", LINK_ENDS, ids=[w for w, _ in LINK_ENDS])
def test_a_waiting_call_fails_when_the_link_ends_and_later_calls_fail_at_once(peer, session, what, end, call):
    future, _ = waiting(peer, session, *call)
    end(peer)
    assert outcome(future.result(30)) == ("ValueError", DISCONNECTED)
    peer.wait_closed(READ)
    # Nothing reconnects; the terminal may still listen, but no frame reaches it.
    sent = len(peer.frames)
    peer.handlers[TRADING_DAYS] = DAYS
    for expr in (TYPED, STATUS_ONLY, "h.get_strategy_id('x')"):
        assert outcome(session.result(expr)) == ("ValueError", NOT_CONNECTED), expr
    assert len(peer.frames) == sent
    assert (peer.accepted(WRITE), peer.accepted(READ)) == (1, 1)


def test_a_call_whose_frame_cannot_be_written_fails_not_connected(peer, session):
    # The terminal stops reading what the module writes but keeps the other pipe.
    peer.close(READ)
    peer.wait_closed(READ)
    assert outcome(session.result(TYPED)) == ("ValueError", NOT_CONNECTED)
    assert outcome(session.result(STATUS_ONLY)) == ("ValueError", NOT_CONNECTED)
    assert peer.closed(WRITE) == 0


def test_replies_reach_only_their_own_call(peer, session):
    future, call = waiting(peer, session, TYPED, TRADING_DAYS)
    # Replies for ids nobody waits for, then the call's own: a failure whose
    # well-formed body is not read.
    for stray_id in (call.id + 1, 0, 2**64 - 1):
        assert peer.reply(stray_id, DAYS)
    assert peer.reply(call.id, Reply(err_code=5, err_msg="拒绝：无权限", body=DAYS))
    assert outcome(future.result(30)) == ("ValueError", "拒绝：无权限")
    # A second reply for the finished call is dropped as well.
    assert peer.reply(call.id, DAYS)
    peer.handlers[TRADING_DAYS] = DAYS
    peer.handlers[SUBSCRIBE] = None
    assert session.eval(TYPED) == [20240102, 20240103]
    assert session.eval(STATUS_ONLY) is None
    assert peer.closed(READ) == 0 and peer.closed(WRITE) == 0


def test_a_symlinked_pipe_is_not_the_terminal(make_peer, run_client, tmp_path):
    # Links named like the pipes, pointing at a live terminal elsewhere.
    peer = make_peer()
    links = tmp_path / "p"
    links.mkdir()
    for name in (WRITE, READ):
        (links / name).symlink_to(f"{peer.dir}/{name}")
    result = run_client("""
import halvex_core
try:
    halvex_core.get_factor_id('x')
except ValueError as e:
    print(*e.args)
""", timeout=30, pipe_dir=str(links)).check()
    assert result.stdout.strip() == NOT_CONNECTED
    assert f"连接 HVX 失败！: refusing {links}/{WRITE}: it is a symbolic link" in result.stderr
    assert peer.accepted(WRITE) == 0
