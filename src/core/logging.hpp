// Log lines sent to the terminal as frames of type 5001: texts from Python's
// log.output, and the module's own diagnostic events.
#pragma once

#include <chrono>
#include <string>

namespace halvex {

enum class LogLevel : unsigned { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

// Installs the log subscriber and starts the log task on CALL_RUNTIME.
void init_logging();

// Puts one text on the log channel; false when the channel no longer accepts texts.
bool log_channel_push(std::string text);

// True when every text on the log channel has been written or refused. A
// chain that stopped for want of memory is started again first, so a caller
// that asks until it is true (the end of the process) also sees that chain's
// lines out. True as well before init_logging and in a fork child, where
// nothing would send what is queued.
bool log_channel_settled() noexcept;

// A diagnostic event at a source site. Dropped before init_logging() and below
// the configured level; otherwise formatted into one line and queued on the
// log channel behind the lines before it (output texts and events alike).
void log_event(LogLevel level, const char* file, unsigned line, const std::string& message);

}  // namespace halvex

#define HALVEX_LOG(level, message) ::halvex::log_event((level), __FILE__, __LINE__, (message))
#define HALVEX_LOG_INFO(message) HALVEX_LOG(::halvex::LogLevel::Info, (message))
