"""The codec's golden bytes against the protobuf runtime.

tests/cpp/codec_golden.inc is what the C++ tests decode (and, for requests,
must write again byte for byte); here it must still be what protobuf makes
of the peer's definitions today.
"""

from __future__ import annotations

import codec_golden
import pytest
from google.protobuf.descriptor import FieldDescriptor

from hvx_peer.schema import data_fetcher, factor_strategy, message


def test_committed_golden_file_is_current():
    assert codec_golden.OUTPUT.read_text(encoding="utf-8") == codec_golden.render(), (
        "regenerate with: .venv/bin/python tests/py/codec_golden.py")


def test_every_message_has_a_golden_case():
    covered = {msg for _, msg, *_ in codec_golden.cases()}
    defined = set(codec_golden.service_messages())
    assert set(data_fetcher.__all__) | set(factor_strategy.__all__) <= defined
    # Elements and parts travel inside the list messages that hold them
    # (MarketCode, TickData and TaskRecord are also replies of their own,
    # SimOrder a request).
    nested = codec_golden.nested_messages() - {"MarketCode", "TickData", "TaskRecord", "SimOrder"}
    assert defined - nested == covered


@pytest.mark.parametrize("case", list(codec_golden.cases()), ids=lambda c: c[0])
def test_golden_bytes_parse_back_to_the_case(case):
    name, msg_name, _, data, text = case
    parsed = message(msg_name).FromString(data)
    assert parsed.SerializeToString() == data
    assert codec_golden.dump(parsed) == text


def test_repeated_scalars_are_never_packed():
    for name in codec_golden.service_messages():
        for fd in message(name).DESCRIPTOR.fields:
            if fd.is_repeated and fd.type != FieldDescriptor.TYPE_MESSAGE:
                assert not fd.is_packed, f"{name}.{fd.name}"


@pytest.mark.parametrize("msg_name,data,fields", [
    # Bytes our writer produces for records protobuf can't express the same way
    # (tests/cpp/test_messages.cpp checks the writer side of each).
    ("MarketCode", b"\x08\x00", {"market": 0}),
    ("GetTickDataRequest", b"\x0a\x00\x10\x00\x20\x01", {"instrument": {}, "fq": 0, "datetime": 1}),
    ("LocalValue", b"\x12\x04AMZN\x18\x01", {"code": "AMZN", "date": 1}),
    # An account of defaults: fq 0 and the seven settings, each a tag and 0.0.
    ("AccountInfo", b"\x28\x00" + b"".join(bytes([n << 3 | 1]) + bytes(8) for n in range(11, 16)) +
     b"\x81\x01" + bytes(8) + b"\x89\x01" + bytes(8),
     {"fq": 0, **{k: 0.0 for k in ("cost_fee_stock", "cost_fee_future", "rate", "slide_price", "margin_multiply",
                                   "margin", "multiple")}}),
    ("AnalysisOrder", b"\x38\x00", {"market": 0}),
])
def test_module_bytes_parse_with_protobuf(msg_name, data, fields):
    parsed = message(msg_name).FromString(data)
    assert codec_golden.build(msg_name, fields) == parsed
    assert parsed.SerializeToString() == data
