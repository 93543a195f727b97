"""A terminal peer and one client session on it, for the module-scoped
fixtures that share them across a file's tests."""

from __future__ import annotations

import contextlib

from hvx_peer import Peer
from hvx_peer.session import ClientSession


@contextlib.contextmanager
def peer_session(tmp_path_factory, name: str = "peer", *, handlers: dict | None = None, setup: str = "",
                 connected: bool = True, clean: bool = True):
    """Starts a peer in a fresh folder named after name and a client session
    that has imported the module (and run setup); with connected, waits for
    the module's link first. Yields (peer, session); closes both at the end,
    and with clean the peer must have noted no error."""
    peer = Peer(tmp_path_factory.mktemp(name), handlers=handlers).start()
    session = ClientSession(peer.dir)
    session.run("import halvex_core as h")
    if setup:
        session.run(setup)
    if connected:
        peer.wait_connected()
    yield peer, session
    session.close()
    peer.stop()
    if clean:
        assert not peer.errors
