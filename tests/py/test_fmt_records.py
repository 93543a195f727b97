"""The statement rows PyFMTBS, PyFMTCF and PyFMTINS: the record contract with
their field lists, the single-precision items (conversion in, widening out,
text form) and the exact __str__ and to_dict of a filled row.

The attribute names come from the terminal peer's own message definitions, so
a name out of place here is a field number out of place on the wire."""
import math
import struct

import pytest
import test_records

import halvex_core as hc
from hvx_peer.schema import fmt_data_fetcher as fmt

HEAD = ("market", "code", "quarter", "info_date")
CLASSES = {
    "PyFMTBS": fmt.BALANCE_SHEET_ITEMS,
    "PyFMTCF": fmt.CASH_FLOW_ITEMS,
    "PyFMTINS": fmt.INCOME_STATEMENT_ITEMS,
}


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def fields(name):
    return HEAD + CLASSES[name]


def new_text(name):
    return 'market ="", code ="", quarter ="", info_date =0, ' + ", ".join(f"{i} =0.0" for i in CLASSES[name])


@pytest.mark.parametrize("name", CLASSES)
def test_class_contract(name, monkeypatch):
    monkeypatch.setitem(test_records.CLASSES, name, (" ".join(fields(name)), new_text(name)))
    test_records.test_class_contract(name)
    assert len(fields(name)) == {"PyFMTBS": 159, "PyFMTCF": 73, "PyFMTINS": 92}[name]


def test_registered_after_the_data_fetching_group_with_their_functions():
    names = list(hc.__all__)
    at = names.index("PyFMTBS")
    assert names[at:at + 6] == ["PyFMTBS", "bs_pit", "PyFMTCF", "cf_pit", "PyFMTINS", "ins_pit"]
    assert names[at - 1] == "get_future_contracts"


# (value set, value read back, text in str) for a single-precision item
ITEM_VALUES = [
    (0.1, 0.10000000149011612, "0.1"),
    (3, 3.0, "3.0"),
    (True, 1.0, "1.0"),
    (2.5, 2.5, "2.5"),
    (-0.0, -0.0, "-0.0"),
    (1e15, 999999986991104.0, "1000000000000000.0"),
    (1e16, 1.0000000272564224e16, "1e16"),
    (9.99e15, f32(9.99e15), "9990000000000000.0"),
    (0.0001, f32(0.0001), "0.0001"),
    (0.0000999, f32(0.0000999), "9.99e-5"),
    (0.00005, f32(0.00005), "5e-5"),
    (0.00001, f32(0.00001), "1e-5"),
    (0.000015, f32(0.000015), "1.5e-5"),
    (123456789, 123456792.0, "123456790.0"),
    (12345678901, 12345678848.0, "12345679000.0"),
    (2**24 + 1, 16777216.0, "16777216.0"),
    (3.4e38, f32(3.4e38), "3.4e38"),
    (1e39, math.inf, "inf"),
    (-1e39, -math.inf, "-inf"),
    (1e-50, 0.0, "0.0"),
    (-1e-50, -0.0, "-0.0"),
    (math.inf, math.inf, "inf"),
    (math.nan, math.nan, "NaN"),
]


class Float:
    def __float__(self):
        return 0.1


class Index:
    def __index__(self):
        return 7


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) or (a == b and math.copysign(1, a) == math.copysign(1, b))


@pytest.mark.parametrize("value,read,text", ITEM_VALUES, ids=[t for *_, t in ITEM_VALUES])
def test_item_is_held_in_single_precision(value, read, text):
    row = hc.PyFMTCF()
    row.cash_received_from_sales_of_goods = value
    got = row.cash_received_from_sales_of_goods
    assert type(got) is float and same(got, read)
    assert same(row.to_dict()["cash_received_from_sales_of_goods"], read)
    assert str(row).split(", ")[4] == f"cash_received_from_sales_of_goods ={text}"


def test_item_conversions_and_refusals():
    row = hc.PyFMTINS()
    row.net_profit = Float()
    assert row.net_profit == 0.10000000149011612
    row.net_profit = Index()
    assert row.net_profit == 7.0
    for bad in ("1.5", None, [1.0]):
        with pytest.raises(TypeError) as e:
            row.net_profit = bad
        assert str(e.value).startswith("argument 'value': ")
        assert row.net_profit == 7.0
    with pytest.raises(OverflowError) as e:
        row.net_profit = 10**400
    assert not str(e.value).startswith("argument")
    assert row.net_profit == 7.0


def test_head_fields():
    row = hc.PyFMTBS()
    row.info_date = -2147483648
    assert row.info_date == -2147483648
    row.info_date = True
    assert row.info_date == 1 and type(row.info_date) is int
    with pytest.raises(OverflowError):
        row.info_date = 2147483648
    with pytest.raises(TypeError) as e:
        row.info_date = 1.5
    assert str(e.value).startswith("argument 'value': ")
    assert row.info_date == 1
    with pytest.raises(TypeError) as e:
        row.market = 5
    assert str(e.value) == "argument 'value': 'int' object cannot be cast as 'str'"


def test_every_item_of_every_class_is_single_precision():
    for name, items in CLASSES.items():
        row = getattr(hc, name)()
        for k, item in enumerate(items):
            setattr(row, item, k + 0.1)
        d = row.to_dict()
        for k, item in enumerate(items):
            assert getattr(row, item) == d[item] == f32(k + 0.1), f"{name}.{item}"


# A filled row: texts that need escaping, a negative date, every item a
# distinct value, the first few of them the special ones.
SPECIAL = [(0.1, "0.1"), (-0.0, "-0.0"), (math.nan, "NaN"), (-math.inf, "-inf"), (1e16, "1e16"),
           (0.00001, "1e-5"), (123456789, "123456790.0")]


def item_value(k):
    """Value and text of item k (0-based): the special ones, then k + 0.25."""
    return SPECIAL[k] if k < len(SPECIAL) else (k + 0.25, f"{k}.25")


@pytest.mark.parametrize("name", CLASSES)
def test_str_and_to_dict_of_a_filled_row(name):
    row = getattr(hc, name)()
    row.market, row.code, row.quarter, row.info_date = "上交所", 'a"b\\c\n', "2023q4", -20240328
    for k, item in enumerate(CLASSES[name]):
        setattr(row, item, item_value(k)[0])

    expected = r'market ="上交所", code ="a\"b\\c\n", quarter ="2023q4", info_date =-20240328, ' + ", ".join(
        f"{item} ={item_value(k)[1]}" for k, item in enumerate(CLASSES[name]))
    assert str(row) == expected

    d = row.to_dict()
    assert list(d) == list(fields(name))
    assert (d["market"], d["code"], d["quarter"], d["info_date"]) == ("上交所", 'a"b\\c\n', "2023q4", -20240328)
    for k, item in enumerate(CLASSES[name]):
        assert type(d[item]) is float and same(d[item], f32(item_value(k)[0])), item
    # A copy: changing the dict leaves the row, changing the row leaves the dict.
    d["market"] = "x"
    row.quarter = "2024q1"
    assert row.market == "上交所" and d["quarter"] == "2023q4" and row.to_dict() is not row.to_dict()
