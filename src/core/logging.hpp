// Log lines sent to the terminal as frames of type 5001.
#pragma once

#include <string>

namespace halvex {

// Installs the log subscriber and starts the log task on CALL_RUNTIME.
void init_logging();

// Puts one text on the log channel; false when the channel no longer accepts texts.
bool log_channel_push(std::string text);

}  // namespace halvex
