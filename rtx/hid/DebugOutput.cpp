/*
 * Formats diagnostic messages on the caller's stack and passes them, cut to the maximum length, to
 * the sink set at that moment.
 */
#include "rtx/hid/DebugOutput.h"

#include "platform/DebuggerOutput.h"

#include <cstdarg>
#include <cstdio>

DebugOutputSinkFn DebugOutputSink = &DebugOutputToSystem;

void DebugOutputToSystem(const char* text, std::size_t length) { platform::writeDebuggerOutput(text, length); }

void DebugOutput(const char* format, ...)
{
    char text[DEBUG_OUTPUT_MAX + 1];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return;
    // vsnprintf returns the uncut length: for 5000 characters the buffer holds 4095, and that is
    // passed on.
    const std::size_t length = static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : DEBUG_OUTPUT_MAX;
    DebugOutputSinkFn sink = DebugOutputSink;
    if (sink != nullptr)
        sink(text, length);
}
