// Trading and account records: orders and their status changes, trade cash
// flows, simulated accounts and the account settings of an order analysis.
#pragma once

#include <cstdint>
#include <string>

namespace halvex::records {

// One order of a simulated account; also what Python hands in as the orders
// and trades of an order analysis. The five codes are plain int32 values here:
// what a message makes of one outside its range is the converter's business.
struct Order {
    std::int64_t account_id = 0;
    std::int64_t atm_order_id = 0;
    std::int64_t client_order_id = 0;
    std::string market;  // lower-case exchange name
    std::string code;
    std::string name;
    std::int32_t order_act = 0;            // 3 values
    std::int32_t order_ctg = 0;            // 17 values
    std::int32_t offset_flag = 0;          // 9 values
    std::int32_t order_time_in_force = 0;  // 7 values
    std::string create_time;               // "yyyy-MM-dd hh:mm:ss"
    std::string filled_time;
    double price = 0.0;
    std::int64_t volume = 0;
    double filled_price = 0.0;
    std::int64_t volume_traded = 0;
    double frozen_cash = 0.0;
    std::int64_t frozen_volume = 0;
    std::int32_t order_status = 0;  // 5 values
    std::string order_tag;
    std::string exchange_notice;
};

// The status of an order changed (a pushed message).
struct OrderChangeInfo {
    std::int64_t account_id = 0;
    std::int64_t sys_id = 0;
    std::int64_t client_id = 0;
};

// One cash flow of an order, handed in for order analysis.
struct TradeCashFlow {
    std::int64_t order_id = 0;
    std::int64_t cash_time = 0;
    std::int32_t cash_direction = 0;  // 1 or 2
    double amount = 0.0;
};

// A simulated account as the terminal keeps it.
struct Account {
    std::int64_t id = 0;
    std::string name;
    std::int32_t account_type = 0;  // 6 values
    std::int64_t parent_id = 0;
    std::string created_time;  // "yyyy-MM-dd hh:mm:ss"
    bool use_risk_expr = false;
    double risk_expr = 0.0;
    double cash_in = 0.0;
    std::int32_t trade_way = 0;  // the single value 0
    std::int32_t status = 0;     // 3 values
    std::int64_t user_id = 0;
};

// The account and back-test settings of an order analysis.
struct AccountInfo {
    std::string name;
    double valid_cash = 0.0;
    double init_cash = 0.0;
    std::int32_t frequency = 0;   // 8 values
    std::int32_t fq = 0;          // 3 values
    std::uint32_t fre_num = 0;
    std::string begin_date;       // sent as the text it holds
    std::string end_date;
    std::int32_t order_mode = 0;  // 4 values
    std::string benchmark;
    double cost_fee_stock = 0.0;
    double cost_fee_future = 0.0;
    double rate = 0.0;
    double slide_price = 0.0;
    double margin_multiply = 0.0;
    double margin = 0.0;
    double multiple = 0.0;
};

}  // namespace halvex::records
