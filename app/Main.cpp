// The program's entry point: JUCE creates the application object and runs
// the message loop.
#include "app/CommandLine.h"
#include "app/TarnUpdaterApplication.h"

#include <iostream>

#if JUCE_WINDOWS
// A windowed program on Windows has no console to answer switches on.
START_JUCE_APPLICATION (TarnUpdaterApplication)
#else
JUCE_CREATE_APPLICATION_DEFINE (TarnUpdaterApplication)

int main (int argc, char* argv[])
{
    // Before JUCE starts: it would connect to the display first.
    if (const auto answer = CommandLine::answerFor (argc, argv))
    {
        std::cout << *answer << std::flush;
        return std::cout ? 0 : 1;
    }
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
#endif
