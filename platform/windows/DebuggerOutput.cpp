/*
 * Hands text of a given length, which needs no terminator, to the Windows debugger as wide
 * characters.
 */
#include "platform/DebuggerOutput.h"

#include "platform/windows/Win32.h"

namespace platform
{
void writeDebuggerOutput(const char* text, std::size_t length)
{
    if (text == nullptr || length == 0)
        return;
    const std::wstring wide = widen(std::string(text, length));
    if (!wide.empty())
        ::OutputDebugStringW(wide.c_str());
}
} // namespace platform
