"""The terminal peer itself, driven by a raw socket client speaking bytes
written out by hand."""

import socket
import struct

import pytest

from hvx_peer import NO_REPLY, READ, WRITE, Fail, schema
from hvx_peer.schema.link import ServiceMessage, Status

HEADER = struct.Struct("<IHHQ8s")

# Prefixed RequestHeader {DataFetcher, 0.0.1, GetTickData}.
TICK_HEADER = bytes.fromhex("08 21 12 0b") + b"DataFetcher" + bytes.fromhex("1a 05") + b"0.0.1" + \
    bytes.fromhex("22 0b") + b"GetTickData"
OK_STATUS = bytes.fromhex("08 04 08 00 12 00")


def call_payload(method: str, body: bytes) -> bytes:
    m = method.encode()
    inner = bytes.fromhex("12 0b") + b"DataFetcher" + bytes.fromhex("1a 05") + b"0.0.1" + bytes([0x22, len(m)]) + m
    return bytes([0x08, len(inner)]) + inner + body


def reply_head(request_id_varint: bytes) -> bytes:
    # ServiceMessage {request_id (6), kind 2 (7)}, prefixed.
    inner = b"\x30" + request_id_varint + b"\x38\x02"
    return bytes([0x08, len(inner)]) + inner


class Terminalside:
    """What the module does: connect halvex_write, then halvex_read."""

    def __init__(self, peer):
        self.incoming = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.incoming.connect(peer.path(WRITE))
        self.outgoing = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.outgoing.connect(peer.path(READ))
        self.incoming.settimeout(5)

    def send(self, frame_type: int, frame_id: int, payload: bytes) -> None:
        self.outgoing.sendall(HEADER.pack(24 + len(payload), 1, frame_type, frame_id, bytes(8)) + payload)

    def recv_exact(self, n: int) -> bytes:
        data = b""
        while len(data) < n:
            chunk = self.incoming.recv(n - len(data))
            if not chunk:
                raise EOFError
            data += chunk
        return data

    def recv_frame(self) -> tuple[tuple, bytes]:
        header = self.recv_exact(24)
        fields = HEADER.unpack(header)
        return fields, self.recv_exact(fields[0] - 24)


@pytest.fixture
def link(peer):
    side = Terminalside(peer)
    peer.wait_connected()
    yield side
    side.incoming.close()
    side.outgoing.close()


def test_a_call_is_recorded_and_answered_in_the_reply_layout(peer, link):
    peer.handlers[("DataFetcher", "GetTickData")] = lambda call: b"\x0a\x02hi" + call.body
    link.send(1001, 300, TICK_HEADER + b"\x08\x07")

    (length, one, ftype, fid, reserved), payload = link.recv_frame()
    assert (one, ftype, fid, reserved) == (1, 1001, 300, bytes(8))
    assert length == 24 + len(payload)
    assert payload == reply_head(b"\xac\x02") + OK_STATUS + b"\x08\x06\x0a\x02hi\x08\x07"

    [call] = peer.wait_for_frames(1)
    assert (call.length, call.fixed_one, call.frame_type, call.id) == (24 + 35 + 2, 1, 1001, 300)
    assert (call.service, call.version, call.method) == ("DataFetcher", "0.0.1", "GetTickData")
    assert call.body == b"\x08\x07" and call.error is None


@pytest.mark.parametrize("handler, after_head", [
    (Fail(5, "坏"), bytes.fromhex("08 07 08 05 12 03") + "坏".encode()),
    (Fail(-1, ""), bytes.fromhex("08 0d 08 ff ff ff ff ff ff ff ff ff 01 12 00")),
    (None, OK_STATUS),                                         # status-only success
    (Status(err_code=3), OK_STATUS + bytes.fromhex("08 02 08 03")),  # a message as the body
    ("missing", None),
], ids=["fail", "negative-code", "none", "message-body", "no-handler"])
def test_scripted_results(peer, link, handler, after_head):
    if handler != "missing":
        peer.handlers[("DataFetcher", "GetTickData")] = handler
    link.send(1001, 1, TICK_HEADER)
    _, payload = link.recv_frame()
    assert payload.startswith(reply_head(b"\x01"))
    if after_head is None:
        st = Status.FromString(payload[len(reply_head(b"\x01")) + 2:])
        assert st.err_code == 1 and "GetTickData" in st.err_msg
    else:
        assert payload[len(reply_head(b"\x01")):] == after_head


def test_no_reply_keeps_the_call_waiting_until_answered_by_hand(peer, link):
    peer.handlers[("DataFetcher", "Slow")] = NO_REPLY
    peer.handlers[("DataFetcher", "Fast")] = b""
    link.send(1001, 7, call_payload("Slow", b""))
    link.send(1001, 8, call_payload("Fast", b""))
    _, payload = link.recv_frame()
    assert payload == reply_head(b"\x08") + OK_STATUS + b"\x08\x00"
    peer.reply(peer.wait_for_call("DataFetcher", "Slow").id, Fail(2, "late"))
    _, payload = link.recv_frame()
    assert payload == reply_head(b"\x07") + bytes.fromhex("08 08 08 02 12 04") + b"late"


def test_topic_log_and_task_frames(peer, link):
    topic = bytes.fromhex("10 01 1a 09") + b"RtMinData" + bytes.fromhex("22 00")
    link.send(6002, 11, topic)
    link.send(5001, 12, "日志 line".encode())
    link.send(9999, 42, b"")
    link.send(6005, 13, topic)
    frames = peer.wait_for_frames(4)
    assert [f.frame_type for f in frames] == [6002, 5001, 9999, 6005]
    t = frames[0].topic
    assert (t.conn_id, t.service_id, t.topic, list(t.tag)) == (0, 1, "RtMinData", [""])
    assert frames[1].text == "日志 line"
    assert frames[2].id == 42 and frames[2].payload == b""
    # Only the two topic frames are answered, each with a status-only reply.
    assert link.recv_frame()[1] == reply_head(b"\x0b") + OK_STATUS
    assert link.recv_frame()[1] == reply_head(b"\x0d") + OK_STATUS
    assert peer.frames_of_type(6005) == frames[3:]


def test_undecodable_frames_are_recorded_not_fatal(peer, link):
    link.send(1001, 1, b"\x08\x50\x12")           # header section longer than the payload
    link.send(5001, 2, b"\xff\xfe")               # not UTF-8
    link.send(6002, 3, b"\x1a\x05ab")             # cut-off topic
    frames = peer.wait_for_frames(3)
    assert all(f.error for f in frames)
    assert frames[1].text == "\ufffd\ufffd"
    link.send(1001, 4, TICK_HEADER)               # the stream is still read
    assert peer.wait_for_call("DataFetcher", "GetTickData").id == 4


def test_pushes_and_raw_frames(peer, link):
    assert peer.push("RtMinData", Status(err_code=9), kind=3)
    _, payload = link.recv_frame()
    section_len = payload[1]
    sm = ServiceMessage.FromString(payload[2:2 + section_len])
    assert (sm.kind, sm.message_name, sm.request_id) == (3, "RtMinData", 0)
    assert payload[2 + section_len:] == b"\x08\x09"

    peer.push(None, b"", kind=0)
    _, payload = link.recv_frame()
    assert not ServiceMessage.FromString(payload[2:2 + payload[1]]).HasField("message_name")

    peer.send_payload(b"", length=3)
    assert link.recv_exact(24)[:4] == b"\x03\x00\x00\x00"
    peer.send_payload(b"abc", length=0xFFFFFFFF)
    assert link.recv_exact(27)[:4] == b"\xff\xff\xff\xff"
    peer.send_raw(b"\x01\x02")
    assert link.recv_exact(2) == b"\x01\x02"


def test_closing_either_side(peer, link):
    peer.close(WRITE)
    assert link.incoming.recv(1) == b""
    peer.wait_closed(WRITE)
    assert not peer.push("RtMinData")            # nothing left to write to
    link.outgoing.close()                        # the module closing its end
    peer.wait_closed(READ)


def test_listening_on_one_pipe_only(make_peer):
    peer = make_peer(listen=(WRITE,))
    first = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    first.connect(peer.path(WRITE))
    second = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    with pytest.raises(FileNotFoundError):
        second.connect(peer.path(READ))
    second.close()
    first.close()
    peer.wait_closed(WRITE)
    assert peer.accepted(READ) == 0


def test_schema_files_register_unpacked_messages():
    m = schema.define("test/extra.proto", {
        "PeerTestHolder": [(1, "values", "int32", "repeated"), (2, "status", "Status"), (3, "items", "PeerTestItem", "repeated")],
        "PeerTestItem": [(1, "x", "double")],
    })
    h = m["PeerTestHolder"](values=[1, 2], status=Status(err_code=1))
    h.items.add(x=0.5)
    assert h.SerializeToString() == bytes.fromhex("08 01 08 02 12 02 08 01 1a 09 09 000000000000e03f")
    assert schema.message("PeerTestHolder") is m["PeerTestHolder"]
    with pytest.raises(ValueError):
        schema.define("test/again.proto", {"Status": []})


def test_a_client_process_talks_to_the_peer_and_the_test(peer, start_client):
    peer.handlers[("DataFetcher", "GetTickData")] = b"\x08\x01"
    client = start_client(f"""
import os, socket, struct
d = os.environ["HVX_PIPE_DIR"]
a = socket.socket(socket.AF_UNIX); a.connect(os.path.join(d, "halvex_write"))
b = socket.socket(socket.AF_UNIX); b.connect(os.path.join(d, "halvex_read"))
payload = {TICK_HEADER!r}
b.sendall(struct.pack("<IHHQ8s", 24 + len(payload), 1, 1001, 5, bytes(8)) + payload)
print("sent", d)
input()
print(len(a.recv(1000)))
""")
    assert client.read_line() == f"sent {peer.dir}"
    peer.wait_for_call("DataFetcher", "GetTickData")
    client.send("go")
    result = client.wait(30).check()
    assert result.stdout.splitlines()[-1] == str(24 + len(reply_head(b"\x05") + OK_STATUS) + 4)
