// Record classes of orders, order changes, trade cash flows and accounts. The
// order of each member list is the order of the attributes, of `__str__` and
// of `to_dict`. (Adding a class: see py/record.hpp.)
#pragma once

#include "core/records/trading.hpp"
#include "py/record.hpp"

HALVEX_RECORD_CLASS(records::Order, ORDER_CLASS, "PyOrder",
                    account_id, atm_order_id, client_order_id, market, code, name, order_act, order_ctg,
                    offset_flag, order_time_in_force, create_time, filled_time, price, volume, filled_price,
                    volume_traded, frozen_cash, frozen_volume, order_status, order_tag, exchange_notice)
HALVEX_RECORD_CLASS(records::OrderChangeInfo, ORDER_CHANGE_INFO_CLASS, "PyOrderChangeInfo",
                    account_id, sys_id, client_id)
HALVEX_RECORD_CLASS(records::TradeCashFlow, TRADE_CASH_FLOW_CLASS, "PyTradeCashFlow",
                    order_id, cash_time, cash_direction, amount)
HALVEX_RECORD_CLASS(records::Account, ACCOUNT_CLASS, "PyAccount",
                    id, name, account_type, parent_id, created_time, use_risk_expr, risk_expr, cash_in, trade_way,
                    status, user_id)
HALVEX_RECORD_CLASS(records::AccountInfo, ACCOUNT_INFO_CLASS, "PyAccountInfo",
                    name, valid_cash, init_cash, frequency, fq, fre_num, begin_date, end_date, order_mode, benchmark,
                    cost_fee_stock, cost_fee_future, rate, slide_price, margin_multiply, margin, multiple)
