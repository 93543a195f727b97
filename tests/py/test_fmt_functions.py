"""bs_pit, cf_pit and ins_pit: the request each sends for given arguments, the
quarter texts it accepts and refuses, the rows it returns for a given reply,
the failures it raises, and the three end to end against the peer's
generated statements."""
import math
import struct

import pytest
from test_data_fetcher import env, rec  # noqa: F401  (env: the scripted peer of those tests)

import halvex_core as hc
from hvx_peer import Reply, services, status_section, wire
from hvx_peer import statements as st
from hvx_peer.schema import fmt_data_fetcher as fmt
from hvx_peer.schema import message
from peer_session import peer_session

# function -> (method, row message, list message, record class)
FUNCTIONS = {
    "bs_pit": ("GetBsData", "BalanceSheetRow", "BalanceSheetList", "PyFMTBS"),
    "cf_pit": ("GetCfData", "CashFlowRow", "CashFlowList", "PyFMTCF"),
    "ins_pit": ("GetInsData", "IncomeStatementRow", "IncomeStatementList", "PyFMTINS"),
}


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def request(**fields) -> bytes:
    return message("StatementRequest")(**fields).SerializeToString()


def empty_list(function):
    return message(FUNCTIONS[function][2])()


# ---- requests ------------------------------------------------------------------------------

REQUESTS = [
    ("[], '', '', ''", {}),
    ("['SSE.600000', 'szse.000001', '', '600519', 'SHFE.rb2405'], '2023q1', '2024Q1', '2024-05-31'",
     dict(order_book_ids=["SSE.600000", "szse.000001", "", "600519", "SHFE.rb2405"], start_quarter=202301,
          end_quarter=202401, publish_date=20240531)),
    ("('SZSE.300750',), '2024q1', '2023q2', ''",
     dict(order_book_ids=["SZSE.300750"], start_quarter=202401, end_quarter=202302)),
    ("[], '', '2023q4', '2023-10-31'", dict(end_quarter=202304, publish_date=20231031)),
    # the widest quarters that fit 32 bits, a negative one as a ten-byte varint
    ("['x'], '21474836q4', '-21474836q4', ''",
     dict(order_book_ids=["x"], start_quarter=2147483604, end_quarter=-2147483596)),
    ("order_book_ids=['SSE.600000'], publish_date='2024-01-01', end_quarter='2023q4', start_quarter='2023q1'",
     dict(order_book_ids=["SSE.600000"], start_quarter=202301, end_quarter=202304, publish_date=20240101)),
]


@pytest.mark.parametrize("function", FUNCTIONS)
@pytest.mark.parametrize("args, fields", REQUESTS, ids=[a for a, _ in REQUESTS])
def test_request(env, function, args, fields):
    result, sent = env.call(f"h.{function}({args})", FUNCTIONS[function][0], empty_list(function),
                            service="FmtDataFetcher")
    assert result == []
    assert sent == request(**fields)


def test_a_negative_quarter_is_a_ten_byte_varint(env):
    _, sent = env.call("h.bs_pit([], '-1q1', '', '')", "GetBsData", empty_list("bs_pit"), service="FmtDataFetcher")
    assert sent == b"\x10\x9d\xff\xff\xff\xff\xff\xff\xff\xff\x01" == request(start_quarter=-99)


# quarter text -> the value sent, or None for a refusal
QUARTERS = [
    ("2023q4", 202304), ("2023Q4", 202304), ("2023q04", 202304), ("+2023q+1", 202301), ("2023q1", 202301),
    ("", None), ("2023", None), ("2023q", None), ("q4", None), ("2023q4q", None), ("2023qq4", None),
    (" 2023q4", None), ("2023q4 ", None), ("2023-q4", None), ("2023q4x", None), ("2023q1.0", None),
    ("二〇二三q4", None), ("2023q 4", None),
    # quarter numbers outside 1..4
    ("2023q0", None), ("2023q5", None), ("2023q12", None), ("2023q-1", None),
    # beyond 32 bits: a piece, or the value year * 100 + quarter
    ("2147483648q1", None), ("21474837q1", None), ("-21474837q1", None), ("2023q4294967297", None),
]


@pytest.mark.parametrize("text, value", QUARTERS, ids=[repr(t) for t, _ in QUARTERS])
def test_quarter_texts(env, text, value):
    for position, name in ((0, "start_quarter"), (1, "end_quarter")):
        quarters = [f"{text!r}", "''"] if position == 0 else ["''", f"{text!r}"]
        expr = f"h.ins_pit([], {quarters[0]}, {quarters[1]}, '')"
        if value is None and text:
            r = env.refused(expr)
            assert (r.type, r.text) == ("ValueError", f"{name} 格式出错！")
        else:
            _, sent = env.call(expr, "GetInsData", empty_list("ins_pit"), service="FmtDataFetcher")
            assert sent == request(**({name: value} if value else {}))


# Refusals before anything is sent, in the order the checks run.
REFUSALS = [
    ("h.bs_pit('SSE.600000', '', '', '')", "TypeError",
     "argument 'order_book_ids': 'str' object cannot be turned into a list"),
    ("h.bs_pit(['SSE.600000', 5], '', '', '')", "TypeError", None),
    ("h.cf_pit(None, '', '', '')", "TypeError", None),
    ("h.cf_pit([], None, '', '')", "TypeError", None),
    ("h.cf_pit([], 'bad', 202304, '')", "TypeError", None),  # extraction first: the type, not the text
    ("h.ins_pit([], '', '', None)", "TypeError", None),
    ("h.ins_pit([], '', '')", "TypeError",
     "ins_pit() missing 1 required positional argument: 'publish_date'"),
    ("h.ins_pit([], 'bad', 'bad', '')", "ValueError", "start_quarter 格式出错！"),
    ("h.ins_pit([], 'bad', '', '2024/05/31')", "ValueError", "start_quarter 格式出错！"),
    ("h.ins_pit([], '', '2023q5', 'x')", "ValueError", "end_quarter 格式出错！"),
    ("h.bs_pit([], '2023q1', '2023q4', '2024/05/31')", "InternalError", "2024/05/31 格式错误!"),
    ("h.bs_pit([], '', '', '2024-5-31')", "InternalError", "2024-5-31 格式错误!"),
]


@pytest.mark.parametrize("expr, exc_type, text", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusals(env, expr, exc_type, text):
    r = env.check_refusal(expr, exc_type, text)
    if exc_type == "TypeError" and text is None:
        assert r.text.startswith("argument '"), r


def test_signatures():
    for name in FUNCTIONS:
        assert getattr(hc, name).__text_signature__ == "(order_book_ids, start_quarter, end_quarter, publish_date)"


# ---- replies -------------------------------------------------------------------------------

def full_row(row_name: str, salt: float):
    """A row with every field set, each item to a distinct value."""
    items = fmt.ROW_ITEMS[row_name]
    return message(row_name)(market="sse", code="600000", quarter="2023q4", info_date=20240328 + int(salt),
                             **{item: k + salt for k, item in enumerate(items, start=1)})


def as_record(cls: str, row) -> dict:
    items = fmt.ROW_ITEMS[row.DESCRIPTOR.name]
    return rec(cls, market=row.market, code=row.code, quarter=row.quarter, info_date=row.info_date,
               **{item: f32(getattr(row, item)) for item in items})


@pytest.mark.parametrize("function", FUNCTIONS)
def test_rows_become_records_in_reply_order(env, function):
    method, row_name, list_name, cls = FUNCTIONS[function]
    rows = [full_row(row_name, 0.5), message(row_name)(code="000001"), full_row(row_name, -0.25)]
    result, _ = env.call(f"h.{function}(['SSE.600000'], '', '', '')", method, message(list_name)(rows=rows),
                         service="FmtDataFetcher")
    assert result == [as_record(cls, r) for r in rows]
    # The row that carried only its code holds the defaults elsewhere.
    assert result[1] == rec(cls, market="", code="000001", quarter="", info_date=0,
                            **{item: 0.0 for item in fmt.ROW_ITEMS[row_name]})


def test_a_large_reply_keeps_every_row_in_order(env):
    # Past a MiB of rows their pages are handed back as they become objects:
    # no row made later may be lost or moved.
    n = 8000
    rows = [message("CashFlowRow")(code=str(i), cash_received_from_sales_of_goods=i) for i in range(n)]
    result, _ = env.call("[[r.code, r.cash_received_from_sales_of_goods] for r in h.cf_pit([], '', '', '')]",
                         "GetCfData", message("CashFlowList")(rows=rows), service="FmtDataFetcher")
    assert result == [[str(i), float(i)] for i in range(n)]


def test_items_keep_every_single_precision_value(env):
    specials = [0.1, -0.0, math.inf, -math.inf, 1e-45, 3.4028234663852886e38]
    row = message("CashFlowRow")(**dict(zip(fmt.CASH_FLOW_ITEMS, specials)))
    row.cash_paid_for_taxes = math.nan
    result, _ = env.call("h.cf_pit([], '', '', '')", "GetCfData", message("CashFlowList")(rows=[row]),
                         service="FmtDataFetcher")
    got = [result[0][item] for item in fmt.CASH_FLOW_ITEMS[:len(specials)]]
    assert [(g, math.copysign(1, g)) for g in got] == [(f32(v), math.copysign(1, v)) for v in specials]
    assert math.isnan(result[0]["cash_paid_for_taxes"])


def body_section(rows: bytes, claimed: int | None = None) -> bytes:
    return b"\x12" + wire.varint(len(rows) if claimed is None else claimed) + rows


def row_field(row) -> bytes:
    data = row.SerializeToString()
    return b"\x0a" + wire.varint(len(data)) + data


# (what, bytes after the Status section, the ValueError text or None for success)
BROKEN_REPLIES = [
    # The fault mended: a last row cut short inside a section that claims
    # more bytes than remain must not come back as a row with missing items.
    ("last row cut short", lambda whole, cut: body_section(whole + cut[:-12], len(whole) + len(cut)),
     "Truncated message"),
    ("a row with wire type 6", lambda whole, cut: body_section(whole + b"\x0a\x02\x0e\x00"), "消息格式出错"),
    ("a row longer than its section", lambda whole, cut: body_section(whole + b"\x0a\x05\x08\x01"),
     "非法 protobuf 数据"),
    ("no body section", lambda whole, cut: b"", "protobuf 消息异常, 缺少 tag"),
]


@pytest.mark.parametrize("what, reply, text", BROKEN_REPLIES, ids=[b[0] for b in BROKEN_REPLIES])
def test_a_reply_that_does_not_decode_fails_the_call(env, what, reply, text):
    whole = row_field(full_row("BalanceSheetRow", 0.5))
    cut = row_field(full_row("BalanceSheetRow", 1.5))
    result, _ = env.call("h.bs_pit([], '', '', '')", "GetBsData", Reply(raw=status_section() + reply(whole, cut)),
                         service="FmtDataFetcher")
    assert (result.type, result.args) == ("ValueError", [text])


def test_a_section_longer_than_the_payload_fails_even_with_whole_rows(env):
    rows = row_field(full_row("IncomeStatementRow", 0.5)) + row_field(message("IncomeStatementRow")(code="x"))
    result, _ = env.call("h.ins_pit([], '', '', '')", "GetInsData",
                         Reply(raw=status_section() + body_section(rows, len(rows) + 40)), service="FmtDataFetcher")
    assert (result.type, result.args) == ("ValueError", ["Truncated message"])


@pytest.mark.parametrize("function", FUNCTIONS)
def test_a_failed_call_raises_value_error_with_the_terminal_text(env, function):
    result, _ = env.call(f"h.{function}(['SSE.600000'], '', '', '')", FUNCTIONS[function][0],
                         Reply(err_code=7, err_msg="没有报表数据", body=empty_list(function)), service="FmtDataFetcher")
    assert (result.type, result.args) == ("ValueError", ["没有报表数据"])


def test_without_a_terminal_every_function_fails_at_once(run_client):
    out = run_client("import halvex_core as h\n"
                     "for f in (h.bs_pit, h.cf_pit, h.ins_pit):\n"
                     "    try:\n"
                     "        f(['SSE.600000'], '2023q1', '2023q4', '')\n"
                     "    except ValueError as e:\n"
                     "        print(e)\n").check()
    assert out.stdout.splitlines() == ["调用接口失败，尚未连接到HVX！"] * 3


# ---- against the generated statements ------------------------------------------------------

@pytest.fixture(scope="module")
def s(tmp_path_factory):
    with peer_session(tmp_path_factory, "statements", handlers=services.handlers(), connected=False) as (_, session):
        yield session


KIND = {"bs_pit": "balance_sheet", "cf_pit": "cash_flow", "ins_pit": "income_statement"}


@pytest.mark.parametrize("function", FUNCTIONS)
def test_generated_statements_come_back_whole(s, function):
    ids = ["SSE.600000", "SHFE.rb2405", "SZSE.300750", "SZSE.999999", "nonsense"]
    got = s.eval(f"h.{function}({ids!r}, '2023q2', '2023Q4', '')")
    want = [st.statements(KIND[function], key, 202302, 202304) for key in ((2, "600000"), (1, "300750"))]
    cls = FUNCTIONS[function][3]
    row_name = FUNCTIONS[function][1]
    assert got == [rec(cls, **x.head, **{i: x.items.get(i, 0.0) for i in fmt.ROW_ITEMS[row_name]})
                   for rows in want for x in rows]
    assert [(r["code"], r["quarter"]) for r in got] == [
        (c, q) for c in ("600000", "300750") for q in ("2023q2", "2023q3", "2023q4")]


def test_the_publication_date_picks_the_version_then_known(s):
    before = s.eval("[(r.quarter, r.info_date, r.total_assets) for r in h.bs_pit(['SSE.600000'], '', '', "
                    "'2023-10-28')]")
    after = s.eval("[(r.quarter, r.info_date, r.total_assets) for r in h.bs_pit(['SSE.600000'], '', '', "
                   "'2024-12-31')]")
    assert [q for q, *_ in before] == ["2023q1", "2023q2"]
    assert [q for q, *_ in after] == ["2023q1", "2023q2", "2023q3", "2023q4", "2024q1"]
    assert before[1][1] < after[1][1] and before[1][2] != after[1][2]
    # The balance sheet adds up to its totals.
    r = s.eval("h.bs_pit(['SZSE.000001'], '2024q1', '2024q1', '')[0].to_dict()")
    assert r["total_assets"] == f32(r["current_assets"] + r["non_current_assets"])
    assert math.isclose(r["total_equity_and_liabilities"], r["total_assets"], rel_tol=1e-6)
