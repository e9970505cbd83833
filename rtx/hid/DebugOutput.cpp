#include "rtx/hid/DebugOutput.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <unistd.h>

DebugOutputSinkFn DebugOutputSink = &DebugOutputStandardError;

void DebugOutputStandardError(const char* text, std::size_t length)
{
    // One write per message keeps messages of several threads apart.
    while (length > 0)
    {
        const ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void DebugOutput(const char* format, ...)
{
    char text[DEBUG_OUTPUT_MAX + 1];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return;
    const std::size_t length = static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : DEBUG_OUTPUT_MAX;
    DebugOutputSinkFn sink = DebugOutputSink;
    if (sink != nullptr)
        sink(text, length);
}
