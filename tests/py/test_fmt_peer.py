"""The peer's statement service on its own: which rows a request selects, in
which order and which version, and that the generated figures hold together."""
import types

import pytest

from hvx_peer import fmt_services
from hvx_peer import statements as st
from hvx_peer.schema import fmt_data_fetcher as fmt
from hvx_peer.schema import message


def serve(method: str, **fields):
    frame = types.SimpleNamespace(body=message("StatementRequest")(**fields).SerializeToString())
    frame.decode = lambda cls: cls.FromString(frame.body)
    return fmt_services.handlers()[("FmtDataFetcher", method)](frame).rows


def test_rows_follow_the_request_and_skip_what_is_unknown():
    rows = serve("GetBsData", order_book_ids=["szse.300750", "SHFE.rb2405", "x", "SSE.600000", "SZSE.999999"],
                 start_quarter=202303, end_quarter=202401)
    assert [(r.market, r.code, r.quarter) for r in rows] == [
        (m, c, q) for m, c in (("szse", "300750"), ("sse", "600000")) for q in ("2023q3", "2023q4", "2024q1")]
    assert serve("GetCfData", order_book_ids=["SSE.600000"], start_quarter=202402) == []
    assert len(serve("GetInsData", order_book_ids=["SSE.601318"])) == len(st.QUARTERS)


def test_each_row_carries_its_items_as_single_precision_fields():
    for method, (kind, row_name, _) in fmt_services.METHODS.items():
        [row] = serve(method, order_book_ids=["SZSE.000001"], start_quarter=202304, end_quarter=202304)
        [want] = st.statements(kind, (1, "000001"), 202304, 202304)
        assert [f.number for f in row.DESCRIPTOR.fields][4:] == list(range(5, 5 + len(fmt.ROW_ITEMS[row_name])))
        assert {i: getattr(row, i) for i in fmt.ROW_ITEMS[row_name] if getattr(row, i)} == want.items
        assert (row.quarter, row.info_date) == ("2023q4", want.info_date) and 20240320 <= row.info_date <= 20240329


def test_a_restated_quarter_shows_the_version_published_by_the_date():
    first, restated = st._versions("balance_sheet", (2, "600000"), 2023, 2)
    assert first.info_date < restated.info_date == st.published((2, "600000"), 2023, 3)
    assert first.items != restated.items
    for date, version in ((first.info_date, first), (restated.info_date - 1, first), (restated.info_date, restated),
                          (0, restated)):
        got = st.statements("balance_sheet", (2, "600000"), 202302, 202302, date)
        assert got == [version], date
    assert st.statements("balance_sheet", (2, "600000"), 202302, 202302, first.info_date - 1) == []


@pytest.mark.parametrize("key", [i.key for i in st.companies()])
def test_figures_add_up_and_flows_accumulate_over_the_year(key):
    for s in st.statements("balance_sheet", key):
        b = s.items
        assert b["total_assets"] == st.f32(b["current_assets"] + b["non_current_assets"])
        assert b["total_liabilities"] == st.f32(b["current_liabilities"] + b["non_current_liabilities"])
        assert abs(b["total_equity_and_liabilities"] - b["total_assets"]) <= 1e-6 * b["total_assets"]
    ins = {s.quarter_value: s.items for s in st.statements("income_statement", key)}
    assert ins[202301]["revenue"] < ins[202302]["revenue"] < ins[202304]["revenue"]
    assert ins[202401]["revenue"] < ins[202304]["revenue"]  # a new year starts again
    cf = {s.quarter_value: s.items for s in st.statements("cash_flow", key)}
    assert cf[202401]["begin_period_cash_equivalent"] == st.statements(
        "balance_sheet", key, 202304, 202304)[0].items["cash_equivalent"]
    # The same figures every time, not only within one process's cache.
    before = st.statements("cash_flow", key)
    st._versions.cache_clear()
    assert st.statements("cash_flow", key) == before
