#pragma once
// The trace log of the radio side.
//
// Lines carry a wall-clock stamp "hh:mm:ss:mmm: " and go to standard output;
// when switched on they are also appended, as HTML, to a trace file that is
// rotated by size. What is traced is chosen by GfTraceFlags, which is plain
// data read whenever a line is made.
//
// Lines are built on the caller's stack in GF_TRACE_LINE_SIZE bytes; longer
// messages are cut. The functions may be called from any thread; the shared
// state (time of the last line, the file) is serialised inside.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Switches

/** Four bytes of trace switches. */
struct GfTraceFlagsType
{
    std::uint8_t output;  // TRACE_HTML_ECHO ... TRACE_TIMERS
    std::uint8_t stamp;   // TRACE_DELTA_TIME
    std::uint8_t classes; // TRACE_INFO ... TRACE_FWU
    std::uint8_t spare;   // no effect
};

// output byte
constexpr std::uint8_t TRACE_HTML_ECHO = 0x01;        // info lines are also emitted as HTML lines
constexpr std::uint8_t TRACE_FILE = 0x02;             // HTML lines are appended to the trace file
constexpr std::uint8_t TRACE_REPORT_DUMP = 0x04;      // the transport prints every HID report
constexpr std::uint8_t TRACE_MAIL_DECODED = 0x10;     // decoded mail lines
constexpr std::uint8_t TRACE_MAIL_RAW = 0x20;         // raw mail lines
constexpr std::uint8_t TRACE_COMPONENT_DETAIL = 0x40; // per-component start and stop lines
constexpr std::uint8_t TRACE_TIMERS = 0x80;           // timer lines
// stamp byte
constexpr std::uint8_t TRACE_DELTA_TIME = 0x01; // stamps also show the time since the previous line
// classes byte
constexpr std::uint8_t TRACE_INFO = 0x01;     // info messages are printed at all
constexpr std::uint8_t TRACE_DEBUG = 0x02;    // debug messages and mail lines are printed at all
constexpr std::uint8_t TRACE_DEVICE = 0x04;   // device presence and device list messages
constexpr std::uint8_t TRACE_SEQUENCE = 0x08; // start and stop sequence messages
constexpr std::uint8_t TRACE_FWU = 0x10;      // firmware-update engine messages

/** Starts as output 0x00, stamp 0x00, classes 0xFF, spare 0xFF. */
extern GfTraceFlagsType GfTraceFlags;

/** Size in bytes past which the trace file is closed and later rotated; 65536 at start. */
extern std::uint32_t GfTraceMaxFileSize;

/** Bytes of one line, terminator included. */
constexpr std::size_t GF_TRACE_LINE_SIZE = 4096;

// ---------------------------------------------------------------------------
// Lines

/** Info message (TRACE_INFO): the stamp and the text on standard output; with
    TRACE_HTML_ECHO also as an HTML line (and into the file with TRACE_FILE). */
void GfTraceInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void GfTraceInfoV(const char* format, va_list args);

/** Debug message (TRACE_DEBUG): "<pre>", stamp, text, "</pre>" on standard
    output, and into the file with TRACE_FILE. */
void GfTraceDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void GfTraceDebugV(const char* format, va_list args);

/** One line of "%02X " bytes without stamp; ungated, its callers decide. */
void GfTraceHex(const std::uint8_t* bytes, std::size_t count);

/** The lines of one mail (TRACE_DEBUG): raw with TRACE_MAIL_RAW, decoded by the
    registered trace components with TRACE_MAIL_DECODED. direction is
    GF_MAIL_SENT (1) or GF_MAIL_RECEIVED (0). */
void GfTraceMail(std::uint8_t sourceTask, std::uint8_t destinationTask, const std::uint8_t* mail,
                 std::uint16_t length, std::uint8_t direction);

// ---------------------------------------------------------------------------
// Trace file

/** Appends one HTML line to the trace file, opening (and, past the size
    limit, rotating) it first. A file that cannot be opened costs the line. */
void GfTraceFile(const char* line);

/** Ends the open trace file with its closing lines and closes it. */
void GfTraceClose();

/** Folder of the trace files ("GfTrace.html" and the previous "GfTrace.old.html").
    nullptr (the start value) means the user's own state folder. Closes an open file. */
void GfTraceSetFileDirectory(const char* directory);

/** Full paths of the current and the previous trace file; empty when no folder is usable. */
const char* GfTraceCurrentFilePath();
const char* GfTracePreviousFilePath();

// ---------------------------------------------------------------------------
// Output and text helpers

/** Receives every line for standard output, line break included, in one call. */
typedef void (*GfTraceSinkFn)(const char* text, std::size_t length);
/** The default writes each line with one write to standard output. */
void GfTraceStandardOutput(const char* text, std::size_t length);
/** Where lines for standard output go; tests replace it. Never null when used. */
extern GfTraceSinkFn GfTraceSink;

/** Appends printf text at text + used within room bytes, keeping a terminator;
    returns the new length (at most room - 1). For mail formatters. */
std::size_t GfTextAppend(char* text, std::size_t room, std::size_t used, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
