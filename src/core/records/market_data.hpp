// Market-data records: ticks and bars. Plain values: made, moved and queued
// without the interpreter. (Trading times and instrument history are shown
// as their reply messages are, messages/market_data.hpp and reference.hpp.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wire/inline_doubles.hpp"

namespace halvex::records {

// The prices or volumes of a tick's levels.
using DepthList = wire::InlineDoubles;

struct TickData {
    std::int64_t datetime = 0;
    double prev_close = 0.0;
    std::uint32_t num_trades = 0;
    double volume = 0.0;
    double total_turnover = 0.0;
    std::string trading_phase_code;
    double last = 0.0;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double open_interest = 0.0;
    double prev_settlement = 0.0;
    double limit_up = 0.0;
    double limit_down = 0.0;
    // Held inline up to five levels each.
    DepthList ask;
    DepthList bid;
    DepthList ask_vol;
    DepthList bid_vol;
    double settlement = 0.0;
};

// A historical bar; it carries no instrument.
struct MinOrDayData {
    std::int64_t datetime = 0;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;
    double total_turnover = 0.0;
    double open_interest = 0.0;
};

// A pushed real-time bar (minute or day).
struct RtMinOrDayData {
    std::int64_t datetime = 0;
    std::string market;
    std::string code;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double settlement = 0.0;
    double volume = 0.0;
    double total_turnover = 0.0;
    double open_interest = 0.0;
};

}  // namespace halvex::records
