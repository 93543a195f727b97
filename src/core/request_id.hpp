// Request ids: 64-bit ids that tie a reply to its call.
//   bits 22..63  milliseconds since 2023-01-01 00:00 at UTC+8
//   bits 12..21  node number (always 1 here)
//   bits  0..11  sequence shared by every thread
#pragma once

#include <atomic>
#include <cstdint>

namespace halvex {

// Unix time in milliseconds of the id epoch (2022-12-31 16:00:00 UTC).
inline constexpr std::int64_t REQUEST_ID_EPOCH_MS = 1672502400000;
inline constexpr std::uint16_t NODE_NUMBER = 1;

struct RequestIdState {
    std::atomic<std::uint16_t> sequence{0};  // wraps 65535 -> 0; ids use its low 12 bits
    std::atomic<std::int64_t> last_ms{0};    // largest millisecond value used so far
};

// The process-wide state behind new_request_id(node).
extern RequestIdState REQUEST_ID_STATE;

// Milliseconds since 1970-01-01 00:00:00 UTC from the precise wall clock,
// truncated toward zero.
std::int64_t unix_time_ms() noexcept;

// A fresh id from the given state and clock reading. Lock-free.
std::uint64_t new_request_id(RequestIdState& state, std::int64_t now_ms, std::uint16_t node) noexcept;

// A fresh id from the process-wide state and the system clock.
std::uint64_t new_request_id(std::uint16_t node) noexcept;

}  // namespace halvex
