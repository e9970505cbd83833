#pragma once
// The program's standard streams as a console program needs them: whether
// one is a terminal (a person is watching and may answer), and reading one
// line of an answer that an interruption request can cut short.
#include <string>

namespace platform
{
class InterruptionWatch;

enum class StandardStream
{
    input,
    output,
    error
};

/** Whether the stream is a terminal rather than a file or a pipe. */
bool isTerminal(StandardStream stream);

enum class LineRead
{
    line,         // a whole line (without its end) or the last text before the end of input
    endOfInput,   // nothing more will come
    interrupted   // an interruption request arrived first (it stays counted in the watch)
};

/** Reads one line from standard input. With a watch, a request that arrives
    while it waits ends the read. */
LineRead readStandardInputLine(std::string& line, InterruptionWatch* watch);
} // namespace platform
