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

/** How many columns the terminal of the stream has now; 0 when the stream
    is no terminal or the terminal does not say. */
int terminalColumns(StandardStream stream);

/** A program may be started with a standard stream closed. Then whatever
    it opens next would take that stream's place, and its output would be
    written into a device or a file of its own. Call this first thing:
    each closed stream is given a stand-in in which every write fails and
    every read finds the end of the input. */
void guardStandardStreams();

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
