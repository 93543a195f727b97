"""Record classes of the performance reports: every class under the common
record contract, the registration, the texts and dicts of nested trees, and
copies in and out at every depth."""
import pytest
import test_records as contract

import halvex_core as hc

# class -> its fields: (name, default kind); a kind is "f" (0.0), "i" (0),
# "s" (""), "l" ([]) or the class of a nested record.
FIELDS = {
    "PyPRStrategyInfo": "name:s annu_return_rate:f bm_profit_percent:f alpha:f beta:f sharpe_ratio:f info_ratio:f "
                        "max_draw_back_percent:f adjusted_capital_turnover:f draw_back_time:s",
    "PyPRStrategyDetails": "strategy_info:PyPRStrategyInfo",
    "PyPRBasicInfo": "acc_profit_percent:f annu_return_rate:f max_draw_back_percent:f init_cash:f "
                     "total_property:f begin_date:i end_date:i",
    "PyPRTrendLine": "name:s net_value:f date:i",
    "PyPRTrendLineList": "datas:l",
    "PyPRTrend": "basic_info:PyPRBasicInfo net_curve_list:l",
    "PyPRHoldInfo": "market:s code:s name:s long_short_type:s volume:f price:f date:i",
    "PyPRHoldList": "stock_holding_list:l future_holding_list:l",
    "PyPRTradeInfo": "order_id:i market:s code:s name:s long_short_type:s volume:i begin_time:i end_time:i "
                     "buy_price:f sell_price:f",
    "PyPRTradeList": "stock_trade_list:l future_trade_list:l",
    "PyPRTrade": "hold_list:PyPRHoldList trade_list:PyPRTradeList",
    "PyPRContinue": "max_profit_day:i max_loss_day:i max_profit_day_vol:f max_loss_day_vol:f",
    "PyPRTotalTrade": "total_trade_num:i no_close_trade_num:i profit_trade_num:i loss_trade_num:i win_percent:f "
                      "avg_profit:f avg_loss:f profit_loss_ratio:f adjusted_turnover_day:i",
    "PyPRTradeAna": "continue_analysis:PyPRContinue total_trade_analysis:PyPRTotalTrade",
    "PyPRMonth": "month:s net_profit:f net_profit_percent:f gross_profit:f gross_loss:f trade_num:i win_percent:f",
    "PyPRPeriod": "month_analysis_list:l month_profit_chart_list:l",
    "PyPRSummary": "init_cash:f init_cash_return:f net_profit:f gross_profit:f gross_loss:f profit_factor:f "
                   "long_net_profit:f short_net_profit:f avg_year_net_profit_percent:f annu_return_rate:f "
                   "max_draw_back:f max_draw_back_percent:f paid_slide_price:f paid_cost:f trading_days:i "
                   "total_object_num:i",
    "PyPRRatio": "sharpe_ratio:f calmar_ratio:f sortino_ratio:f net_profit_per_max_po_loss:f cost_per_profit:f",
    "PyPRTime": "trading_days:i avg_hold_time:f max_draw_down_time:s max_recover_time:i",
    "PyPRStrategyAna": "long_equity_list:l short_equity_list:l equity_loss_list:l summary:PyPRSummary "
                       "ratio:PyPRRatio time:PyPRTime",
    "PyPRScore": "net_profit_ability_score:f risk_control_ability_score:f extra_return_ability_score:f "
                 "attack_ability_score:f defense_ability_score:f chose_object_ability_score:f "
                 "chose_time_ability_score:f continue_profit_score:f strategy_score:f profit_risk_score:f "
                 "attack_and_defense_score:f profit_allocation_score:f annual_return_score:f "
                 "stable_profit_score:f extra_change_p_score:f allocation_score:f obj_profit_score:f",
    "PyOrderPerformanceReport": "id:i name:s strategy_details:PyPRStrategyDetails trend:PyPRTrend "
                                "trade:PyPRTrade trade_ana:PyPRTradeAna period:PyPRPeriod "
                                "strategy_ana:PyPRStrategyAna score:PyPRScore analysist_time:s",
    "PyFactorCombinPerformance": "accumulate_yield:f active_annual_yield:f annual_turn_over_rate:f ir:f ic:f",
    "PyFactorFactorPerformance": "accumulate_yield:f active_annual_yield:f ir:f ic:f",
    "PyGroupedTeamYield": "yields:l",
    "PyGroupedTurnOverRate": "rates:l",
    "PyFactorValueList": "day:i value_list:l",
    "PyFactorValueByIndustryUnit": "industry:s value_20:f value_50:f value_80:f",
    "PyFactorValueByIndustry": "day:i value_unit_list:l",
    "PyFactorCorrSignUnit": "day:i correlation:f significant:f",
    "PyFactorCorrSignValue": "style:s values_list:l",
    "PyFactorICIRByIndustry": "industry:s value:f",
    "PyFactorICRecession": "period:s value:f",
    "PyFactorPerformance": "factor_id:i param:PyFactorTaskParams combin_perm:PyFactorCombinPerformance "
                           "factor_perm:PyFactorFactorPerformance time_line:l bench_mark_yield:l combin_yield:l "
                           "factor_yield:l team_yield:l extra_yield:l turn_over_rate:l rank_ic:l "
                           "values_by_date:l industry_dist_by_date:l style_correlation:l icir_by_industry:l "
                           "ic_recession:l real_holding_adjust_day:l real_trading_day:l",
    "PyPerformanceBaseInfo": "id:i name:s",
}
FIELDS["PyFactorTaskParams"] = (
    "block:s target_date:i factor_name:s benchmark:PyMarketCode team_num:i analysis_cycle:s begin_date:i "
    "end_date:i holding_adjust_fre:i factor_direct:i attenuation_cycle:i portfolio_way:i industry_class:s "
    "signal_list:l")
FIELDS["PyMarketCode"] = "market:s code:s"

def fields(name):
    return [f.split(":") for f in FIELDS[name].split()]


def default_value(kind, nested):
    return {"f": "0.0", "i": "0", "s": '""', "l": "[]"}.get(kind) or nested(kind)


def debug_text(name):
    """The text of a new record nested in another."""
    return f"{name} {{ " + ", ".join(f"{n}: {default_value(k, debug_text)}" for n, k in fields(name)) + " }"


def default_text(name):
    return ", ".join(f"{n} ={default_value(k, debug_text)}" for n, k in fields(name))


@pytest.mark.parametrize("name", [n for n in FIELDS if n not in ("PyFactorTaskParams", "PyMarketCode")])
def test_class_contract(name, monkeypatch):
    if not hasattr(hc, name):
        pytest.skip(f"{name} is not built yet")
    monkeypatch.setitem(contract.CLASSES, name, (" ".join(n for n, _ in fields(name)), default_text(name)))
    contract.test_class_contract(name)


def test_nested_text_and_dict_of_a_trade_section():
    trade = hc.PyPRTrade()
    holdings = trade.hold_list
    h = hc.PyPRHoldInfo()
    h.market, h.code, h.name, h.volume, h.date = "shfe", "rb2405", '螺纹"钢', 100, 20240102
    holdings.future_holding_list = [h]
    trade.hold_list = holdings
    assert str(trade) == (
        "hold_list =PyPRHoldList { stock_holding_list: [], future_holding_list: [PyPRHoldInfo { market: \"shfe\", "
        "code: \"rb2405\", name: \"螺纹\\\"钢\", long_short_type: \"\", volume: 100.0, price: 0.0, date: 20240102 }] }"
        ", trade_list =PyPRTradeList { stock_trade_list: [], future_trade_list: [] }")
    assert trade.to_dict() == {
        "hold_list": {"stock_holding_list": [], "future_holding_list": [
            {"market": "shfe", "code": "rb2405", "name": '螺纹"钢', "long_short_type": "", "volume": 100.0,
             "price": 0.0, "date": 20240102}]},
        "trade_list": {"stock_trade_list": [], "future_trade_list": []},
    }


def test_four_levels_deep_are_copies():
    report = hc.PyOrderPerformanceReport()
    trend = report.trend
    curve = hc.PyPRTrendLineList()
    point = hc.PyPRTrendLine()
    point.net_value = 1.5
    curve.datas = (point,)
    trend.net_curve_list = [curve, curve]
    point.net_value = 9.0
    report.trend = trend
    trend.net_curve_list = []
    got = report.trend.net_curve_list
    assert [c.datas[0].net_value for c in got] == [1.5, 1.5]
    got[0].datas[0].net_value = 7.0
    assert report.trend.net_curve_list[0].datas[0].net_value == 1.5
    assert report.to_dict()["trend"]["net_curve_list"][1] == {"datas": [{"name": "", "net_value": 1.5, "date": 0}]}
    with pytest.raises(TypeError) as e:
        report.trade = report.trend
    assert str(e.value) == "argument 'value': 'PyPRTrend' object cannot be cast as 'PyPRTrade'"
    with pytest.raises(TypeError):
        trend.net_curve_list = [point]


def test_value_list_takes_only_range_values():
    day = hc.PyFactorValueList()
    with pytest.raises(TypeError) as e:
        day.value_list = [hc.PyFactorValue()]
    assert str(e.value) == "argument 'value': 'PyFactorValue' object cannot be cast as 'PyFactroValue'"
    assert day.value_list == []
