"""TaskService report messages: the order and factor performance reports of a
finished task, and the request that lists stored reports.

Markets of holdings and of the factor benchmark are domestic (0 to 8) in
field 1; a trade's market is a text. A curve (TrendLineList) carries its
points in field 3."""

from hvx_peer.schema import define

_S = "string"
_D = "double"
_I = "int32"
_L = "int64"
_R = "repeated"

_M = define("hvx/report.proto", {
    "NamesWithStatusRequest": [
        (1, "status", _I),             # task state 0 to 5
    ],
    # ---- order performance report
    "ReportStrategyInfo": [
        (1, "name", _S),
        (2, "annu_return_rate", _D),
        (3, "bm_profit_percent", _D),
        (4, "alpha", _D),
        (5, "beta", _D),
        (6, "sharpe_ratio", _D),
        (7, "info_ratio", _D),
        (8, "max_draw_back_percent", _D),
        (9, "adjusted_capital_turnover", _D),
        (10, "draw_back_time", _S),
    ],
    "ReportStrategyDetails": [
        (1, "strategy_info", "ReportStrategyInfo"),
    ],
    "ReportBasicInfo": [
        (1, "acc_profit_percent", _D),
        (2, "annu_return_rate", _D),
        (3, "max_draw_back_percent", _D),
        (4, "init_cash", _D),
        (5, "total_property", _D),
        (6, "begin_date", _I),
        (7, "end_date", _I),
    ],
    "TrendLine": [
        (1, "name", _S),
        (2, "net_value", _D),
        (3, "date", _I),
    ],
    "TrendLineList": [
        (3, "datas", "TrendLine", _R),
    ],
    "ReportTrend": [
        (1, "basic_info", "ReportBasicInfo"),
        (2, "net_curve_list", "TrendLineList", _R),
    ],
    "HoldInfo": [
        (1, "market", _I),             # DomesticExchange
        (2, "code", _S),
        (3, "name", _S),
        (4, "long_short_type", _S),
        (5, "volume", _D),
        (6, "price", _D),
        (7, "date", _I),
    ],
    "HoldList": [
        (1, "stock_holding_list", "HoldInfo", _R),
        (2, "future_holding_list", "HoldInfo", _R),
    ],
    "TradeInfo": [
        (1, "order_id", _L),
        (2, "market", _S),
        (3, "code", _S),
        (4, "name", _S),
        (5, "long_short_type", _S),
        (6, "volume", _L),
        (7, "begin_time", _L),
        (8, "end_time", _L),
        (9, "buy_price", _D),
        (10, "sell_price", _D),
    ],
    "TradeList": [
        (1, "stock_trade_list", "TradeInfo", _R),
        (2, "future_trade_list", "TradeInfo", _R),
    ],
    "ReportTrade": [
        (1, "hold_list", "HoldList"),
        (2, "trade_list", "TradeList"),
    ],
    "ReportContinue": [
        (1, "max_profit_day", _I),
        (2, "max_loss_day", _I),
        (3, "max_profit_day_vol", _D),
        (4, "max_loss_day_vol", _D),
    ],
    "ReportTotalTrade": [
        (1, "total_trade_num", _I),
        (2, "no_close_trade_num", _I),
        (3, "profit_trade_num", _I),
        (4, "loss_trade_num", _I),
        (5, "win_percent", _D),
        (6, "avg_profit", _D),
        (7, "avg_loss", _D),
        (8, "profit_loss_ratio", _D),
        (9, "adjusted_turnover_day", _I),
    ],
    "ReportTradeAna": [
        (1, "continue_analysis", "ReportContinue"),
        (2, "total_trade_analysis", "ReportTotalTrade"),
    ],
    "ReportMonth": [
        (1, "month", _S),
        (2, "net_profit", _D),
        (3, "net_profit_percent", _D),
        (4, "gross_profit", _D),
        (5, "gross_loss", _D),
        (6, "trade_num", _I),
        (7, "win_percent", _D),
    ],
    "ReportPeriod": [
        (1, "month_analysis_list", "ReportMonth", _R),
        (2, "month_profit_chart_list", "TrendLine", _R),
    ],
    "ReportSummary": [
        (n, name, _D) for n, name in enumerate((
            "init_cash", "init_cash_return", "net_profit", "gross_profit", "gross_loss",
            "profit_factor", "long_net_profit", "short_net_profit", "avg_year_net_profit_percent",
            "annu_return_rate", "max_draw_back", "max_draw_back_percent", "paid_slide_price",
            "paid_cost"), start=1)
    ] + [
        (15, "trading_days", "uint32"),
        (16, "total_object_num", _I),
    ],
    "ReportRatio": [
        (1, "sharpe_ratio", _D),
        (2, "calmar_ratio", _D),
        (3, "sortino_ratio", _D),
        (4, "net_profit_per_max_po_loss", _D),
        (5, "cost_per_profit", _D),
    ],
    "ReportTime": [
        (1, "trading_days", "uint32"),
        (2, "avg_hold_time", _D),
        (3, "max_draw_down_time", _S),
        (4, "max_recover_time", _L),
    ],
    "ReportStrategyAna": [
        (1, "long_equity_list", "TrendLine", _R),
        (2, "short_equity_list", "TrendLine", _R),
        (3, "equity_loss_list", "TrendLineList", _R),
        (4, "summary", "ReportSummary"),
        (5, "ratio", "ReportRatio"),
        (6, "time", "ReportTime"),
    ],
    "ReportScore": [
        (n, name, _D) for n, name in enumerate((
            "net_profit_ability_score", "risk_control_ability_score", "extra_return_ability_score",
            "attack_ability_score", "defense_ability_score", "chose_object_ability_score",
            "chose_time_ability_score", "continue_profit_score", "strategy_score", "profit_risk_score",
            "attack_and_defense_score", "profit_allocation_score", "annual_return_score",
            "stable_profit_score", "extra_change_p_score", "allocation_score", "obj_profit_score"),
            start=1)
    ],
    "OrderPerformanceReport": [
        (1, "id", _L),
        (2, "name", _S),
        (3, "strategy_details", "ReportStrategyDetails"),
        (4, "trend", "ReportTrend"),
        (5, "trade", "ReportTrade"),
        (6, "trade_ana", "ReportTradeAna"),
        (7, "period", "ReportPeriod"),
        (8, "strategy_ana", "ReportStrategyAna"),
        (9, "score", "ReportScore"),
        (10, "analysist_time", _S),
    ],
    # ---- factor performance report
    "FactorReportParams": [
        (1, "block", _S),
        (2, "target_date", _I),
        (3, "factor_name", _S),
        (4, "benchmark", "MarketCode"),  # market: DomesticExchange
        (5, "team_num", _L),
        (6, "analysis_cycle", _S),
        (7, "begin_date", _I),
        (8, "end_date", _I),
        (9, "holding_adjust_fre", _I),   # 1 to 4
        (10, "factor_direct", _I),       # 1 or 2
        (11, "attenuation_cycle", _L),
        (12, "portfolio_way", _I),       # 1 or 2
        (13, "industry_class", _S),
        (14, "signal_list", _I, _R),
    ],
    "FactorCombinPerformance": [
        (1, "accumulate_yield", _D),
        (2, "active_annual_yield", _D),
        (3, "annual_turn_over_rate", _D),
        (4, "ir", _D),
        (5, "ic", _D),
    ],
    "FactorFactorPerformance": [
        (1, "accumulate_yield", _D),
        (2, "active_annual_yield", _D),
        (3, "ir", _D),
        (4, "ic", _D),
    ],
    "GroupedTeamYield": [
        (1, "yields", _D, _R),
    ],
    "GroupedTurnOverRate": [
        (1, "rates", _D, _R),
    ],
    "FactorRangeValue": [
        (1, "range_list", _D, _R),
        (2, "value", _D),
    ],
    "FactorValueList": [
        (1, "day", _I),
        (2, "value_list", "FactorRangeValue", _R),
    ],
    "FactorValueByIndustryUnit": [
        (1, "industry", _S),
        (2, "value_20", _D),
        (3, "value_50", _D),
        (4, "value_80", _D),
    ],
    "FactorValueByIndustry": [
        (1, "day", _I),
        (2, "value_unit_list", "FactorValueByIndustryUnit", _R),
    ],
    "FactorCorrSignUnit": [
        (1, "day", _I),
        (2, "correlation", _D),
        (3, "significant", _D),
    ],
    "FactorCorrSignValue": [
        (1, "style", _S),
        (2, "values_list", "FactorCorrSignUnit", _R),
    ],
    "FactorICIRByIndustry": [
        (1, "industry", _S),
        (2, "value", _D),
    ],
    "FactorICRecession": [
        (1, "period", _S),
        (2, "value", _D),
    ],
    "FactorPerformanceReport": [
        (1, "factor_id", _I),
        (2, "param", "FactorReportParams"),
        (3, "combin_perm", "FactorCombinPerformance"),
        (4, "factor_perm", "FactorFactorPerformance"),
        (5, "time_line", _I, _R),
        (6, "bench_mark_yield", _D, _R),
        (7, "combin_yield", _D, _R),
        (8, "factor_yield", _D, _R),
        (9, "team_yield", "GroupedTeamYield", _R),
        (10, "extra_yield", _D, _R),
        (11, "turn_over_rate", "GroupedTurnOverRate", _R),
        (12, "rank_ic", _D, _R),
        (13, "values_by_date", "FactorValueList", _R),
        (14, "industry_dist_by_date", "FactorValueByIndustry", _R),
        (15, "style_correlation", "FactorCorrSignValue", _R),
        (16, "icir_by_industry", "FactorICIRByIndustry", _R),
        (17, "ic_recession", "FactorICRecession", _R),
        (18, "real_holding_adjust_day", _I, _R),
        (19, "real_trading_day", _I, _R),
    ],
})

globals().update(_M)
__all__ = sorted(_M)
