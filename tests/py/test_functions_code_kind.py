"""The instrument-kind tests: answered from the text alone, no terminal involved."""

import pytest

from hvx_peer.session import ClientSession


@pytest.fixture(scope="module")
def s(tmp_path_factory):
    session = ClientSession(tmp_path_factory.mktemp("no-terminal"))
    session.run("import halvex_core as h")
    yield session
    session.close()


CASES = [
    ("is_stock", "SZSE.000001", True),
    ("is_stock", "sse.600000", True),
    ("is_stock", "SZSE.ABCDEF", True),
    ("is_stock", "SZSE.000001.X", True),
    ("is_stock", "SZSE.00001", False),
    ("is_stock", "SZSE.0000001", False),
    ("is_stock", "SZSE.00000\uff11", False),         # a full-width digit: 8 bytes
    ("is_stock", "NASDAQ.AAPL00", False),
    ("is_stock", "NYSE.IBM000", False),
    ("is_stock", "AMEX.SPY000", False),
    ("is_stock", "INDX.000300", False),
    ("is_stock", "SHFE.000001", False),
    ("is_stock", ".000001", False),
    ("is_stock", " SZSE.000001", False),
    ("is_future", "SHFE.rb2405", True),
    ("is_future", "CZCE.SR405", True),
    ("is_future", "CFFEX.IF2406", True),
    ("is_future", "GFEX.si2405", True),
    ("is_future", "ine.s", True),
    ("is_future", "SHFE.rb24050", False),
    ("is_future", "SHFE.", False),
    ("is_future", "SZSE.000001", False),
    ("is_future_combine", "SHFE.rb0000", True),
    ("is_future_combine", "DCE.m0001", True),
    ("is_future_combine", "SHFE.0000", True),
    ("is_future_combine", "shfe.rb0000", True),
    ("is_future_combine", "SHFE.rb2405", False),
    ("is_future_combine", "SHFE.ag00000", False),
    ("is_future_combine", "SHFE.000", False),
    ("is_future_combine", "SZSE.000000", False),
    ("is_stock_by_market", "szse", True),
    ("is_stock_by_market", "SSE", True),
    ("is_stock_by_market", "\u00dfe", True),          # the sharp s upper-cases to SS
    ("is_stock_by_market", "SHFE", False),
    ("is_stock_by_market", "INDX", False),
    ("is_stock_by_market", "", False),
    ("is_stock_by_market", "000001", False),
    ("is_future_by_market", "ine", True),
    ("is_future_by_market", "CFFEX", True),
    ("is_future_by_market", "gfex", True),
    ("is_future_by_market", "NYSE", False),
    ("is_future_by_market", " DCE", False),
]


@pytest.mark.parametrize("function, text, expected", CASES, ids=[f"{f}:{t}" for f, t, _ in CASES])
def test_answers(s, function, text, expected):
    assert s.eval(f"h.{function}({text!r})") is expected


@pytest.mark.parametrize("function", ["is_stock", "is_future", "is_future_combine"])
def test_an_identifier_without_a_point_is_an_internal_error(s, function):
    r = s.raises(f"h.{function}('000001')")
    assert (r.type, r.module) == ("InternalError", "halvex_core")
    assert "000001" in r.text


@pytest.mark.parametrize("expr, text", [
    ("h.is_stock(1)", "argument 'order_book_id': 'int' object cannot be cast as 'str'"),
    ("h.is_future_by_market(None)", "argument 'market': 'NoneType' object cannot be cast as 'str'"),
    ("h.is_future(order_book_id=b'SHFE.rb2405')", "argument 'order_book_id': 'bytes' object cannot be cast as 'str'"),
])
def test_a_non_text_argument_is_refused(s, expr, text):
    r = s.raises(expr)
    assert (r.type, r.text) == ("TypeError", text)
