"""Point-in-time financial statements of the generated stocks: a balance sheet,
an income statement and a cash-flow statement for each of the quarters
2023q1 to 2024q1, generated from fixed seeds like the rest of the data set.

A statement is published some weeks after its quarter ends (info_date, a
yyyymmdd integer). Flows (income and cash flow) are cumulative within the
year, as listed companies report them. The subtotals and totals add up from
their parts, and the balance sheet balances through undistributed profit
(up to single-precision rounding). One
statement is restated later (浦发银行's 2023q2 statements, published again
with the 2023q3 report), so that the publication date a query names decides
which version it sees: for every quarter, the latest version published on or
before that date (the latest of all without a date).

Items are held in single precision, as they travel; items a company does not
report are 0.0.
"""

from __future__ import annotations

import datetime as dt
import random
import struct
from dataclasses import dataclass
from functools import lru_cache

from hvx_peer import dataset as ds

QUARTERS = ((2023, 1), (2023, 2), (2023, 3), (2023, 4), (2024, 1))
KINDS = ("balance_sheet", "income_statement", "cash_flow")
# (company, quarter) restated -> the quarter with whose report the second
# version came out.
RESTATED = {((ds.SSE, "600000"), (2023, 2)): (2023, 3)}


def f32(x: float) -> float:
    """x rounded to single precision, as a Python float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def quarter_value(year: int, quarter: int) -> int:
    return year * 100 + quarter


def quarter_text(year: int, quarter: int) -> str:
    return f"{year}q{quarter}"


@dataclass(frozen=True)
class Statement:
    """One row: the company, its quarter, the day it was published and its
    items {name: value}; kind is one of KINDS."""
    kind: str
    key: tuple[int, str]
    year: int
    quarter: int
    info_date: int
    items: dict

    @property
    def quarter_value(self) -> int:
        return quarter_value(self.year, self.quarter)

    @property
    def head(self) -> dict:
        return {"market": ds.MARKET_TEXT[self.key[0]], "code": self.key[1],
                "quarter": quarter_text(self.year, self.quarter), "info_date": self.info_date}


def companies() -> list[ds.Instrument]:
    return [i for i in ds.INSTRUMENTS if i.kind == "stock"]


def published(key, year: int, quarter: int) -> int:
    """The day a quarter's statements came out: late April, August and
    October for the first three quarters, late March of the next year for
    the annual report."""
    rng = random.Random(ds.seed("published", *key, year, quarter))
    day = 20 + rng.randint(0, 9)
    if quarter == 4:
        return ds.yyyymmdd(dt.date(year + 1, 3, day))
    return ds.yyyymmdd(dt.date(year, (4, 8, 10)[quarter - 1], day))


def _r(x: float) -> float:
    """A reported amount: whole ten-thousands of yuan, in single precision."""
    return f32(round(x / 1e4) * 1e4)


def _scale(inst: ds.Instrument) -> float:
    """Total assets of the company at the start of 2023, in yuan."""
    return 1e9 * inst.price * (8 + ds.seed("scale", *inst.key) % 40)


def _balance_sheet(inst, year, quarter, rng) -> dict:
    n = QUARTERS.index((year, quarter))
    size = _scale(inst) * (1 + 0.015 * n)
    part = lambda share: _r(size * share * rng.uniform(0.85, 1.15))  # noqa: E731
    b = {
        "cash_equivalent": part(0.12), "bill_receivable": part(0.01), "net_accts_receivable": part(0.08),
        "prepayment": part(0.015), "inventory": part(0.10), "other_current_assets": part(0.02),
        "net_long_term_equity_investment": part(0.05), "net_fixed_assets": part(0.22),
        "construction_in_progress": part(0.04), "intangible_assets": part(0.03), "goodwill": part(0.01),
        "deferred_income_tax_assets": part(0.006), "other_non_current_assets": part(0.02),
        "short_term_loans": part(0.08), "notes_payable": part(0.03), "accts_payable": part(0.09),
        "contract_liabilities": part(0.03), "payroll_payable": part(0.01), "tax_payable": part(0.006),
        "other_payable": part(0.02), "long_term_loans": part(0.10), "bond_payable": part(0.04),
        "deferred_income_tax_liabilities": part(0.004), "paid_in_capital": part(0.05),
        "capital_reserve": part(0.12), "surplus_reserve": part(0.03), "minority_interest": part(0.02),
    }
    b["bill_accts_receivable"] = f32(b["bill_receivable"] + b["net_accts_receivable"])
    b["current_assets"] = f32(sum(b[k] for k in ("cash_equivalent", "bill_accts_receivable", "prepayment",
                                                  "inventory", "other_current_assets")))
    b["non_current_assets"] = f32(sum(b[k] for k in (
        "net_long_term_equity_investment", "net_fixed_assets", "construction_in_progress", "intangible_assets",
        "goodwill", "deferred_income_tax_assets", "other_non_current_assets")))
    b["total_fixed_assets"] = b["net_fixed_assets"]
    b["total_construction_in_progress"] = b["construction_in_progress"]
    b["total_assets"] = f32(b["current_assets"] + b["non_current_assets"])
    b["current_liabilities"] = f32(sum(b[k] for k in ("short_term_loans", "notes_payable", "accts_payable",
                                                       "contract_liabilities", "payroll_payable", "tax_payable",
                                                       "other_payable")))
    b["non_current_liabilities"] = f32(b["long_term_loans"] + b["bond_payable"] + b["deferred_income_tax_liabilities"])
    b["total_liabilities"] = f32(b["current_liabilities"] + b["non_current_liabilities"])
    # Equity balances the sheet: what the assets leave after the liabilities.
    equity = b["total_assets"] - b["total_liabilities"]
    b["undistributed_profit"] = _r(equity - b["minority_interest"] - b["paid_in_capital"] - b["capital_reserve"]
                                   - b["surplus_reserve"])
    b["equity_parent_company"] = f32(b["paid_in_capital"] + b["capital_reserve"] + b["surplus_reserve"]
                                     + b["undistributed_profit"])
    b["total_equity"] = f32(b["equity_parent_company"] + b["minority_interest"])
    b["total_equity_and_liabilities"] = f32(b["total_liabilities"] + b["total_equity"])
    return b


def _flows(inst, year, quarter, rng) -> tuple[dict, dict]:
    """The quarter's own income-statement and cash-flow amounts (not yet
    cumulative)."""
    size = _scale(inst) * (1 + 0.015 * QUARTERS.index((year, quarter)))
    amount = lambda share: _r(size * share * rng.uniform(0.8, 1.2))  # noqa: E731
    i = {
        "operating_revenue": amount(0.06), "cost_of_goods_sold": amount(0.042), "sales_tax": amount(0.0005),
        "selling_expense": amount(0.003), "ga_expense": amount(0.0025), "rnd": amount(0.002),
        "financing_expense": amount(0.0008), "investment_income": amount(0.0006),
        "asset_impairment": amount(0.0002), "non_operating_revenue": amount(0.0001),
        "non_operating_expense": amount(0.00005),
    }
    c = {
        "cash_received_from_sales_of_goods": f32(i["operating_revenue"] * rng.uniform(0.95, 1.1)),
        "refunds_of_taxes": amount(0.0004), "cash_from_other_operating_activities": amount(0.001),
        "cash_paid_for_goods_and_services": f32(i["cost_of_goods_sold"] * rng.uniform(0.9, 1.05)),
        "cash_paid_for_employee": amount(0.004), "cash_paid_for_taxes": amount(0.002),
        "cash_paid_for_other_operation_activities": amount(0.0015),
        "cash_received_from_disposal_of_investment": amount(0.002), "cash_received_from_investment": amount(0.0004),
        "cash_paid_for_asset": amount(0.006), "cash_paid_to_acquire_investment": amount(0.002),
        "cash_received_from_financial_institution_borrows": amount(0.01), "cash_paid_for_debt": amount(0.009),
        "cash_paid_for_dividend_and_interest": amount(0.0015),
        "fixed_asset_depreciation": amount(0.004), "intangible_asset_amortization": amount(0.0004),
    }
    return i, c


def _income_totals(i: dict, shares: float) -> dict:
    out = dict(i)
    out["revenue"] = i["operating_revenue"]
    out["total_expense"] = f32(sum(i[k] for k in ("cost_of_goods_sold", "sales_tax", "selling_expense",
                                                   "ga_expense", "rnd", "financing_expense")))
    out["operating_expense"] = out["total_expense"]
    out["gross_profit"] = f32(i["operating_revenue"] - i["cost_of_goods_sold"])
    out["profit_from_operation"] = f32(i["operating_revenue"] - out["total_expense"] + i["investment_income"]
                                       - i["asset_impairment"])
    out["profit_before_tax"] = f32(out["profit_from_operation"] + i["non_operating_revenue"]
                                   - i["non_operating_expense"])
    out["income_tax"] = _r(out["profit_before_tax"] * 0.15)
    out["net_profit"] = f32(out["profit_before_tax"] - out["income_tax"])
    out["minority_profit"] = _r(out["net_profit"] * 0.03)
    out["net_profit_parent_company"] = f32(out["net_profit"] - out["minority_profit"])
    out["continuous_operation_net_profit"] = out["net_profit"]
    out["total_income"] = out["net_profit"]
    out["total_income_parent_company"] = out["net_profit_parent_company"]
    out["total_income_minority"] = out["minority_profit"]
    out["basic_earnings_per_share"] = f32(round(out["net_profit_parent_company"] / shares, 4))
    out["fully_diluted_earnings_per_share"] = out["basic_earnings_per_share"]
    return out


def _cash_totals(c: dict, begin_cash: float) -> dict:
    out = dict(c)
    out["cash_from_operating_activities"] = f32(c["cash_received_from_sales_of_goods"] + c["refunds_of_taxes"]
                                                + c["cash_from_other_operating_activities"])
    out["cash_paid_for_operation_activities"] = f32(
        c["cash_paid_for_goods_and_services"] + c["cash_paid_for_employee"] + c["cash_paid_for_taxes"]
        + c["cash_paid_for_other_operation_activities"])
    out["cash_flow_from_operating_activities"] = f32(out["cash_from_operating_activities"]
                                                     - out["cash_paid_for_operation_activities"])
    out["cash_received_from_investment_activities"] = f32(c["cash_received_from_disposal_of_investment"]
                                                          + c["cash_received_from_investment"])
    out["cash_paid_for_investment_activities"] = f32(c["cash_paid_for_asset"] + c["cash_paid_to_acquire_investment"])
    out["cash_flow_from_investing_activities"] = f32(out["cash_received_from_investment_activities"]
                                                     - out["cash_paid_for_investment_activities"])
    out["cash_received_from_financing_activities"] = c["cash_received_from_financial_institution_borrows"]
    out["cash_paid_to_financing_activities"] = f32(c["cash_paid_for_debt"] + c["cash_paid_for_dividend_and_interest"])
    out["cash_flow_from_financing_activities"] = f32(out["cash_received_from_financing_activities"]
                                                     - out["cash_paid_to_financing_activities"])
    out["cash_equivalent_increase"] = f32(out["cash_flow_from_operating_activities"]
                                          + out["cash_flow_from_investing_activities"]
                                          + out["cash_flow_from_financing_activities"])
    out["net_inc_cash_and_equivalents"] = out["cash_equivalent_increase"]
    out["begin_period_cash_equivalent"] = f32(begin_cash)
    out["end_period_cash_equivalent"] = f32(begin_cash + out["cash_equivalent_increase"])
    return out


def _cumulate(flows: list[dict]) -> dict:
    out: dict = {}
    for f in flows:
        for k, v in f.items():
            out[k] = f32(out.get(k, 0.0) + v)
    return out


@lru_cache(maxsize=None)
def _versions(kind: str, key, year: int, quarter: int) -> tuple[Statement, ...]:
    """The versions of one statement, oldest first."""
    inst = ds.BY_KEY[key]
    first = published(key, year, quarter)
    dates = [first]
    if (key, (year, quarter)) in RESTATED:
        dates.append(published(key, *RESTATED[(key, (year, quarter))]))
    out = []
    for version, info_date in enumerate(dates):
        items = _items(kind, inst, year, quarter, version)
        out.append(Statement(kind, key, year, quarter, info_date, items))
    return tuple(out)


def _items(kind: str, inst, year: int, quarter: int, version: int) -> dict:
    def rng(*what):
        return random.Random(ds.seed("statement", *what, *inst.key, version))

    if kind == "balance_sheet":
        return _balance_sheet(inst, year, quarter, rng("bs", year, quarter))
    # Year to date: the quarters of the year up to this one, each drawn once.
    own = [_flows(inst, year, q, rng("flows", year, q)) for q in range(1, quarter + 1)]
    if kind == "income_statement":
        shares = _balance_sheet(inst, year, quarter, rng("bs", year, quarter))["paid_in_capital"]
        return _income_totals(_cumulate([i for i, _ in own]), shares)
    prev = (year - 1, 4)
    begin = (_balance_sheet(inst, *prev, rng("bs", *prev)) if prev in QUARTERS
             else _balance_sheet(inst, *QUARTERS[0], rng("bs", "opening")))["cash_equivalent"]
    return _cash_totals(_cumulate([c for _, c in own]), begin)


def statements(kind: str, key, start_quarter: int = 0, end_quarter: int = 0,
               publish_date: int = 0) -> list[Statement]:
    """The rows of one company for a query, in quarter order: each quarter
    from start_quarter to end_quarter (0: no bound) whose statement was
    published on or before publish_date (0: any time), in its latest version
    by then."""
    if key not in ds.BY_KEY or ds.BY_KEY[key].kind != "stock":
        return []
    out = []
    for year, quarter in QUARTERS:
        q = quarter_value(year, quarter)
        if (start_quarter and q < start_quarter) or (end_quarter and q > end_quarter):
            continue
        seen = [v for v in _versions(kind, key, year, quarter) if not publish_date or v.info_date <= publish_date]
        if seen:
            out.append(seen[-1])
    return out


def parse_order_book_id(text: str) -> tuple[int, str] | None:
    """(market, code) of "SZSE.000001" (market in any case), or None."""
    market, dot, code = text.partition(".")
    codes = {v: k for k, v in ds.MARKET_TEXT.items()}
    if not dot or market.lower() not in codes:
        return None
    return (codes[market.lower()], code)
