"""The handler table the command-line peer serves with: the generated data set
(hvx_peer.services); calls outside it are answered with "no handler"."""

from __future__ import annotations

from hvx_peer import services


def default_handlers() -> dict:
    """{(service, method): handler} for `python -m hvx_peer`."""
    return services.handlers()


def default_handler():
    """The handler for calls the table does not hold, or None."""
    return None
