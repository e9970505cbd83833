#pragma once
// The console of the real program: standard output and error, the terminal
// as the system tells it, and the interruption requests that the platform's
// watch has taken over from the system. Every write is checked.
#include "cli/Console.h"
#include "platform/Interruption.h"

#include <cstdio>

class StandardConsole final : public Console
{
public:
    /** The watch must outlive the console. */
    explicit StandardConsole (platform::InterruptionWatch& watch);

    void out (const juce::String& text) override;
    void err (const juce::String& text) override;
    bool outputIsTerminal() const override { return outputTerminal; }
    bool inputIsTerminal() const override { return inputTerminal; }
    bool errorIsTerminal() const override { return errorTerminal; }
    int outputColumns() override;
    Answer readLine (juce::String& line) override;
    int interruptions() override { return watch.count(); }

private:
    void write (std::FILE* stream, const char* name, const juce::String& text);

    platform::InterruptionWatch& watch;
    const bool outputTerminal;
    const bool inputTerminal;
    const bool errorTerminal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandardConsole)
};
