#include "wire/error.hpp"

namespace halvex::wire {

std::string Error::message() const {
    switch (kind) {
        case ErrorKind::none: return {};
        case ErrorKind::unexpected_eof: return "Unexpected EOF";
        case ErrorKind::incorrect_varint: return "Incorrect varint";
        case ErrorKind::invalid_utf8: return "Invalid UTF-8 sequence";
        case ErrorKind::i32_overflow:
            return "Value too large for i32: " + std::to_string(static_cast<std::int64_t>(value));
        case ErrorKind::u32_overflow: return "Value too large for u32: " + std::to_string(value);
        case ErrorKind::unexpected_wire_type: return "Unexpected wire type";
        case ErrorKind::incorrect_tag: return "Incorrect tag";
        case ErrorKind::truncated_message: return "Truncated message";
        case ErrorKind::over_recursion_limit: return "Over recursion limit";
        // Only an engine's nested limit can overflow, and the engine reports
        // that as internal; a section limit is set where no limit is in force.
        case ErrorKind::limit_overflow: return "Truncated message";
        case ErrorKind::malformed: return "消息格式出错";
        case ErrorKind::internal: return "非法 protobuf 数据";
        case ErrorKind::out_of_memory: return "out of memory";
    }
    return "非法 protobuf 数据";
}

}  // namespace halvex::wire
