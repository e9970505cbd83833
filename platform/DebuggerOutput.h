#pragma once
// The system's channel for diagnostic messages that are not for the user:
// the debugger output on Windows (a debugger or a viewer of it shows them),
// standard error on Linux, which has no such channel.
#include <cstddef>

namespace platform
{
/** Hands one message over whole (UTF-8; line breaks are the caller's). */
void writeDebuggerOutput(const char* text, std::size_t length);
} // namespace platform
