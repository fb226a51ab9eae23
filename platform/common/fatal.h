// The kit's fatal exit, for limits it cannot live with.
#pragma once

#include <string>

// Logs the message (UTF-8), says it on stderr and ends the process with exit code -1.
[[noreturn]] void ExitKitFatally(const std::string& utf8Message);
