"""The handler table the command-line peer serves with.

It starts empty: every call is answered with "no handler". Generated data for
the demo plugs in here."""

from __future__ import annotations


def default_handlers() -> dict:
    """{(service, method): handler} for `python -m hvx_peer`."""
    return {}


def default_handler():
    """The handler for calls the table does not hold, or None."""
    return None
