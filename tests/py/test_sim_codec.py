"""The simulated-account messages of the peer against the bytes the terminal
documents: the documented request bodies are what protobuf makes of the same
fields, and the golden records (sim_golden.py, round-tripped with the other
golden cases by test_codec_roundtrip.py) really give every field a value of
its own."""

from __future__ import annotations

import math

import pytest
import sim_golden
from google.protobuf import json_format
from google.protobuf.descriptor import FieldDescriptor

from hvx_peer.schema import message, sim_account


def build(msg_name: str, fields: dict):
    return json_format.ParseDict(fields, message(msg_name)())


@pytest.mark.parametrize("msg_name, fields", [
    ("SimOrder", sim_golden.SIM_ORDER_EVERY_FIELD),
    ("Position", sim_golden.POSITION_EVERY_FIELD),
    ("AccountEquity", sim_golden.ACCOUNT_EQUITY_EVERY_FIELD),
    ("SimAccount", sim_golden.SIM_ACCOUNT_EVERY_FIELD),
])
def test_every_field_records_set_each_field_to_a_value_of_its_own(msg_name, fields):
    m = build(msg_name, fields)
    descriptor = m.DESCRIPTOR
    assert {fd.name for fd in descriptor.fields} == set(fields)
    values = []
    for fd in descriptor.fields:
        v = getattr(m, fd.name)
        assert m.HasField(fd.name)
        if (msg_name, fd.name) != ("SimAccount", "trade_way"):  # its only value is 0
            assert v != fd.default_value, fd.name
        if fd.type not in (FieldDescriptor.TYPE_BOOL,):
            values.append(v)
    # Enumerations may share small numbers with each other; everything else is unique.
    wide = [v for v in values if not (isinstance(v, int) and 0 <= v < 20)]
    assert len(wide) == len(set(wide))
    assert not any(isinstance(v, float) and math.isnan(v) for v in values)


def sim_order(**fields) -> bytes:
    return message("SimOrder")(**fields).SerializeToString()


@pytest.mark.parametrize("msg_name, fields, documented", [
    ("SimOrder", dict(account_id=7, market=1, code="000001", kind_10=1, order_act=0, order_ctg=0, offset_flag=0,
                      kind_14=0, order_time_in_force=4, price=10.5, volume=100.0, order_status=2, kind_27=0),
     "08 07 10 01 1A 06 30 30 30 30 30 31 50 01 58 00 60 00 68 00 70 00 78 04 99 01 00 00 00 00 00 00 25 40 "
     "A1 01 00 00 00 00 00 00 59 40 D0 01 02 D8 01 00"),
    # Account 0, a market text naming no exchange, no code, price and volume
    # 0.0: only market 0 and the constant codes are left.
    ("SimOrder", dict(market=0, kind_10=1, kind_14=0, order_time_in_force=4, order_status=2, kind_27=0),
     "10 00 50 01 70 00 78 04 D0 01 02 D8 01 00"),
    ("CancelOrderRequest", dict(account_id=5, order_id=9), "10 05 18 09"),
    ("CancelOrderRequest", dict(account_id=1, order_id=2), "10 01 18 02"),
    ("AccountQueryRequest", dict(paging=dict(page_number=1, page_size=100000), account_id=1, order_status=0,
                                 kind_5=1), "0A 06 08 01 10 A0 8D 06 18 01 20 00 28 01"),
    ("AccountQueryRequest", dict(paging=dict(page_number=1, page_size=100000), account_id=1, kind_5=1),
     "0A 06 08 01 10 A0 8D 06 18 01 28 01"),
    ("AccountEquityRequest", dict(account_id=12), "10 0C"),
    ("AccountEquityRequest", dict(account_id=1), "10 01"),
])
def test_documented_request_bodies(msg_name, fields, documented):
    assert message(msg_name)(**fields).SerializeToString() == bytes.fromhex(documented)


def test_a_negative_int64_takes_ten_varint_bytes():
    body = message("CancelOrderRequest")(account_id=-1).SerializeToString()
    assert body == bytes.fromhex("10 FF FF FF FF FF FF FF FF FF 01")


def test_repeated_fields_are_never_packed():
    for name in sim_account.__all__:
        for fd in message(name).DESCRIPTOR.fields:
            if fd.is_repeated:
                assert fd.type == FieldDescriptor.TYPE_MESSAGE, f"{name}.{fd.name}"
