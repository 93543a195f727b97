"""Performance reports as the peer serves them: a task runs through its
states (queued, running, then done or failed) as it is polled, and a finished
task has an order report or a factor report built from the data set.

distinct(name) makes a message with a different value in every field, at
every depth, for round trips where a field read into the wrong place shows.
"""

from __future__ import annotations

import itertools

from google.protobuf.descriptor import FieldDescriptor

from hvx_peer.schema import message

# Fields whose values are codes of a few values: what distinct() puts there.
_CODES = {
    ("HoldInfo", "market"): (3, 8, 1, 5),          # shfe, gfex, szse, czce
    ("MarketCode", "market"): (2,),                # sse
    ("FactorReportParams", "holding_adjust_fre"): (3,),
    ("FactorReportParams", "factor_direct"): (2,),
    ("FactorReportParams", "portfolio_way"): (1,),
}


def distinct(name: str, counter=None):
    """A message of that name with every field set, each to its own value:
    int32 n, int64 n + 2**40, uint32 2**32 - n, double n + 0.25, texts
    "<field>#n"; repeated fields two elements each."""
    counter = counter if counter is not None else itertools.count(1)
    msg = message(name)()
    for fd in msg.DESCRIPTOR.fields:
        for _ in range(2 if fd.is_repeated else 1):
            if fd.type == FieldDescriptor.TYPE_MESSAGE:
                sub = distinct(fd.message_type.name, counter)
                if fd.is_repeated:
                    getattr(msg, fd.name).add().CopyFrom(sub)
                else:
                    getattr(msg, fd.name).CopyFrom(sub)
                continue
            value = _value(name, fd, next(counter))
            if fd.is_repeated:
                getattr(msg, fd.name).append(value)
            else:
                setattr(msg, fd.name, value)
    return msg


def _value(owner: str, fd, n: int):
    codes = _CODES.get((owner, fd.name))
    if codes:
        return codes[n % len(codes)]
    t = fd.type
    if t == FieldDescriptor.TYPE_INT32:
        return n
    if t == FieldDescriptor.TYPE_INT64:
        return n + 2**40
    if t == FieldDescriptor.TYPE_UINT32:
        return 2**32 - n
    if t == FieldDescriptor.TYPE_DOUBLE:
        return n + 0.25
    if t == FieldDescriptor.TYPE_BOOL:
        return True
    if t == FieldDescriptor.TYPE_STRING:
        return f"{fd.name}#{n}"
    raise TypeError(f"{owner}.{fd.name}: no distinct value for type {t}")
