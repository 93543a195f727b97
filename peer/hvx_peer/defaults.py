"""The handler table the command-line peer serves with: the generated data set
(hvx_peer.services); calls outside it are answered with "no handler"."""

from __future__ import annotations

from hvx_peer import services, sim_accounts


def default_handlers(sim: sim_accounts.SimAccounts | None = None) -> dict:
    """{(service, method): handler} for `python -m hvx_peer`; sim, when given,
    holds the simulated accounts (so that topics can listen to them)."""
    return services.handlers(sim=sim)


def default_handler():
    """The handler for calls the table does not hold, or None."""
    return None
