"""Bytes of the pipe protocol: frame headers, varints and prefixed sections.

A frame is a 24-byte little-endian header (u32 total length, u16 always 1,
u16 frame type, u64 id, 8 reserved bytes) followed by its payload. A prefixed
section is a varint tag (0x08 when we write it), a varint length n and then
the n bytes of one record; remote-call payloads start with a prefixed
RequestHeader, every payload sent to the module with a prefixed
ServiceMessage.
"""

from __future__ import annotations

import struct

HEADER = struct.Struct("<IHHQ8s")
HEADER_SIZE = HEADER.size  # 24

FRAME_REMOTE_CALL = 1001
FRAME_LOG_RECORD = 5001
FRAME_SUBSCRIBE_TOPIC_1 = 6002
FRAME_SUBSCRIBE_TOPIC_2 = 6004
FRAME_UNSUBSCRIBE_TOPIC = 6005
FRAME_TASK_ID = 9999
TOPIC_FRAMES = (FRAME_SUBSCRIBE_TOPIC_1, FRAME_SUBSCRIBE_TOPIC_2, FRAME_UNSUBSCRIBE_TOPIC)

KIND_RESPONSE = 2


def varint(value: int) -> bytes:
    """The varint of value; a negative value is taken as its 64-bit two's complement."""
    if value < 0:
        value += 1 << 64
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def read_varint(data: bytes, pos: int = 0) -> tuple[int, int]:
    """Reads one varint at pos; returns (value, position after it)."""
    value = 0
    for shift in range(0, 70, 7):
        if pos >= len(data):
            raise ValueError("varint cut off")
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        if not byte & 0x80:
            return value, pos
    raise ValueError("varint longer than 10 bytes")


def record_bytes(record) -> bytes:
    """A protobuf message serialised, or bytes taken as they are."""
    if isinstance(record, (bytes, bytearray, memoryview)):
        return bytes(record)
    return record.SerializeToString()


def prefixed(record) -> bytes:
    """record (a protobuf message or its bytes) as a prefixed section."""
    data = record_bytes(record)
    return b"\x08" + varint(len(data)) + data


def split_prefixed(payload: bytes) -> tuple[bytes, bytes]:
    """Splits a payload into (the prefixed section's record bytes, the rest).

    Any tag value is accepted; a section longer than the payload is an error."""
    _, pos = read_varint(payload, 0)
    n, pos = read_varint(payload, pos)
    if pos + n > len(payload):
        raise ValueError(f"prefixed section claims {n} bytes, {len(payload) - pos} present")
    return payload[pos:pos + n], payload[pos + n:]


def frame(payload: bytes = b"", frame_type: int = FRAME_REMOTE_CALL, frame_id: int = 0, *,
          length: int | None = None, fixed_one: int = 1, reserved: bytes = bytes(8)) -> bytes:
    """A whole frame: header + payload. length overrides the header's length field
    (for malformed frames); it is not checked against the payload."""
    if length is None:
        length = HEADER_SIZE + len(payload)
    return HEADER.pack(length & 0xFFFFFFFF, fixed_one, frame_type, frame_id & 0xFFFFFFFFFFFFFFFF, reserved) + payload


def parse_header(data: bytes) -> tuple[int, int, int, int, bytes]:
    """(length, fixed_one, frame_type, id, reserved) of a 24-byte header."""
    return HEADER.unpack(data[:HEADER_SIZE])
