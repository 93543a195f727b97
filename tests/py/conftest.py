"""Fixtures shared by the module tests.

peer          a started terminal peer (hvx_peer.Peer) in a fresh directory
make_peer     factory: make_peer(listen=(...), handlers=..., ...) -> a started Peer
start_client  start_client(code, pipe_dir=None, env=None) -> a running ClientProcess
run_client    run_client(code, timeout=60, pipe_dir=None, env=None) -> ClientResult

A client runs `python -c code` in a fresh process with HVX_PIPE_DIR set to the
directory of the last peer made in the test (or to an empty directory when the
test made none: no terminal). Clients still running at the end are killed.
"""

from __future__ import annotations

import shutil
import sys
import tempfile
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "peer"))

from hvx_peer import ClientProcess, ClientResult, Peer  # noqa: E402


def _fresh_dir() -> str:
    # Short paths under /tmp: a socket path must fit in 108 bytes.
    return tempfile.mkdtemp(prefix="hvx-", dir="/tmp")


class _Peers:
    def __init__(self):
        self.peers: list[Peer] = []
        self.dirs: list[str] = []

    def __call__(self, **options) -> Peer:
        d = _fresh_dir()
        self.dirs.append(d)
        p = Peer(d, **options).start()
        self.peers.append(p)
        return p

    def empty_dir(self) -> str:
        d = _fresh_dir()
        self.dirs.append(d)
        return d

    def close(self) -> None:
        for p in self.peers:
            p.stop()
            if p.errors:
                print(f"peer in {p.dir} noted: {p.errors}")
        for d in self.dirs:
            shutil.rmtree(d, ignore_errors=True)


@pytest.fixture
def make_peer():
    peers = _Peers()
    yield peers
    peers.close()


@pytest.fixture
def peer(make_peer) -> Peer:
    return make_peer()


@pytest.fixture
def start_client(make_peer):
    clients: list[ClientProcess] = []

    def start(code: str, pipe_dir=None, env: dict | None = None) -> ClientProcess:
        if pipe_dir is None:
            pipe_dir = make_peer.peers[-1].dir if make_peer.peers else make_peer.empty_dir()
        c = ClientProcess(code, pipe_dir, env=env)
        clients.append(c)
        return c

    yield start
    for c in clients:
        c.kill()


@pytest.fixture
def run_client(start_client):
    def run(code: str, timeout: float = 60, pipe_dir=None, env: dict | None = None) -> ClientResult:
        return start_client(code, pipe_dir, env).wait(timeout)

    return run
