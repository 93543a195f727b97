// Number conversions whose plain C++ form would be undefined for some inputs.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace halvex::records {

// Truncates toward zero; NaN gives 0 and values beyond the int64 range stop
// at its limits.
inline std::int64_t saturating_int64(double value) noexcept {
    if (std::isnan(value)) return 0;
    constexpr double two_63 = 9223372036854775808.0;  // 2^63, exact in a double
    if (value >= two_63) return std::numeric_limits<std::int64_t>::max();
    if (value < -two_63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Rounds to the nearest single-precision value; magnitudes that round past
// the largest float become infinities (IEEE round-to-nearest, ties to even).
inline float narrow_to_float(double value) noexcept {
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    const double magnitude = std::fabs(value);
    constexpr double overflow = 0x1.ffffffp127;  // FLT_MAX plus half its last step
    if (magnitude >= overflow) return std::signbit(value) ? -HUGE_VALF : HUGE_VALF;
    if (magnitude > FLT_MAX) return std::signbit(value) ? -FLT_MAX : FLT_MAX;
    return static_cast<float>(value);
}

}  // namespace halvex::records
