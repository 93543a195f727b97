// Record classes of the performance reports: the order report with its
// sections, the factor report's parts, and the entry of a list of stored
// reports. A class that shows its message field for field is declared over
// the message itself; the others over their records (core/records/report.hpp).
// Element and nested classes come before the classes that hold them.
// (Adding a class: see py/record.hpp.)
#pragma once

#include "core/records/report.hpp"
#include "entity/factor_value_classes.hpp"
#include "messages/report.hpp"
#include "py/record.hpp"

// ---- order performance report ----------------------------------------------------

HALVEX_RECORD_CLASS(messages::ReportStrategyInfo, PR_STRATEGY_INFO_CLASS, "PyPRStrategyInfo",
                    name, annu_return_rate, bm_profit_percent, alpha, beta, sharpe_ratio, info_ratio,
                    max_draw_back_percent, adjusted_capital_turnover, draw_back_time)
HALVEX_RECORD_CLASS(messages::ReportStrategyDetails, PR_STRATEGY_DETAILS_CLASS, "PyPRStrategyDetails", strategy_info)
HALVEX_RECORD_CLASS(messages::ReportBasicInfo, PR_BASIC_INFO_CLASS, "PyPRBasicInfo",
                    acc_profit_percent, annu_return_rate, max_draw_back_percent, init_cash, total_property,
                    begin_date, end_date)
HALVEX_RECORD_CLASS(messages::TrendLine, PR_TREND_LINE_CLASS, "PyPRTrendLine", name, net_value, date)
HALVEX_RECORD_CLASS(messages::TrendLineList, PR_TREND_LINE_LIST_CLASS, "PyPRTrendLineList", datas)
HALVEX_RECORD_CLASS(messages::ReportTrend, PR_TREND_CLASS, "PyPRTrend", basic_info, net_curve_list)
HALVEX_RECORD_CLASS(records::PRHoldInfo, PR_HOLD_INFO_CLASS, "PyPRHoldInfo",
                    market, code, name, long_short_type, volume, price, date)
HALVEX_RECORD_CLASS(records::PRHoldList, PR_HOLD_LIST_CLASS, "PyPRHoldList", stock_holding_list, future_holding_list)
HALVEX_RECORD_CLASS(messages::TradeInfo, PR_TRADE_INFO_CLASS, "PyPRTradeInfo",
                    order_id, market, code, name, long_short_type, volume, begin_time, end_time, buy_price,
                    sell_price)
HALVEX_RECORD_CLASS(messages::TradeList, PR_TRADE_LIST_CLASS, "PyPRTradeList", stock_trade_list, future_trade_list)
HALVEX_RECORD_CLASS(records::PRTrade, PR_TRADE_CLASS, "PyPRTrade", hold_list, trade_list)
HALVEX_RECORD_CLASS(messages::ReportContinue, PR_CONTINUE_CLASS, "PyPRContinue",
                    max_profit_day, max_loss_day, max_profit_day_vol, max_loss_day_vol)
HALVEX_RECORD_CLASS(messages::ReportTotalTrade, PR_TOTAL_TRADE_CLASS, "PyPRTotalTrade",
                    total_trade_num, no_close_trade_num, profit_trade_num, loss_trade_num, win_percent, avg_profit,
                    avg_loss, profit_loss_ratio, adjusted_turnover_day)
HALVEX_RECORD_CLASS(messages::ReportTradeAna, PR_TRADE_ANA_CLASS, "PyPRTradeAna",
                    continue_analysis, total_trade_analysis)
HALVEX_RECORD_CLASS(messages::ReportMonth, PR_MONTH_CLASS, "PyPRMonth",
                    month, net_profit, net_profit_percent, gross_profit, gross_loss, trade_num, win_percent)
HALVEX_RECORD_CLASS(messages::ReportPeriod, PR_PERIOD_CLASS, "PyPRPeriod",
                    month_analysis_list, month_profit_chart_list)
HALVEX_RECORD_CLASS(messages::ReportSummary, PR_SUMMARY_CLASS, "PyPRSummary",
                    init_cash, init_cash_return, net_profit, gross_profit, gross_loss, profit_factor,
                    long_net_profit, short_net_profit, avg_year_net_profit_percent, annu_return_rate, max_draw_back,
                    max_draw_back_percent, paid_slide_price, paid_cost, trading_days, total_object_num)
HALVEX_RECORD_CLASS(messages::ReportRatio, PR_RATIO_CLASS, "PyPRRatio",
                    sharpe_ratio, calmar_ratio, sortino_ratio, net_profit_per_max_po_loss, cost_per_profit)
HALVEX_RECORD_CLASS(messages::ReportTime, PR_TIME_CLASS, "PyPRTime",
                    trading_days, avg_hold_time, max_draw_down_time, max_recover_time)
HALVEX_RECORD_CLASS(messages::ReportStrategyAna, PR_STRATEGY_ANA_CLASS, "PyPRStrategyAna",
                    long_equity_list, short_equity_list, equity_loss_list, summary, ratio, time)
HALVEX_RECORD_CLASS(messages::ReportScore, PR_SCORE_CLASS, "PyPRScore",
                    net_profit_ability_score, risk_control_ability_score, extra_return_ability_score,
                    attack_ability_score, defense_ability_score, chose_object_ability_score,
                    chose_time_ability_score, continue_profit_score, strategy_score, profit_risk_score,
                    attack_and_defense_score, profit_allocation_score, annual_return_score, stable_profit_score,
                    extra_change_p_score, allocation_score, obj_profit_score)
HALVEX_RECORD_CLASS(records::OrderPerformanceReport, ORDER_PERFORMANCE_REPORT_CLASS, "PyOrderPerformanceReport",
                    id, name, strategy_details, trend, trade, trade_ana, period, strategy_ana, score, analysist_time)

// ---- factor performance report ---------------------------------------------------

HALVEX_RECORD_CLASS(messages::FactorCombinPerformance, FACTOR_COMBIN_PERFORMANCE_CLASS, "PyFactorCombinPerformance",
                    accumulate_yield, active_annual_yield, annual_turn_over_rate, ir, ic)
HALVEX_RECORD_CLASS(messages::FactorFactorPerformance, FACTOR_FACTOR_PERFORMANCE_CLASS, "PyFactorFactorPerformance",
                    accumulate_yield, active_annual_yield, ir, ic)
HALVEX_RECORD_CLASS(messages::GroupedTeamYield, GROUPED_TEAM_YIELD_CLASS, "PyGroupedTeamYield", yields)
HALVEX_RECORD_CLASS(messages::GroupedTurnOverRate, GROUPED_TURN_OVER_RATE_CLASS, "PyGroupedTurnOverRate", rates)
// Never added to the module: Python meets it as the elements of value_list.
HALVEX_RECORD_CLASS(messages::FactorRangeValue, FACTRO_VALUE_CLASS, "PyFactroValue", range_list, value)
HALVEX_RECORD_CLASS(messages::FactorValueList, FACTOR_VALUE_LIST_CLASS, "PyFactorValueList", day, value_list)
HALVEX_RECORD_CLASS(messages::FactorValueByIndustryUnit, FACTOR_VALUE_BY_INDUSTRY_UNIT_CLASS,
                    "PyFactorValueByIndustryUnit", industry, value_20, value_50, value_80)
HALVEX_RECORD_CLASS(messages::FactorValueByIndustry, FACTOR_VALUE_BY_INDUSTRY_CLASS, "PyFactorValueByIndustry",
                    day, value_unit_list)
HALVEX_RECORD_CLASS(messages::FactorCorrSignUnit, FACTOR_CORR_SIGN_UNIT_CLASS, "PyFactorCorrSignUnit",
                    day, correlation, significant)
HALVEX_RECORD_CLASS(messages::FactorCorrSignValue, FACTOR_CORR_SIGN_VALUE_CLASS, "PyFactorCorrSignValue",
                    style, values_list)
HALVEX_RECORD_CLASS(messages::FactorICIRByIndustry, FACTOR_ICIR_BY_INDUSTRY_CLASS, "PyFactorICIRByIndustry",
                    industry, value)
HALVEX_RECORD_CLASS(messages::FactorICRecession, FACTOR_IC_RECESSION_CLASS, "PyFactorICRecession", period, value)
HALVEX_RECORD_CLASS(records::FactorPerformance, FACTOR_PERFORMANCE_CLASS, "PyFactorPerformance",
                    factor_id, param, combin_perm, factor_perm, time_line, bench_mark_yield, combin_yield,
                    factor_yield, team_yield, extra_yield, turn_over_rate, rank_ic, values_by_date,
                    industry_dist_by_date, style_correlation, icir_by_industry, ic_recession,
                    real_holding_adjust_day, real_trading_day)

// ---- list of stored reports ---------------------------------------------------------

HALVEX_RECORD_CLASS(records::PerformanceBaseInfo, PERFORMANCE_BASE_INFO_CLASS, "PyPerformanceBaseInfo", id, name)
