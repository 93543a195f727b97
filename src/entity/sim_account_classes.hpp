// Record classes of the simulated accounts. The order of each member list is
// the order of the attributes, of `__str__` and of `to_dict`. (Adding a
// class: see py/record.hpp.)
#pragma once

#include "core/records/sim_accounts.hpp"
#include "py/record.hpp"

// Both classes take the plain HALVEX_RECORD_CLASS form, without the shape argument that
// HALVEX_RECORD_CLASS_SHAPED adds. PyPosition lists 49 members, from account_id to trade_id, and
// PyAccountEquityInfo lists 21, from id to today_commission_fee. List order is also the order of
// the __str__ text and the to_dict keys, so a member inserted mid-list moves every later entry in
// both. Appending at the end leaves the existing output order unchanged.
HALVEX_RECORD_CLASS(records::Position, POSITION_CLASS, "PyPosition",
                    account_id, market, code, position_dir, hedge_flag, position_date, yd_position, position,
                    long_frozen, short_frozen, long_close_order_frozen, short_close_order_frozen, long_frozen_amount,
                    short_frozen_amount, open_volume, close_volume, open_amount, close_amount, position_cost,
                    pre_margin, use_margin, frozen_margin, frozen_cash, frozen_commission, cash_in, commission,
                    close_profit, position_profit, pre_settlement_price, settlement_price, trading_day,
                    settlement_id, open_cost, exchange_margin, comb_position, comb_long_frozen, comb_short_frozen,
                    close_profit_by_date, close_profit_by_trade, today_position, close_order_frozen,
                    margin_rate_by_money, margin_rate_by_volume, strike_frozen, strike_frozen_amount, abandon_frozen,
                    yd_strike_frozen, precision, trade_id)
HALVEX_RECORD_CLASS(records::AccountEquityInfo, ACCOUNT_EQUITY_INFO_CLASS, "PyAccountEquityInfo",
                    id, name, account_type, user_id, valid_cash, order_frozen, total_margin_frozen,
                    future_margin_frozen, options_margin_frozen, static_value, dynamic_equity, total_profit,
                    total_holding_value, stock_holding_value, future_holding_value, options_holding_value,
                    stock_float_profit, future_float_profit, options_float_profit, future_close_profit,
                    today_commission_fee)
