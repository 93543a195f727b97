// Margin and commission rates of an instrument.
#pragma once

#include <string>

namespace halvex::records {

// Long and short margin ratios, each by money and by volume; unset ratios stay 0.0.
struct MarginRateField {
    double long_ratio_by_money = 0.0;
    double long_ratio_by_volume = 0.0;
    double short_ratio_by_money = 0.0;
    double short_ratio_by_volume = 0.0;
};

// Open, close and close-today commission ratios, each by money and by volume.
struct CommissionRateField {
    double open_ratio_by_money = 0.0;
    double open_ratio_by_volume = 0.0;
    double close_ratio_by_money = 0.0;
    double close_ratio_by_volume = 0.0;
    double close_today_ratio_by_money = 0.0;
    double close_today_ratio_by_volume = 0.0;
};

// One instrument's rates, keyed by market and code.
struct MarginAndCommissionRate {
    std::string market;
    std::string code;
    MarginRateField margin_rate;
    CommissionRateField commission_rate;
};

}  // namespace halvex::records
