"""A stand-in for the HVX terminal's end of the two pipes.

The module connects to halvex_write first (it reads frames from it: replies
and pushes, which this peer writes) and then to halvex_read (it writes frames
there, which this peer reads, records and answers). Each pipe is a listening
Unix-domain stream socket in one directory.
"""

from __future__ import annotations

import fcntl
import os
import socket
import stat
import struct
import termios
import threading
import time
from dataclasses import dataclass, field
from typing import Any, Callable, Iterable

from google.protobuf.message import Message

from hvx_peer import wire
from hvx_peer.schema.link import RequestHeader, ServiceMessage, Status
from hvx_peer.schema.topic import SubscribeTopicInfo

WRITE = "halvex_write"  # the module reads it; we write replies and pushes here
READ = "halvex_read"    # the module writes it; we read its frames here
PIPES = (WRITE, READ)

# Frames longer than this are refused by the reader (the peer's own guard).
MAX_FRAME = 256 << 20


# How long a reply waits for the module to connect halvex_write at all.
FIRST_CONNECTION_WAIT = 5.0


@dataclass
class Frame:
    """One frame received from the module."""
    length: int
    fixed_one: int
    frame_type: int
    id: int
    reserved: bytes
    payload: bytes
    header: Any = None   # 1001: the decoded RequestHeader
    body: bytes | None = None  # 1001: the request message after the prefixed header
    topic: Any = None    # 6002/6004/6005: the decoded SubscribeTopicInfo
    text: str | None = None  # 5001: the log line
    error: str | None = None  # why the payload did not decode as its type says
    at: float = field(default_factory=time.monotonic)

    @property
    def service(self) -> str | None:
        return self.header.service if self.header is not None else None

    @property
    def method(self) -> str | None:
        return self.header.method if self.header is not None else None

    @property
    def version(self) -> str | None:
        return self.header.version if self.header is not None else None

    @property
    def raw(self) -> bytes:
        return wire.HEADER.pack(self.length, self.fixed_one, self.frame_type, self.id, self.reserved) + self.payload

    def decode(self, cls):
        """The body of a remote call decoded as cls (a protobuf class)."""
        return cls.FromString(self.body)

    def __repr__(self) -> str:
        what = {wire.FRAME_REMOTE_CALL: lambda: f"{self.service}.{self.method} body={self.body!r}",
                wire.FRAME_LOG_RECORD: lambda: repr(self.text)}.get(self.frame_type, lambda: repr(self.topic or self.payload))
        err = f" error={self.error!r}" if self.error else ""
        return f"<Frame {self.frame_type} id={self.id} len={self.length} {what()}{err}>"


def decode_frame(header: bytes, payload: bytes) -> Frame:
    length, fixed_one, frame_type, frame_id, reserved = wire.parse_header(header)
    f = Frame(length, fixed_one, frame_type, frame_id, reserved, payload)
    try:
        if frame_type == wire.FRAME_REMOTE_CALL:
            section, f.body = wire.split_prefixed(payload)
            f.header = RequestHeader.FromString(section)
        elif frame_type in wire.TOPIC_FRAMES:
            f.topic = SubscribeTopicInfo.FromString(payload)
        elif frame_type == wire.FRAME_LOG_RECORD:
            f.text = payload.decode("utf-8")
    except Exception as exc:  # malformed input is recorded, never fatal
        f.error = f"{type(exc).__name__}: {exc}"
        if frame_type == wire.FRAME_LOG_RECORD:
            f.text = payload.decode("utf-8", "replace")
    return f


@dataclass
class Reply:
    """What goes back for a call or a subscription frame.

    The payload is a prefixed ServiceMessage {request_id, kind}, then a
    prefixed Status {err_code, err_msg}, then, when body is not None, the body
    (a protobuf message or bytes) as a prefixed section. raw, when given,
    replaces everything after the ServiceMessage (for malformed replies)."""
    err_code: int = 0
    err_msg: str = ""
    body: Any = None
    raw: bytes | None = None
    kind: int = wire.KIND_RESPONSE


class Fail(Reply):
    """A failure Status with no body."""

    def __init__(self, code: int = 1, message: str = ""):
        super().__init__(err_code=code, err_msg=message)


NO_REPLY = object()  # handler result: send nothing (the call keeps waiting)

Handler = Callable[[Frame], Any]


def service_message(**fields) -> bytes:
    """A prefixed ServiceMessage with the given fields."""
    return wire.prefixed(ServiceMessage(**fields))


def status_section(err_code: int = 0, err_msg: str = "") -> bytes:
    """A prefixed Status; both fields are always written."""
    st = Status()
    st.err_code = err_code
    st.err_msg = err_msg
    return wire.prefixed(st)


def as_reply(result) -> Reply | None:
    """Normalises a handler's result: None is a status-only success; bytes or a
    protobuf message is a success with that body; NO_REPLY is None."""
    if result is NO_REPLY:
        return None
    if result is None:
        return Reply()
    if isinstance(result, Reply):
        return result
    if isinstance(result, (bytes, bytearray, memoryview, Message)):
        return Reply(body=result)
    raise TypeError(f"a handler returned {result!r}; expected None, bytes, a message, Reply or NO_REPLY")


def reply_payload(request_id: int, reply: Reply) -> bytes:
    head = service_message(request_id=request_id, kind=reply.kind)
    if reply.raw is not None:
        return head + reply.raw
    out = head + status_section(reply.err_code, reply.err_msg)
    if reply.body is not None:
        out += wire.prefixed(reply.body)
    return out


# A peer with a read rate reads at most this much at a time.
SLOW_READ_CHUNK = 4096


class _Pace:
    """Reading no faster than rate bytes per second: after each read, a pause
    as long as the reads are ahead of that rate. Time spent waiting for bytes
    is not saved up for a burst beyond a tenth of a second."""

    def __init__(self, rate: float):
        self.rate = rate
        self.start = time.monotonic()
        self.total = 0

    def took(self, n: int) -> None:
        self.total += n
        ahead = self.total / self.rate - (time.monotonic() - self.start)
        if ahead > 0:
            time.sleep(ahead)
        elif ahead < -0.1:
            self.start = time.monotonic()
            self.total = 0


def _recv_exact(sock: socket.socket, n: int, pace: _Pace | None = None) -> bytes | None:
    """n bytes, or None at end of stream (or on an error)."""
    chunks = []
    while n > 0:
        try:
            chunk = sock.recv(min(n, 1 << 20 if pace is None else SLOW_READ_CHUNK))
        except OSError:
            return None
        if not chunk:
            return None
        chunks.append(chunk)
        n -= len(chunk)
        if pace is not None:
            pace.took(len(chunk))
    return b"".join(chunks)


class Peer:
    """The terminal's end of the link.

    Answers remote calls from handlers: a table keyed by (service, method)
    whose values are callables taking the call's Frame, or fixed results; a
    callable default_handler answers the rest. A handler returns None (status
    only success), bytes or a protobuf message (success with that body), a
    Reply / Fail, or NO_REPLY. Subscription frames are answered by
    topic_handler (default: a status-only success). Log lines and task-id
    notices get no answer; a callable stored in handlers under a frame type
    (an int) sees every frame of that type."""

    def __init__(self, directory: str | os.PathLike, *, listen: Iterable[str] = PIPES,
                 handlers: dict | None = None, default_handler: Handler | None = None,
                 topic_handler: Handler | None = None, reading: bool = True,
                 read_rate: float | None = None):
        self.dir = os.fspath(directory)
        self.listen = tuple(listen)
        for name in self.listen:
            if name not in PIPES:
                raise ValueError(f"unknown pipe {name!r}")
        self.handlers: dict = dict(handlers or {})
        self.default_handler = default_handler
        self.topic_handler = topic_handler
        self.observers: list[Callable[[Frame], None]] = []  # called with each frame received
        self.errors: list[str] = []  # the peer's own troubles: handler failures, bad frames, lost sends
        self.stray: bytes = b""  # bytes the module wrote on halvex_write (it never should)
        # Cleared: the peer reads no further frame of the module's (its writes
        # pile up in the pipe, then block) until it is set again.
        self.reading = threading.Event()
        if reading:
            self.reading.set()
        # Bytes per second the peer reads the module's frames at, at most, from
        # the connection on: a slow terminal (None: as fast as it can).
        self.read_rate = read_rate

        self._cond = threading.Condition()
        self._frames: list[Frame] = []
        self._listeners: dict[str, socket.socket] = {}
        self._conns: dict[str, socket.socket] = {}
        self._accepted = {name: 0 for name in PIPES}
        self._closed = {name: 0 for name in PIPES}  # connections that ended (by either side)
        self._send_lock = threading.Lock()
        self._threads: list[threading.Thread] = []
        self._stopping = False
        self._push_id = 0

    # ---- life ------------------------------------------------------------

    def path(self, name: str) -> str:
        return os.path.join(self.dir, name)

    def start(self) -> Peer:
        for name in self.listen:
            path = self.path(name)
            try:
                if stat.S_ISSOCK(os.lstat(path).st_mode):
                    os.unlink(path)  # a socket left by an earlier peer
            except FileNotFoundError:
                pass
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            sock.bind(path)
            os.chmod(path, 0o600)
            sock.listen(8)
            sock.settimeout(0.05)
            self._listeners[name] = sock
            self._spawn(self._accept_loop, name, sock)
        return self

    def stop(self) -> None:
        with self._cond:
            self._stopping = True
        self.reading.set()
        self.close()
        for sock in self._listeners.values():
            sock.close()
        for t in self._threads:
            t.join(5)
        for name in self._listeners:
            try:
                os.unlink(self.path(name))
            except OSError:
                pass
        self._listeners.clear()

    def __enter__(self) -> Peer:
        return self.start()

    def __exit__(self, *exc) -> None:
        self.stop()

    def _spawn(self, fn, *args) -> None:
        t = threading.Thread(target=fn, args=args, daemon=True, name=f"hvx-peer-{fn.__name__}")
        self._threads.append(t)
        t.start()

    def _accept_loop(self, name: str, listener: socket.socket) -> None:
        while not self._stopping:
            try:
                conn, _ = listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            conn.settimeout(None)
            with self._cond:
                old = self._conns.get(name)
                self._conns[name] = conn
                self._accepted[name] += 1
                self._cond.notify_all()
            if old is not None:
                _shut(old)
            self._spawn(self._read_loop if name == READ else self._watch_loop, conn)

    def _ended(self, name: str, conn: socket.socket) -> None:
        with self._cond:
            self._closed[name] += 1
            if self._conns.get(name) is conn:
                del self._conns[name]
            self._cond.notify_all()
        conn.close()

    def _watch_loop(self, conn: socket.socket) -> None:
        # The module only reads halvex_write; reading here shows when it closes its end.
        while True:
            try:
                data = conn.recv(65536)
            except OSError:
                break
            if not data:
                break
            with self._cond:
                self.stray += data
                self._cond.notify_all()
        self._ended(WRITE, conn)

    def _read_loop(self, conn: socket.socket) -> None:
        pace = _Pace(self.read_rate) if self.read_rate is not None else None
        while True:
            self.reading.wait()
            header = _recv_exact(conn, wire.HEADER_SIZE, pace)
            if header is None:
                break
            length = wire.parse_header(header)[0]
            if length < wire.HEADER_SIZE or length > MAX_FRAME:
                self._error(f"frame length {length} from the module; the stream is no longer read")
                break
            payload = _recv_exact(conn, length - wire.HEADER_SIZE, pace)
            if payload is None:
                self._error("the module's stream ended inside a frame")
                break
            frame = decode_frame(header, payload)
            with self._cond:
                self._frames.append(frame)
                self._cond.notify_all()
            for observer in list(self.observers):
                try:
                    observer(frame)
                except Exception as exc:
                    self._error(f"observer failed on {frame!r}: {exc!r}")
            self._answer(frame)
        self._ended(READ, conn)

    def _error(self, text: str) -> None:
        with self._cond:
            self.errors.append(text)
            self._cond.notify_all()

    # ---- answering -------------------------------------------------------

    def _answer(self, frame: Frame) -> None:
        if frame.frame_type == wire.FRAME_REMOTE_CALL:
            if frame.header is None:
                self._error(f"undecodable call {frame!r}")
                return
            key = (frame.service, frame.method)
            handler = self.handlers.get(key, self.default_handler)
            if handler is None and key not in self.handlers:
                reply = Fail(1, f"peer: no handler for {frame.service}.{frame.method}")
            else:
                reply = self._run(handler, frame)
        elif frame.frame_type in wire.TOPIC_FRAMES:
            reply = self._run(self.topic_handler, frame) if self.topic_handler else Reply()
        else:
            # One-way frames (the task-id notice) go to a handler keyed by
            # their frame type, if any; they are never answered.
            notice = self.handlers.get(frame.frame_type)
            if callable(notice):
                self._run(notice, frame)
            return
        if reply is not None:
            self.reply(frame.id, reply)

    def _run(self, handler, frame: Frame) -> Reply | None:
        try:
            return as_reply(handler(frame) if callable(handler) else handler)
        except Exception as exc:
            self._error(f"handler failed on {frame!r}: {exc!r}")
            return Fail(1, f"peer: handler failed: {exc!r}")

    # ---- sending ---------------------------------------------------------

    def send_raw(self, data: bytes) -> bool:
        """Writes bytes as they are on halvex_write; False when that is not possible."""
        with self._cond:
            # The two pipes are accepted by separate threads: a call read on
            # halvex_read may be answered before the module's connection on
            # halvex_write has been accepted. Wait for that first connection
            # (never for a later one: a pipe that was closed stays closed).
            if WRITE in self.listen:
                self._cond.wait_for(lambda: WRITE in self._conns or self._accepted[WRITE] or self._stopping,
                                    timeout=FIRST_CONNECTION_WAIT)
            conn = self._conns.get(WRITE)
        if conn is None:
            self._error(f"nothing connected to {WRITE}; {len(data)} bytes not sent")
            return False
        with self._send_lock:
            try:
                conn.sendall(data)
                return True
            except OSError as exc:
                self._error(f"send failed: {exc!r}")
                return False

    def send_payload(self, payload: bytes, frame_type: int = wire.FRAME_REMOTE_CALL, frame_id: int = 0,
                     *, length: int | None = None) -> bool:
        """Sends payload in a frame; length overrides the header's length field."""
        return self.send_raw(wire.frame(payload, frame_type, frame_id, length=length))

    def reply(self, request_id: int, reply: Any = None) -> bool:
        """Answers request_id; reply is anything a handler may return but NO_REPLY."""
        r = as_reply(reply)
        return self.send_payload(reply_payload(request_id, r), frame_id=request_id)

    def push(self, name: str | None, message: Any = b"", kind: int = 0, *, request_id: int = 0,
             frame_type: int = wire.FRAME_REMOTE_CALL) -> bool:
        """Pushes a message: a prefixed ServiceMessage {kind, message_name = name}
        (no name when name is None), then the message's bytes as they are."""
        fields = {"kind": kind}
        if name is not None:
            fields["message_name"] = name
        if request_id:
            fields["request_id"] = request_id
        with self._cond:
            self._push_id += 1
            frame_id = self._push_id
        return self.send_payload(service_message(**fields) + wire.record_bytes(message), frame_type, frame_id)

    def close(self, pipes: Iterable[str] = PIPES) -> None:
        """Closes our end of the given connections (the module sees end of stream)."""
        if isinstance(pipes, str):
            pipes = (pipes,)
        with self._cond:
            conns = [self._conns.get(name) for name in pipes]
        for conn in conns:
            if conn is not None:
                _shut(conn)

    # ---- records and waits -----------------------------------------------

    @property
    def frames(self) -> list[Frame]:
        with self._cond:
            return list(self._frames)

    def frames_of_type(self, frame_type: int) -> list[Frame]:
        return [f for f in self.frames if f.frame_type == frame_type]

    def calls(self, service: str | None = None, method: str | None = None) -> list[Frame]:
        return [f for f in self.frames_of_type(wire.FRAME_REMOTE_CALL)
                if (service is None or f.service == service) and (method is None or f.method == method)]

    def unread(self, name: str = READ) -> int:
        """How many bytes the module wrote on the pipe that the peer has not
        read yet (0 without a connection)."""
        with self._cond:
            conn = self._conns.get(name)
        if conn is None:
            return 0
        try:
            return struct.unpack("i", fcntl.ioctl(conn.fileno(), termios.FIONREAD, b"\0" * 4))[0]
        except OSError:
            return 0

    def accepted(self, name: str) -> int:
        """How many connections were accepted on the pipe."""
        with self._cond:
            return self._accepted[name]

    def closed(self, name: str) -> int:
        """How many connections on the pipe have ended."""
        with self._cond:
            return self._closed[name]

    def wait_for(self, predicate: Callable[[], Any], timeout: float = 10, what: str = "condition"):
        """Waits until predicate() is true (it runs under the peer's lock, on
        every change the peer records and at least every 50 ms, for a
        predicate on what the peer does not record); returns its value."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                value = predicate()
                if value:
                    return value
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"peer: no {what} after {timeout}s; frames {self._frames!r}; "
                                       f"accepted {self._accepted}; errors {self.errors!r}")
                self._cond.wait(min(left, 0.05))

    def wait_for_frames(self, n: int, timeout: float = 10, frame_type: int | None = None) -> list[Frame]:
        """Waits until n frames (of frame_type, if given) arrived; returns them all."""
        def ready():
            got = [f for f in self._frames if frame_type is None or f.frame_type == frame_type]
            return got if len(got) >= n else None
        return self.wait_for(ready, timeout, f"{n} frames" + (f" of type {frame_type}" if frame_type else ""))

    def wait_for_call(self, service: str, method: str, timeout: float = 10, n: int = 1) -> Frame:
        """Waits for the n-th call of service.method; returns it."""
        def ready():
            got = [f for f in self._frames if f.frame_type == wire.FRAME_REMOTE_CALL
                   and f.service == service and f.method == method]
            return got[n - 1] if len(got) >= n else None
        return self.wait_for(ready, timeout, f"call {service}.{method} #{n}")

    def wait_connected(self, timeout: float = 10, pipes: Iterable[str] | None = None) -> None:
        """Waits until a connection was accepted on each pipe (default: every pipe listened on)."""
        pipes = tuple(self.listen if pipes is None else pipes)
        self.wait_for(lambda: all(self._accepted[p] for p in pipes), timeout, f"connection on {pipes}")

    def wait_closed(self, name: str, timeout: float = 10, n: int = 1) -> None:
        """Waits until n connections on the pipe have ended (the module closed it, or we did)."""
        self.wait_for(lambda: self._closed[name] >= n, timeout, f"close of {name}")


def _shut(conn: socket.socket) -> None:
    # shutdown wakes the thread blocked in recv; that thread closes the socket.
    try:
        conn.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
