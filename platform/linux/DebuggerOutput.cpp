#include "platform/DebuggerOutput.h"

#include <cerrno>
#include <unistd.h>

namespace platform
{
void writeDebuggerOutput(const char* text, std::size_t length)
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
} // namespace platform
