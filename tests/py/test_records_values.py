"""Field conversions of the record setters, by field kind, and the debug text
that __str__ prints."""
import math
import random
import re
import struct

import pytest

import halvex_core as hc


class Index:
    def __init__(self, n):
        self.n = n

    def __index__(self):
        return self.n


class Float:
    def __float__(self):
        return 1.5


class Text(str):
    pass


def numpy_type(name, truth):
    """A stand-in for a NumPy boolean scalar type: recognised by module and name."""
    body = {"__module__": "numpy"}
    if truth is not None:
        body["__bool__"] = truth
    return type(name, (), body)


def raise_(exc):
    def f(self):
        raise exc
    return f


class Unnamed:
    pass


Unnamed.__qualname__ = "\udc80"  # a type name that cannot be read as UTF-8


class LyingLength:
    """A sequence that reports an absurd length."""

    def __init__(self, items, length):
        self.items, self.length = items, length

    def __len__(self):
        if isinstance(self.length, Exception):
            raise self.length
        return self.length

    def __getitem__(self, i):
        return self.items[i]


class BadIteration:
    def __init__(self, exc):
        self.exc = exc

    def __len__(self):
        return 1

    def __getitem__(self, i):
        raise self.exc


MAX64 = 2**63 - 1
NOT_INT = "argument 'value': '{}' object cannot be interpreted as an integer"

# (class, field, value, stored value) or (class, field, value, (exception type, exact text))
CASES = [
    # int32
    ("PyTradingTime", "num", 2147483647, 2147483647),
    ("PyTradingTime", "num", -2147483648, -2147483648),
    ("PyTradingTime", "num", True, 1),
    ("PyTradingTime", "num", Index(5), 5),
    ("PyTradingTime", "num", 2147483648, (OverflowError, "Python int too large to convert to C long")),
    ("PyTradingTime", "num", -2147483649, (OverflowError, "Python int too large to convert to C long")),
    ("PyTradingTime", "num", 2**70, (OverflowError, "Python int too large to convert to C long")),
    ("PyTradingTime", "num", 2.0, (TypeError, NOT_INT.format("float"))),
    ("PyTradingTime", "num", "1", (TypeError, NOT_INT.format("str"))),
    # uint32
    ("PyTickData", "num_trades", 4294967295, 4294967295),
    ("PyTickData", "num_trades", True, 1),
    ("PyTickData", "num_trades", Index(3), 3),
    ("PyTickData", "num_trades", 4294967296, (OverflowError, "out of range integral type conversion attempted")),
    ("PyTickData", "num_trades", 2**64 - 1, (OverflowError, "out of range integral type conversion attempted")),
    ("PyTickData", "num_trades", 2**64, (OverflowError, "int too big to convert")),
    ("PyTickData", "num_trades", -1, (OverflowError, "can't convert negative int to unsigned")),
    ("PyTickData", "num_trades", 2.0, (TypeError, NOT_INT.format("float"))),
    # int64
    ("PyTickData", "datetime", MAX64, MAX64),
    ("PyTickData", "datetime", -MAX64 - 1, -MAX64 - 1),
    ("PyTickData", "datetime", MAX64 + 1, (OverflowError, "int too big to convert")),
    ("PyTickData", "datetime", -MAX64 - 2, (OverflowError, "int too big to convert")),
    ("PyTickData", "datetime", 1.0, (TypeError, NOT_INT.format("float"))),
    # float64
    ("PyTickData", "last", 3, 3.0),
    ("PyTickData", "last", True, 1.0),
    ("PyTickData", "last", Float(), 1.5),
    ("PyTickData", "last", Index(4), 4.0),
    ("PyTickData", "last", -0.0, -0.0),
    ("PyTickData", "last", "3", (TypeError, "argument 'value': must be real number, not str")),
    ("PyTickData", "last", None, (TypeError, "argument 'value': must be real number, not NoneType")),
    ("PyTickData", "last", 10**400, (OverflowError, "int too large to convert to float")),
    # bool
    ("PyHistoryInstrumentData", "is_st", True, True),
    ("PyHistoryInstrumentData", "is_st", numpy_type("bool_", lambda self: True)(), True),
    ("PyHistoryInstrumentData", "is_st", numpy_type("bool", lambda self: False)(), False),
    ("PyHistoryInstrumentData", "is_st", 1, (TypeError, "argument 'value': 'int' object cannot be cast as 'bool'")),
    ("PyHistoryInstrumentData", "is_st", None,
     (TypeError, "argument 'value': 'NoneType' object cannot be cast as 'bool'")),
    ("PyHistoryInstrumentData", "is_st", numpy_type("int8", lambda self: True)(),
     (TypeError, "argument 'value': 'int8' object cannot be cast as 'bool'")),
    ("PyHistoryInstrumentData", "is_st", numpy_type("bool_", None)(),
     (TypeError, "argument 'value': object of type '<class 'numpy.bool_'>' does not define a '__bool__' conversion")),
    ("PyHistoryInstrumentData", "is_st", numpy_type("bool_", raise_(ValueError("no truth")))(),
     (ValueError, "no truth")),
    ("PyHistoryInstrumentData", "is_st", numpy_type("bool_", raise_(TypeError("no truth")))(),
     (TypeError, "argument 'value': no truth")),
    # text
    ("PyStockInfo", "type", "CS", "CS"),
    ("PyStockInfo", "type", Text("sub"), "sub"),
    ("PyStockInfo", "type", "平安银行", "平安银行"),
    ("PyStockInfo", "type", 5, (TypeError, "argument 'value': 'int' object cannot be cast as 'str'")),
    ("PyStockInfo", "type", None, (TypeError, "argument 'value': 'NoneType' object cannot be cast as 'str'")),
    ("PyStockInfo", "type", b"x", (TypeError, "argument 'value': 'bytes' object cannot be cast as 'str'")),
    ("PyStockInfo", "type", "\ud800", (UnicodeEncodeError, None)),
    # optional text
    ("PyFutureInfo", "underlying_target", "ag", "ag"),
    ("PyFutureInfo", "underlying_target", "", ""),
    ("PyFutureInfo", "underlying_target", None, None),
    ("PyFutureInfo", "underlying_target", 5, (TypeError, "argument 'value': 'int' object cannot be cast as 'str'")),
    # list of float64
    ("PyTickData", "ask", (1, 2), [1.0, 2.0]),
    ("PyTickData", "ask", [1, 2.5, True], [1.0, 2.5, 1.0]),
    ("PyTickData", "ask", range(3), [0.0, 1.0, 2.0]),
    ("PyTickData", "ask", b"\x01\x02", [1.0, 2.0]),
    ("PyTickData", "ask", "12", (TypeError, "argument 'value': 'str' object cannot be turned into a list")),
    ("PyTickData", "ask", {1.0}, (TypeError, "argument 'value': 'set' object cannot be cast as 'Sequence'")),
    ("PyTickData", "ask", {1: 1.0}, (TypeError, "argument 'value': 'dict' object cannot be cast as 'Sequence'")),
    ("PyTickData", "ask", (x for x in [1.0]),
     (TypeError, "argument 'value': 'generator' object cannot be cast as 'Sequence'")),
    ("PyTickData", "ask", 5, (TypeError, "argument 'value': 'int' object cannot be cast as 'Sequence'")),
    ("PyTickData", "ask", [1.0, "x"], (TypeError, "argument 'value': must be real number, not str")),
    ("PyTickData", "ask", BadIteration(ValueError("boom")), (ValueError, "boom")),
    ("PyTickData", "ask", BadIteration(TypeError("boom")), (TypeError, "argument 'value': boom")),
    # list of int32
    ("PyFactorData", "dates", (20240105, -1), [20240105, -1]),
    ("PyFactorData", "dates", [2**31], (OverflowError, "Python int too large to convert to C long")),
    ("PyFactorData", "dates", [1, 1.5], (TypeError, NOT_INT.format("float"))),
    # list of list of float64
    ("PyFactorData", "values", [[]], [[]]),
    ("PyFactorData", "values", [(1, 2), range(1)], [[1.0, 2.0], [0.0]]),
    ("PyFactorData", "values", [1.0], (TypeError, "argument 'value': 'float' object cannot be cast as 'Sequence'")),
    ("PyFactorData", "values", ["ab"], (TypeError, "argument 'value': 'str' object cannot be turned into a list")),
    ("PyFactorData", "values", "ab", (TypeError, "argument 'value': 'str' object cannot be turned into a list")),
    # list of text
    ("PySubscribeTopicInfo", "tag", ("a", "平"), ["a", "平"]),
    ("PySubscribeTopicInfo", "tag", ["a", 1], (TypeError, "argument 'value': 'int' object cannot be cast as 'str'")),
    ("PySubscribeTopicInfo", "tag", "ab", (TypeError, "argument 'value': 'str' object cannot be turned into a list")),
    # nested record
    ("PyMarginAndCommissionRate", "margin_rate", 5,
     (TypeError, "argument 'value': 'int' object cannot be cast as 'PyMarginRateField'")),
    ("PyMarginAndCommissionRate", "margin_rate", None,
     (TypeError, "argument 'value': 'NoneType' object cannot be cast as 'PyMarginRateField'")),
    ("PyMarginAndCommissionRate", "margin_rate", hc.PyCommissionRateField(),
     (TypeError, "argument 'value': 'PyCommissionRateField' object cannot be cast as 'PyMarginRateField'")),
    ("PyMarginAndCommissionRate", "margin_rate", Unnamed(),
     (TypeError, "argument 'value': '<failed to extract type name>' object cannot be cast as 'PyMarginRateField'")),
    ("PyFactorValue", "market_code", 5,
     (TypeError, "argument 'value': 'int' object cannot be cast as 'PyMarketCode'")),
]


def case_id(case):
    cls, field, value, _ = case
    return f"{cls}.{field}={type(value).__name__}:{str(value)[:20]!r}"


@pytest.mark.parametrize("case", CASES, ids=case_id)
def test_setter_conversion(case):
    cls, field, value, expected = case
    obj = getattr(hc, cls)()
    before = getattr(obj, field)
    if isinstance(expected, tuple) and isinstance(expected[0], type) and issubclass(expected[0], BaseException):
        exc, text = expected
        with pytest.raises(exc) as e:
            setattr(obj, field, value)
        assert type(e.value) is exc
        if text is not None:
            assert str(e.value) == text
        after = getattr(obj, field)
        assert (after.to_dict() == before.to_dict()) if hasattr(after, "to_dict") else after == before
        setattr(obj, field, before)  # the object is free of borrows again
    else:
        setattr(obj, field, value)
        got = getattr(obj, field)
        assert got == expected and type(got) is type(expected)
        if isinstance(expected, float):
            assert math.copysign(1, got) == math.copysign(1, expected)


def test_lying_lengths_only_size_the_reservation():
    t = hc.PyTickData()
    t.ask = LyingLength([1.5, 2.5], 2**62)  # IndexError ends iteration normally
    assert t.ask == [1.5, 2.5]
    t.bid = LyingLength([3.0], RuntimeError("no length"))
    assert t.bid == [3.0]


def test_wrapped_type_error_keeps_the_cause():
    class Cause(Exception):
        pass

    def truth(self):
        try:
            raise Cause("inner")
        except Cause as c:
            raise TypeError("outer") from c

    h = hc.PyHistoryInstrumentData()
    with pytest.raises(TypeError) as e:
        h.is_st = numpy_type("bool_", truth)()
    assert str(e.value) == "argument 'value': outer"
    assert isinstance(e.value.__cause__, Cause)


def text_after(obj, piece):
    s = str(obj)
    return s[s.index(piece) + len(piece):]


def rate_text(x):
    m = hc.PyMarginRateField()
    m.long_ratio_by_money = x
    return str(m).split(", ")[0].removeprefix("long_ratio_by_money =")


FLOATS = [
    (0.0, "0.0"), (-0.0, "-0.0"), (1.0, "1.0"), (3, "3.0"), (0.1, "0.1"), (100.0, "100.0"), (123.0, "123.0"),
    (1e15, "1000000000000000.0"), (9999999999999998.0, "9999999999999998.0"), (1e16, "1e16"),
    (1.5e16, "1.5e16"), (2.5e20, "2.5e20"), (0.0001, "0.0001"), (math.nextafter(0.0001, 0), "9.999999999999999e-5"),
    (0.00001, "1e-5"), (0.000015, "1.5e-5"), (1.2345e-5, "1.2345e-5"), (-3.75e-7, "-3.75e-7"), (5e-5, "5e-5"),
    (0.1 + 0.2, "0.30000000000000004"), (123456789.125, "123456789.125"), (0.00123, "0.00123"), (0.5, "0.5"),
    (5e-324, "5e-324"), (1.7976931348623157e308, "1.7976931348623157e308"),
    (math.nan, "NaN"), (-math.nan, "NaN"), (math.inf, "inf"), (-math.inf, "-inf"),
]


@pytest.mark.parametrize("value,text", FLOATS, ids=[t for _, t in FLOATS])
def test_float_debug_text(value, text):
    assert rate_text(value) == text


def test_float_debug_text_has_the_digits_of_repr():
    rng = random.Random(7)
    bits = (struct.unpack("<d", rng.getrandbits(64).to_bytes(8, "little"))[0] for _ in range(1500))
    decimal = (rng.uniform(-1, 1) * 10.0 ** rng.randint(-7, 19) for _ in range(1500))
    for x in [*bits, *decimal]:
        if math.isnan(x):
            continue
        want = re.sub(r"e([+-])0*(\d)", lambda g: "e" + g[1].replace("+", "") + g[2], repr(x))
        assert rate_text(x) == want


TEXTS = [
    ("", '""'), ("sse", '"sse"'), ('a"b', r'"a\"b"'), ("a\\b", r'"a\\b"'), ("\t\r\n\0", r'"\t\r\n\0"'),
    ("it's", "\"it's\""), (" ", '" "'), ("平安银行", '"平安银行"'), ("，。", '"，。"'), ("😀", '"😀"'), ("é", '"é"'),
    ("e\u0301", r'"e\u{301}"'), ("\u3000", r'"\u{3000}"'), ("\xa0", r'"\u{a0}"'), ("\x01", r'"\u{1}"'),
    ("\x07", r'"\u{7}"'), ("\x1b", r'"\u{1b}"'), ("\x7f", r'"\u{7f}"'), ("\x9f", r'"\u{9f}"'),
    ("\xad", r'"\u{ad}"'), ("\u200b", r'"\u{200b}"'), ("\ufeff", r'"\u{feff}"'), ("\u2028", r'"\u{2028}"'),
    ("\u2029", r'"\u{2029}"'), ("\ue000", r'"\u{e000}"'), ("\u0378", r'"\u{378}"'), ("\U0010ffff", r'"\u{10ffff}"'),
    ("\U000e0001", r'"\u{e0001}"'), ("\u20c1", '"\u20c1"'), ("a\nb", r'"a\nb"'),
]


@pytest.mark.parametrize("value,text", TEXTS, ids=[repr(v) for v, _ in TEXTS])
def test_text_debug_text(value, text):
    m = hc.PyMarketCode()
    m.code = value
    assert text_after(m, ", code =") == text
    assert m.code == value and m.to_dict()["code"] == value


def test_debug_text_of_other_kinds():
    f = hc.PyFutureInfo()
    assert "underlying_target =None, " in str(f)
    f.underlying_target = ""
    assert 'underlying_target =Some(""), ' in str(f)
    f.underlying_target = 'a"g'
    assert r'underlying_target =Some("a\"g"), ' in str(f)

    t = hc.PyTickData()
    t.datetime, t.num_trades, t.ask = -9223372036854775808, 4294967295, (10.5, 10.6)
    assert str(t).startswith("datetime =-9223372036854775808, prev_close =0.0, num_trades =4294967295, ")
    assert ", ask =[10.5, 10.6], bid =[], " in str(t)

    h = hc.PyHistoryInstrumentData()
    h.is_st = True
    assert "is_suspended =false, is_st =true, is_delisted =false" in str(h)

    d = hc.PyFactorData()
    d.dates, d.values = [930, -12], [[1.0, 2.0], [], [3.5]]
    assert str(d) == "dates =[930, -12], values =[[1.0, 2.0], [], [3.5]]"

    v = hc.PyFactorValue()
    code = hc.PyMarketCode()
    code.market, code.code = "sse", "600000"
    v.market_code, v.values = code, [1.5, 2.0]
    assert str(v) == 'market_code =PyMarketCode { market: "sse", code: "600000" }, values =[1.5, 2.0]'

    rate = hc.PyMarginAndCommissionRate()
    m = hc.PyMarginRateField()
    m.short_ratio_by_volume = 0.00005
    rate.margin_rate, rate.code = m, "rb\n"
    assert str(rate).startswith(
        r'market ="", code ="rb\n", margin_rate =PyMarginRateField { long_ratio_by_money: 0.0, '
        "long_ratio_by_volume: 0.0, short_ratio_by_money: 0.0, short_ratio_by_volume: 5e-5 }, commission_rate =")
