"""python -m hvx_peer --dir DIR: serves as the terminal until killed."""

from __future__ import annotations

import argparse
import os
import signal
import sys
import threading

from hvx_peer import defaults, sim_accounts, topics, wire
from hvx_peer.peer import Peer


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="python -m hvx_peer", description=__doc__)
    parser.add_argument("--dir", default="/tmp", help="directory of the two pipe sockets (HVX_PIPE_DIR of the client)")
    parser.add_argument("-v", "--verbose", action="store_true", help="print every received frame on stderr")
    args = parser.parse_args(argv)

    os.makedirs(args.dir, mode=0o700, exist_ok=True)
    sim = sim_accounts.SimAccounts()
    peer = Peer(args.dir, handlers=defaults.default_handlers(sim), default_handler=defaults.default_handler())
    topics.Topics(peer, sim)
    if args.verbose:
        peer.observers.append(lambda f: print(f"hvx_peer: {f!r}", file=sys.stderr, flush=True))
    stop = threading.Event()
    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, lambda *_: stop.set())
    with peer:
        print(f"hvx_peer: listening in {args.dir}", flush=True)
        while not stop.wait(0.5):
            pass
    calls = len(peer.frames_of_type(wire.FRAME_REMOTE_CALL))
    print(f"hvx_peer: stopped after {len(peer.frames)} frames ({calls} calls)", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
