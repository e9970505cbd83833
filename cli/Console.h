#pragma once
// Where varnok-update talks to the person or the script that runs it: the
// two output streams, the answer to a question, and the interruption
// requests that have arrived. The program gives it the real streams and
// signals; the tests give it strings and requests of their own.
#include <juce_core/juce_core.h>

class Console
{
public:
    virtual ~Console() = default;

    /** Text for standard output (listings, progress), as it is. */
    virtual void out (const juce::String& text) = 0;
    /** Text for standard error (why something failed, notices), as it is. */
    virtual void err (const juce::String& text) = 0;

    /** A person watches standard output: progress may redraw in place. */
    virtual bool outputIsTerminal() const = 0;
    /** A person can answer on standard input. */
    virtual bool inputIsTerminal() const = 0;

    enum class Answer
    {
        line,
        endOfInput,
        interrupted
    };
    /** Reads one line of an answer; an interruption request ends the wait. */
    virtual Answer readLine (juce::String& line) = 0;

    /** How many interruption requests (Ctrl-C and the like) have arrived. */
    virtual int interruptions() = 0;
};
