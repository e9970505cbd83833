/*
 * Writes text to the standard streams, checking each write, and reads input lines that a stop
 * request can break off. Whether a stream is a terminal is asked once, on construction. out() and
 * err() share write(), which hands a failure to noteWriteFailure() and skips a stream for which
 * streamFailed() holds.
 */
#include "cli/StandardConsole.h"

#include "platform/Console.h"

#include <cerrno>
#include <cstring>

StandardConsole::StandardConsole (platform::InterruptionWatch& watchToUse)
    : watch (watchToUse),
      outputTerminal (platform::isTerminal (platform::StandardStream::output)),
      inputTerminal (platform::isTerminal (platform::StandardStream::input)),
      errorTerminal (platform::isTerminal (platform::StandardStream::error))
{
}

void StandardConsole::write (std::FILE* stream, const char* name, const juce::String& text)
{
    if (streamFailed (name) || text.isEmpty())
        return;

    // Flushed at once: a redrawn progress line has no line end to flush it,
    // and a script reading a pipe should see each line as it happens. A
    // full disk shows only at the flush.
    errno = 0;
    const bool written = std::fputs (text.toRawUTF8(), stream) >= 0 && std::fflush (stream) == 0;
    if (written)
        return;

    // Copied before clearerr(), which may change errno. EIO stands in when the write failed
    // without setting it.
    const int error = errno != 0 ? errno : EIO;
    std::clearerr (stream);
    noteWriteFailure ({ error == EPIPE, name,
                        error == EBADF ? juce::String ("it is closed") : juce::String (std::strerror (error)) });
}

void StandardConsole::out (const juce::String& text) { write (stdout, standardOutput, text); }

void StandardConsole::err (const juce::String& text) { write (stderr, standardError, text); }

int StandardConsole::outputColumns()
{
    return outputTerminal ? platform::terminalColumns (platform::StandardStream::output) : 0;
}

Console::Answer StandardConsole::readLine (juce::String& line)
{
    std::string text;
    const auto result = platform::readStandardInputLine (text, &watch);
    // The line is set whatever the result. A null byte in the input ends it here, as c_str()
    // carries no length.
    line = juce::String::fromUTF8 (text.c_str());

    switch (result)
    {
        case platform::LineRead::line:        return Answer::line;
        case platform::LineRead::endOfInput:  return Answer::endOfInput;
        case platform::LineRead::interrupted: return Answer::interrupted;
    }
    return Answer::endOfInput;
}
