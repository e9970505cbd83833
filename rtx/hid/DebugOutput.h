#pragma once
// Diagnostic messages of the HID examiner. They go to the system's debugger
// output (standard error on Linux), apart from the trace log, because they
// come from the watcher thread and concern interfaces that are not the radio
// module's.
#include <cstddef>

/** Longest message in characters; longer ones are cut. */
constexpr std::size_t DEBUG_OUTPUT_MAX = 4095;

/** Formats a message (printf rules) and hands it to DebugOutputSink. */
void DebugOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

/** Receives every message, as formatted (line breaks are the caller's). */
typedef void (*DebugOutputSinkFn)(const char* text, std::size_t length);
/** The default hands the message to the system's debugger output whole. */
void DebugOutputToSystem(const char* text, std::size_t length);
/** Where messages go; tests replace it. nullptr drops them. */
extern DebugOutputSinkFn DebugOutputSink;
