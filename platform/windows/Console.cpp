#include "platform/Console.h"

#include "platform/Interruption.h"
#include "platform/windows/Win32.h"

namespace platform
{
namespace
{
HANDLE standardHandle(StandardStream stream)
{
    return ::GetStdHandle(stream == StandardStream::input    ? STD_INPUT_HANDLE
                          : stream == StandardStream::output ? STD_OUTPUT_HANDLE
                                                             : STD_ERROR_HANDLE);
}
} // namespace

bool isTerminal(StandardStream stream)
{
    HANDLE h = standardHandle(stream);
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_CHAR
           && ::GetConsoleMode(h, &mode) != FALSE;
}

int terminalColumns(StandardStream stream)
{
    if (!isTerminal(stream) || stream == StandardStream::input)
        return 0;
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (!::GetConsoleScreenBufferInfo(standardHandle(stream), &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void guardStandardStreams()
{
    // A stream the program was started without has no handle, and nothing
    // the program opens later takes its place: writes to it fail already.
}

LineRead readStandardInputLine(std::string& line, InterruptionWatch* watch)
{
    line.clear();
    const int before = watch != nullptr ? watch->count() : 0;
    HANDLE input = standardHandle(StandardStream::input);
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        return LineRead::endOfInput;
    // A console reads whole lines: a Ctrl-C ends the read at once, and the
    // request is then in the watch. A pipe or a file is read as it comes;
    // a request is seen when the read returns.
    bool readAny = false;
    for (;;)
    {
        char c = 0;
        DWORD got = 0;
        const BOOL ok = ::ReadFile(input, &c, 1, &got, nullptr);
        if (watch != nullptr && watch->count() != before)
            return LineRead::interrupted;
        if (!ok || got == 0)
        {
            // A console read cut short by Ctrl-C returns before the handler
            // has counted the request: give it a moment to arrive.
            if (watch != nullptr && watch->valid()
                && ::WaitForSingleObject(reinterpret_cast<HANDLE>(watch->nativeHandle()), 100) == WAIT_OBJECT_0
                && watch->count() != before)
                return LineRead::interrupted;
            return readAny ? LineRead::line : LineRead::endOfInput;
        }
        if (c == '\n')
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return LineRead::line;
        }
        readAny = true;
        line.push_back(c);
    }
}
} // namespace platform
