#pragma once
// The report a user sends to support after a failed update: one plain text
// built in one place for the command line ("varnok-update report") and the
// window's failure pages. It holds the program and its build, the system,
// the attached products, the carried firmware, the last updates of the
// history and the end of the last trace, each part bounded; the user's
// home folder, name and computer name are replaced wherever they appear,
// and nothing of the environment is read into it.
#include "ui/outcomes/UpdateHistory.h"

#include <juce_core/juce_core.h>

namespace support
{
/** What the caller knows that the report cannot find itself. */
struct ReportParts
{
    juce::String attached; // the attached products, as list shows them
    juce::String carried;  // the carried firmware, as info shows it
    juce::String from;     // "window" or "command line"
};

/** Bounds of the parts, in bytes of UTF-8. */
constexpr int partLimit = 16 * 1024;
constexpr int traceLimit = 24 * 1024;
constexpr int historyRecords = 20;
/** The whole report is never longer. */
constexpr int reportLimit = 96 * 1024;

/** The report's text. The trace is read from traceFile (the trace log's
    current file) when it exists; an empty path leaves it out. */
juce::String buildReport (const ReportParts& parts, const history::Store& store, const juce::File& traceFile);

/** The trace log's current file, or an empty path when there is none. */
juce::File currentTraceFile();

/** "varnok-report-2026-12-15.txt". */
juce::String defaultReportName (juce::Time when);

/** Replaces the user's home folder, log-on name, full name and computer
    name wherever they appear. */
juce::String withoutPrivateNames (const juce::String& text);

/** Writes the report to file, replacing what is there; false with why. */
bool writeReport (const juce::File& file, const juce::String& text, juce::String& why);
} // namespace support
