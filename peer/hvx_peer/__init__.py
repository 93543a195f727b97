"""A stand-in for the HVX terminal: listens where halvex_core connects, records
every frame, answers calls from scripted handlers and pushes topic messages."""

from hvx_peer import schema, wire
from hvx_peer.peer import (NO_REPLY, PIPES, READ, WRITE, Fail, Frame, Peer, Reply, decode_frame,
                           reply_payload, service_message, status_section)
from hvx_peer.process import ClientProcess, ClientResult

__all__ = [
    "NO_REPLY", "PIPES", "READ", "WRITE", "Fail", "Frame", "Peer", "Reply", "decode_frame",
    "reply_payload", "service_message", "status_section", "ClientProcess", "ClientResult", "schema", "wire",
]
