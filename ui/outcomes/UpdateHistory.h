#pragma once
// The history of updates: one JSON record a line in history.jsonl, in the
// program's state folder (platform::programStateDirectory()). Every update
// that the window or the command line starts appends its record, in one
// write; the oldest records are dropped beyond the last thousand. A damaged
// line is skipped, and counted, never fatal.
#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

namespace history
{
/** One update, as it ended. Texts that do not apply are empty. */
struct Record
{
    juce::String start;      // ISO 8601, with the offset from UTC
    juce::String end;
    juce::String program;    // the program's version
    juce::String from;       // "window" or "command line"
    juce::String product;    // "Brisko"
    juce::String device;     // its id or serial number
    juce::String connection; // "USB" or "radio"
    juce::String before;     // the version it ran before
    juce::String carried;    // the version offered
    juce::String readBack;   // the version it was read back running
    juce::String outcome;    // "updated", "failed", "cancelled" or "up to date"
    juce::String reason;     // in a few words, after a failure
    juce::int64 durationMs = 0;

    bool operator== (const Record& other) const;
};

/** The record as one line of JSON, without its line break. */
juce::String toLine (const Record& record);

/** What a file's content holds: its records, oldest first, and how many
    lines could not be read as one. */
struct Contents
{
    std::vector<Record> records;
    int damagedLines = 0;
};

/** Reads a file's content; never fails. */
Contents parse (const std::string& content);

/** The history file of a folder. */
class Store
{
public:
    /** The program's own state folder; empty when it cannot be had. */
    Store();
    explicit Store (std::string folder);

    static constexpr const char* fileName = "history.jsonl";
    /** The most records kept. */
    static constexpr int capacity = 1000;
    /** The most of the file read back (well above capacity records). */
    static constexpr std::size_t readLimit = 4u << 20;

    /** Appends the record in one write, then drops the oldest beyond the
        capacity. False when nothing could be written. */
    bool append (const Record& record);

    /** The records, oldest first; empty when there are none or the file
        cannot be read. */
    Contents load() const;

    const std::string& getFolder() const noexcept { return folder; }

private:
    std::string folder;
};

/** Notes an update from its start to its end. */
class Recorder
{
public:
    /** The update starts now. */
    Recorder (const juce::String& from, const juce::String& product, const juce::String& connection);

    /** The record so far; fill in what is known before finishing. */
    Record record;

    /** The update has ended: stamps the end and the duration and appends
        the record to the store. False, with a warning once per process
        through warn, when it could not be written; the update is not
        affected. */
    bool finish (const juce::String& outcome, const juce::String& reason, Store& store,
                 const std::function<void (const juce::String&)>& warn);

    /** The next failure warns again (a program warns once). */
    static void forgetWarning();

private:
    juce::int64 startedMs;
};

/** ISO 8601 of a moment in milliseconds since 1970, with the local offset. */
juce::String isoTime (juce::int64 millisSince1970);
} // namespace history
