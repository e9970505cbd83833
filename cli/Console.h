#pragma once
// Where varnok-update talks to the person or the script that runs it: the
// two output streams, the answer to a question, and the interruption
// requests that have arrived. The program gives it the real streams and
// signals; the tests give it strings and requests of their own.
#include <juce_core/juce_core.h>

#include <vector>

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
    /** A person reads standard error, where a question is asked. */
    virtual bool errorIsTerminal() const = 0;
    /** The width of the terminal on standard output as it is now; 0 when
        there is none or it does not say. */
    virtual int outputColumns() = 0;

    enum class Answer
    {
        line,
        endOfInput,
        interrupted
    };
    /** Reads one line of an answer; an interruption request ends the wait. */
    virtual Answer readLine (juce::String& line) = 0;

    /** How many interruption requests (Ctrl-C and the like) have arrived
        since the console was made. */
    virtual int interruptions() = 0;

    /** A stream that took a write only in part, or not at all. */
    struct WriteFailure
    {
        /** Its reader has gone (a pipe into "head" that has read enough):
            the program ends as it would have, without a word about it. */
        bool readerGone = false;
        /** "standard output" or "standard error". */
        juce::String stream;
        /** Why, as the system says it ("No space left on device"). */
        juce::String reason;
    };

    /** The first failed write of each stream; empty while all went through.
        Nothing more is written to a stream after its first failure. */
    const std::vector<WriteFailure>& writeFailures() const { return failures; }

    /** Whether a stream failed for a reason other than its reader going. */
    bool writeFailed() const
    {
        for (const auto& f : failures)
            if (! f.readerGone)
                return true;
        return false;
    }

    /** Whether standard error still takes what is written to it. */
    bool errorWritable() const
    {
        for (const auto& f : failures)
            if (f.stream == standardError)
                return false;
        return true;
    }

    static constexpr const char* standardOutput = "standard output";
    static constexpr const char* standardError = "standard error";

protected:
    /** For the consoles: a write to this stream failed. */
    void noteWriteFailure (const WriteFailure& failure)
    {
        for (const auto& f : failures)
            if (f.stream == failure.stream)
                return;
        failures.push_back (failure);
    }

    bool streamFailed (const juce::String& stream) const
    {
        for (const auto& f : failures)
            if (f.stream == stream)
                return true;
        return false;
    }

private:
    std::vector<WriteFailure> failures;
};
