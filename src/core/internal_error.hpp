// Internal errors: conditions correct operation never reaches, or helper
// failures the caller cannot recover from (a date text that does not fit its
// pattern). They unwind to the nearest boundary: the Python binding layer turns
// them into the module's internal-error exception; runtime tasks catch them so
// that no worker thread ever stops.
#pragma once

#include <stdexcept>
#include <string>

namespace halvex {

class InternalError : public std::runtime_error {
public:
    explicit InternalError(const std::string& text) : std::runtime_error(text), text_(text) {}

    // The whole text; what() ends at a NUL the text may hold.
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

[[noreturn]] inline void internal_error(const std::string& text) { throw InternalError(text); }

}  // namespace halvex
