#include "core/request_id.hpp"

#include <algorithm>
#include <chrono>

namespace halvex {

RequestIdState REQUEST_ID_STATE;

std::int64_t unix_time_ms() noexcept {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::uint64_t new_request_id(RequestIdState& state, std::int64_t now_ms, std::uint16_t node) noexcept {
    const std::uint64_t seq = state.sequence.fetch_add(1) & 0xFFFu;
    const std::int64_t ms = now_ms & 0x7FFF'FFFF'FFFF;

    std::int64_t prev = state.last_ms.load();
    while (!state.last_ms.compare_exchange_weak(prev, std::max(prev, ms))) {
    }

    // The clock went back behind a value already used: when the sequence
    // starts a new cycle, step past the largest value instead of reusing one.
    std::int64_t ts = ms;
    if (seq == 0 && prev > ms) ts = state.last_ms.fetch_add(1) + 1;

    const std::uint64_t time_part = static_cast<std::uint64_t>(ts) - static_cast<std::uint64_t>(REQUEST_ID_EPOCH_MS);
    return (time_part << 22) | (std::uint64_t{node} << 12) | seq;
}

std::uint64_t new_request_id(std::uint16_t node) noexcept {
    return new_request_id(REQUEST_ID_STATE, unix_time_ms(), node);
}

}  // namespace halvex
