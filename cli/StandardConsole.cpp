#include "cli/StandardConsole.h"

#include "platform/Console.h"

#include <cstdio>

StandardConsole::StandardConsole (platform::InterruptionWatch& watchToUse)
    : watch (watchToUse),
      outputTerminal (platform::isTerminal (platform::StandardStream::output)),
      inputTerminal (platform::isTerminal (platform::StandardStream::input))
{
}

void StandardConsole::out (const juce::String& text)
{
    // Flushed at once: a redrawn progress line has no line end to flush it,
    // and a script reading a pipe should see each line as it happens.
    std::fputs (text.toRawUTF8(), stdout);
    std::fflush (stdout);
}

void StandardConsole::err (const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stderr);
    std::fflush (stderr);
}

Console::Answer StandardConsole::readLine (juce::String& line)
{
    std::string text;
    const auto result = platform::readStandardInputLine (text, &watch);
    line = juce::String::fromUTF8 (text.c_str());

    switch (result)
    {
        case platform::LineRead::line:        return Answer::line;
        case platform::LineRead::endOfInput:  return Answer::endOfInput;
        case platform::LineRead::interrupted: return Answer::interrupted;
    }
    return Answer::endOfInput;
}
