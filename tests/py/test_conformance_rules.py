"""Rules of the Python surface checked across units, each against the case
that broke it once: reply markets with no name, the members a record class
shows, debug text of grapheme extenders, unsigned arguments beyond 64 bits,
odd keyword names, internal-error texts with a NUL, and byte strings where a
list is expected."""

import pytest

from hvx_peer.schema import message
from peer_session import peer_session

OUT_OF_RANGE = "out of range integral type conversion attempted"
TIME_CALL = "h.get_trading_time(['SZSE.000001'], '1m', {}, '2024-01-02', '2024-01-03')"
NO_NAME = "a reply record carries a market code that names no market"


@pytest.fixture(scope="module")
def session(tmp_path_factory):
    with peer_session(tmp_path_factory, clean=False) as peer_and_session:
        yield peer_and_session


def stock(market):
    return message("StockInfoList")(items=[message("StockInfo")(market=market, code="c")])


def main_contract(market):
    return message("MainContractList")(items=[message("MainContract")(market=market, code="rb")])


# (what, {method: reply} scripted first, expression, value or (exception type, *args))
CASES = [
    ("market 12 in a stock record", {"GetStockInfo": stock(12)}, "h.get_stock_info(['SZSE.000001'])",
     ("InternalError", NO_NAME)),
    ("market -1 in a main contract", {"GetMainContract": main_contract(-1)},
     "h.get_main_contract('SHFE.rb', '2024-01-02', '2024-01-05')", ("InternalError", NO_NAME)),
    ("market code reply 13", {"GetFutureRealCodeByMainContract": message("MarketCode")(market=13, code="rb")},
     "h.get_future_real_code_by_main_contract('SHFE.rb888')", ("InternalError", NO_NAME)),
    ("market 0 is no market", {"GetStockInfo": stock(0)}, "[s.market for s in h.get_stock_info(['SZSE.000001'])]",
     [""]),
    ("a record class dict", {}, "sorted(h.PyMarketCode.__dict__)",
     ["__doc__", "__module__", "__new__", "__str__", "code", "market", "to_dict"]),
    ("lookup on a record still works", {}, "h.PyMarketCode.__getattribute__(h.PyMarketCode(), 'code')", ""),
    ("grapheme extenders of the newest Unicode", {},
     "(lambda m: (setattr(m, 'code', '\\u0cc0\\u0301x'), str(m))[1])(h.PyMarketCode())",
     'market ="", code ="\\u{cc0}\\u{301}x"'),
    ("unsigned 2**32", {}, TIME_CALL.format("2**32"), ("OverflowError", OUT_OF_RANGE)),
    ("unsigned 2**64", {}, TIME_CALL.format("2**64"), ("OverflowError", OUT_OF_RANGE)),
    ("unsigned 2**100", {}, TIME_CALL.format("2**100"), ("OverflowError", OUT_OF_RANGE)),
    ("unsigned -1", {}, TIME_CALL.format("-1"), ("OverflowError", "can't convert negative int to unsigned")),
    ("unsigned -2**70", {}, TIME_CALL.format("-2**70"), ("OverflowError", "can't convert negative int to unsigned")),
    ("keyword holding a NUL", {}, "h.get_strategy_id(**{'na\\x00me': 1})",
     ("TypeError", "get_strategy_id() got an unexpected keyword argument 'na\x00me'")),
    ("keyword holding a lone surrogate", {}, "h.get_strategy_id(**{'\\ud800x': 1})",
     ("TypeError", "get_strategy_id() got an unexpected keyword argument '\ud800x'")),
    ("internal-error text holding a NUL", {}, "h.get_tick('a\\x00b', '2024-01-02', 0, 0)",
     ("InternalError", 'order_book_id without a market: "a\x00b"')),
    ("bytes for a list of numbers", {}, "h.save_custom_value(1, b'\\x01\\x02', [])",
     ("TypeError", "argument 'date_list': 'bytes' object cannot be turned into a list")),
    ("bytearray for a list of texts", {}, "h.get_stock_info(bytearray(b'ab'))",
     ("TypeError", "argument 'order_book_ids': 'bytearray' object cannot be turned into a list")),
]


@pytest.mark.parametrize("what,replies,expr,expected", CASES, ids=[c[0] for c in CASES])
def test_rule(session, what, replies, expr, expected):
    peer, s = session
    for method, reply in replies.items():
        peer.handlers[("DataFetcher", method)] = reply
    result = s.result(expr)
    if isinstance(expected, tuple):
        assert (result.type, *result.args) == expected
    else:
        assert result == expected
