"""The handlers that serve FmtDataFetcher from the generated statements
(hvx_peer.statements): GetBsData, GetInsData and GetCfData.

Rows come instrument by instrument in the order of the request, each
instrument's quarters in order; identifiers that name no generated stock are
left out, as the terminal does.
"""

from __future__ import annotations

from hvx_peer import statements as st
from hvx_peer.peer import Frame
from hvx_peer.schema import message

# method -> (statement kind, row message, list message)
METHODS = {
    "GetBsData": ("balance_sheet", "BalanceSheetRow", "BalanceSheetList"),
    "GetInsData": ("income_statement", "IncomeStatementRow", "IncomeStatementList"),
    "GetCfData": ("cash_flow", "CashFlowRow", "CashFlowList"),
}


def row_message(row_name: str, s: st.Statement):
    return message(row_name)(**s.head, **s.items)


def _serve(method: str):
    kind, row_name, list_name = METHODS[method]

    def handle(frame: Frame):
        req = frame.decode(message("StatementRequest"))
        out = message(list_name)()
        for text in req.order_book_ids:
            key = st.parse_order_book_id(text)
            if key is None:
                continue
            for s in st.statements(kind, key, req.start_quarter, req.end_quarter, req.publish_date):
                out.rows.append(row_message(row_name, s))
        return out

    return handle


def handlers() -> dict:
    """{("FmtDataFetcher", method): handler}."""
    return {("FmtDataFetcher", m): _serve(m) for m in METHODS}
