/*
 * Builds trace lines on the caller's stack and hands them to a sink and, when switched on, to a
 * size-limited HTML file. A line grows through bounded appends, from "<pre>" and stamp to its
 * text, and is then closed and emitted. One mutex guards the time of the last line, the open file
 * and its folder, and it stays locked while mail formatters run. The file is opened by the first
 * line that needs it and closed once it passes the size limit; the rename to the previous file
 * waits until another line arrives.
 */
#include "rtx/gf/GfTrace.h"

#include "platform/Clock.h"
#include "platform/UserDirs.h"
#include "rtx/gf/GfClassDescriptor.h"
#include "rtx/gf/GfFramework.h"
#include "rtx/gf/GfPrivate.h"
#include "rtx/gf/GfStatus.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

// With the output byte at 0x00, neither mail lines nor the file are produced until a switch is
// set, although the class bits are on.
GfTraceFlagsType GfTraceFlags = { 0x00, 0x00, 0xFF, 0xFF };
std::uint32_t GfTraceMaxFileSize = 65536;
GfTraceSinkFn GfTraceSink = &GfTraceStandardOutput;

namespace
{
// A line with its "</pre>" is at most kLineMax characters, so that a line
// break and the terminator still fit the GF_TRACE_LINE_SIZE buffer.
constexpr std::size_t kLineMax = GF_TRACE_LINE_SIZE - 2;
constexpr char kPreOpen[] = "<pre>";
constexpr char kPreClose[] = "</pre>";
constexpr std::size_t kPreCloseLength = sizeof(kPreClose) - 1;
// Text before "</pre>" ends here at the latest.
constexpr std::size_t kContentMax = kLineMax - kPreCloseLength;
// Hex bytes are added while the line is shorter than this.
constexpr std::size_t kHexLimit = 4086;
constexpr std::uint32_t kTraceVersionMajor = 2;
constexpr std::uint32_t kTraceVersionMinor = 18;
constexpr char kFileClosing[] = "</body>\n</html>\n";
constexpr char kCurrentFileName[] = "GfTrace.html";
constexpr char kPreviousFileName[] = "GfTrace.old.html";
constexpr char kStateFolderName[] = "varnok-updater";

// Shared state of all lines. Recursive, because a mail formatter may itself
// write a line while the mail's line is being built.
std::recursive_mutex traceMutex;
// Time of the last line written, the base for the next delta. currentMicros holds the newest stamp
// and is copied here only when a line is really emitted, so a cancelled mail line does not shift
// the base.
std::uint64_t lastLineMicros = 0;
std::uint64_t currentMicros = 0;
std::FILE* traceFile = nullptr;
// Counted along with the writes, so the size check after each line needs no call into the file
// system.
std::uint32_t traceFileBytes = 0;
bool folderOverridden = false;
// Set even when no usable folder was found, so the lookup is not repeated for each line;
// GfTraceSetFileDirectory clears it.
bool folderResolved = false;
std::string folder;
std::string currentPath;
std::string previousPath;

bool flagSet(std::uint8_t byte, std::uint8_t bit) { return (byte & bit) != 0; }

/** Appends within a line whose text may grow to limit characters. */
std::size_t appendV(char* line, std::size_t limit, std::size_t used, const char* format, va_list args)
{
    // A full line stays as it is. This check also keeps the subtraction below from wrapping
    // around.
    if (used >= limit)
        return used;
    // The extra byte is for the terminator, so line must hold limit + 1 bytes.
    const int written = std::vsnprintf(line + used, limit - used + 1, format, args);
    if (written < 0)
    {
        // After a formatting error the text ends where it did before the call, whatever was partly
        // written.
        line[used] = '\0';
        return used;
    }
    // vsnprintf returns the uncut length. With limit 4088, used 4080 and a text of 20 characters,
    // grown is 4100 but only 8 characters were stored, so 4088 is returned.
    const std::size_t grown = used + static_cast<std::size_t>(written);
    return grown < limit ? grown : limit;
}

std::size_t append(char* line, std::size_t limit, std::size_t used, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
std::size_t append(char* line, std::size_t limit, std::size_t used, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    used = appendV(line, limit, used, format, args);
    va_end(args);
    return used;
}

// Each byte takes three characters and the loop stops at kHexLimit, so a last byte begun at 4085
// ends at 4088, exactly kContentMax. After a bare "<pre>" that leaves room for 1361 bytes; the
// rest are dropped without a mark.
std::size_t appendHex(char* line, std::size_t used, const std::uint8_t* bytes, std::size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < count && used < kHexLimit; ++i)
    {
        line[used++] = digits[bytes[i] >> 4];
        line[used++] = digits[bytes[i] & 0x0F];
        line[used++] = ' ';
    }
    line[used] = '\0';
    return used;
}

/** "hh:mm:ss:mmm", with TRACE_DELTA_TIME "[    d.ddd ms]", then ": ". */
std::size_t appendStamp(char* line, std::size_t used)
{
    const std::int64_t now = platform::wallClockMicros();
    currentMicros = static_cast<std::uint64_t>(now);
    const platform::LocalTime t = platform::toLocalTime(now);
    used = append(line, kContentMax, used, "%02u:%02u:%02u:%03u", static_cast<unsigned>(t.hour),
                  static_cast<unsigned>(t.minute), static_cast<unsigned>(t.second),
                  static_cast<unsigned>(t.millisecond));
    if (flagSet(GfTraceFlags.stamp, TRACE_DELTA_TIME))
    {
        // The subtraction is unsigned: if the wall clock was set back, it wraps to a huge value
        // and the stamp shows ">10000ms", as it does for the first line, where the base is still
        // 0. A delta of 1234 prints as "[   1.234ms]".
        const std::uint64_t delta = currentMicros - lastLineMicros;
        if (delta <= 9999999)
            used = append(line, kContentMax, used, "[%8.3fms]", static_cast<double>(delta) / 1000.0);
        else
            used = append(line, kContentMax, used, "[  >10000ms]");
    }
    return append(line, kContentMax, used, ": ");
}

// Needs used to be at most kContentMax. The copy includes the terminator, so the longest line ends
// at 4094 and leaves one place for the line break.
std::size_t closeLine(char* line, std::size_t used)
{
    std::memcpy(line + used, kPreClose, sizeof(kPreClose));
    return used + kPreCloseLength;
}

/** Writes text plus a line break to standard output in one piece. The buffer
    must have room for the break after length characters. */
void writeOutput(char* text, std::size_t length)
{
    text[length] = '\n';
    if (GfTraceSink != nullptr)
        GfTraceSink(text, length + 1);
    // The terminator is put back because callers go on using the text: emitHtml passes it to
    // GfTraceFile, which measures it, and GfTraceInfoV appends "</pre>" to it.
    text[length] = '\0';
}

/** A finished HTML line: standard output, then the file with TRACE_FILE. */
void emitHtml(char* line, std::size_t length)
{
    // Also reached from GfTraceHex, which takes no stamp and so leaves the time at that of the
    // last stamped line. With TRACE_FILE, GfTraceFile locks traceMutex a second time on this
    // thread, which the recursive mutex allows.
    lastLineMicros = currentMicros;
    writeOutput(line, length);
    if (flagSet(GfTraceFlags.output, TRACE_FILE))
        GfTraceFile(line);
}

// Works out both paths once and returns false when there is no folder. An override of "" counts as
// a choice, so it leaves the paths empty and turns the file off instead of falling back to the
// state folder.
bool resolveFolder()
{
    if (!folderResolved)
    {
        if (!folderOverridden)
            folder = platform::privateStateDirectory(kStateFolderName);
        if (!folder.empty())
        {
            currentPath = folder + "/" + kCurrentFileName;
            previousPath = folder + "/" + kPreviousFileName;
        }
        else
        {
            currentPath.clear();
            previousPath.clear();
        }
        folderResolved = true;
    }
    return !currentPath.empty();
}

// Needs an open traceFile. The returned length is what callers add to traceFileBytes.
std::uint32_t writeText(const char* text)
{
    const std::size_t length = std::strlen(text);
    std::fwrite(text, 1, length, traceFile);
    return static_cast<std::uint32_t>(length);
}

void closeWithClosingLines()
{
    if (traceFile == nullptr)
        return;
    writeText(kFileClosing);
    std::fclose(traceFile);
    traceFile = nullptr;
}

/** Moves the current file's content to the previous file. */
void rotate()
{
    // A file that is open here has just been opened and found over the limit:
    // it received its closing lines when it grew past the limit, so it is
    // closed as it is.
    if (traceFile != nullptr)
    {
        std::fclose(traceFile);
        traceFile = nullptr;
    }
    // The older file goes first to make way for the rename, so at most one previous file is kept.
    platform::removePrivateFile(folder, kPreviousFileName);
    platform::renamePrivateFile(folder, kCurrentFileName, kPreviousFileName);
    traceFileBytes = 0;
}

std::FILE* openCurrent()
{
    std::FILE* file = platform::openPrivateFile(folder, kCurrentFileName);
    // Positioned at the end, so new lines follow the old content and ftell in GfTraceFile yields
    // the size.
    if (file != nullptr)
        std::fseek(file, 0, SEEK_END);
    return file;
}

// Written at each opening, so a file that is continued after a close contains one header per
// session. The version appears as "v2.18".
void writeHeader(const platform::LocalTime& t)
{
    char started[128];
    std::snprintf(started, sizeof started, "### %04u%02u%02u %02u:%02u:%02u: GfTrace v%u.%02u started ###\n",
                  static_cast<unsigned>(t.year), static_cast<unsigned>(t.month), static_cast<unsigned>(t.day),
                  static_cast<unsigned>(t.hour), static_cast<unsigned>(t.minute),
                  static_cast<unsigned>(t.second), kTraceVersionMajor, kTraceVersionMinor);
    const char* const lines[] = { "<html>\n",
                                  "<head>\n",
                                  "<style> pre { margin-top: 0em; margin-bottom: 0em; } </style> \n",
                                  "</head>\n",
                                  "<h2>\n",
                                  started,
                                  "</h2>\n",
                                  "<body bgcolor=white>\n" };
    for (const char* line : lines)
        traceFileBytes += writeText(line);
}

/** The table's entry for the primitive, or nullptr. */
const GfPrimitiveName* findName(const GfTraceClass* trace, std::uint16_t primitive)
{
    if (trace->names == nullptr)
        return nullptr;
    std::uint32_t low = 0;
    std::uint32_t high = trace->nameCount;
    while (low < high)
    {
        const std::uint32_t middle = low + (high - low) / 2;
        const std::uint16_t candidate = trace->names[middle].primitive;
        if (candidate == primitive)
            return &trace->names[middle];
        if (candidate < primitive)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

void traceRawMail(const std::uint8_t* mail, std::uint16_t length, std::uint8_t direction)
{
    char line[GF_TRACE_LINE_SIZE];
    std::size_t used = append(line, kContentMax, 0, "%s", kPreOpen);
    used = appendStamp(line, used);
    used = append(line, kContentMax, used, "%s", direction == GF_MAIL_SENT ? "TX: " : "RX: ");
    used = appendHex(line, used, mail, length);
    emitHtml(line, closeLine(line, used));
}

void traceDecodedMail(std::uint8_t sourceTask, std::uint8_t destinationTask, const std::uint8_t* mail,
                      std::uint16_t length, std::uint8_t direction)
{
    // Without a whole primitive there is nothing to name or decode.
    if (length < 2)
        return;
    // The primitive is sent low byte first: bytes 34 12 give 0x1234.
    const std::uint16_t primitive = static_cast<std::uint16_t>(mail[0] | (mail[1] << 8));
    RsStatusType status = RSS_NOT_FOUND;
    std::uint32_t colour = 0;

    char line[GF_TRACE_LINE_SIZE];
    std::size_t used = append(line, kContentMax, 0, "%s", kPreOpen);
    used = appendStamp(line, used);
    used = append(line, kContentMax, used, "<font color=#");
    // The colour is known only after a formatter has run, so six zeros hold its place and are
    // overwritten at the end.
    const std::size_t colourAt = used;
    used = append(line, kContentMax, used, "000000>");

    GfListLink* traces = GfTraceList();
    const GfPrimitiveName* name = nullptr;
    // The first class that has an entry wins, and it need not be the class that decodes the mail
    // below. An entry with an empty name is printed as four hex digits.
    for (GfListLink* link = GfListFirst(traces); link != nullptr && name == nullptr; link = GfListNext(traces, link))
        name = findName(GfAsTrace(GfClassOfLink(link)), primitive);
    if (name != nullptr && name->name != nullptr && name->name[0] != '\0')
        used = append(line, kContentMax, used, "%s ", name->name);
    else
        used = append(line, kContentMax, used, "%04X ", static_cast<unsigned>(primitive));
    used = append(line, kContentMax, used, "</font>");

    const std::size_t decodedAt = used;
    // Classes covering the primitive are asked in list order until one answers something other
    // than RSS_NOT_FOUND. Text left by a class that declined stays in the line.
    for (GfListLink* link = GfListFirst(traces); link != nullptr && status == RSS_NOT_FOUND;
         link = GfListNext(traces, link))
    {
        GfTraceClass* trace = GfAsTrace(GfClassOfLink(link));
        if (trace->format == nullptr || !GfTraceClassCovers(trace, primitive))
            continue;
        // Counts the terminator. The line is terminated at used before the call, so a formatter
        // that writes nothing adds a length of 0.
        const std::size_t room = kContentMax + 1 - used;
        line[used] = '\0';
        status = trace->format(&trace->common, line + used, room, &colour, sourceTask, destinationTask, mail,
                               length, direction);
        // A formatter that ran past its room is cut back to it.
        line[kContentMax] = '\0';
        used += std::strlen(line + used);
    }
    // The formatter can suppress the mail: nothing is emitted and the time of the last line stays
    // unchanged.
    if (status == RSS_CANCELLED)
        return;
    // No formatter wrote anything, so the bytes after the primitive are shown in hex, unless the
    // raw line already shows them.
    if (used == decodedAt && !flagSet(GfTraceFlags.output, TRACE_MAIL_RAW))
        used = appendHex(line, used, mail + 2, length - 2u);

    char digits[8];
    // The mask keeps the number to six digits, the width of the placeholder: 0x12FF8000 becomes
    // "FF8000". Only those six are copied, since a terminator would cut the line there.
    std::snprintf(digits, sizeof digits, "%06X", static_cast<unsigned>(colour & 0xFFFFFFu));
    std::memcpy(line + colourAt, digits, 6);
    emitHtml(line, closeLine(line, used));
}
} // namespace

void GfTraceStandardOutput(const char* text, std::size_t length)
{
    std::fwrite(text, 1, length, stdout);
    // Flushed per line, so that output appears at once even when it goes to a pipe or file.
    std::fflush(stdout);
}

std::size_t GfTextAppend(char* text, std::size_t room, std::size_t used, const char* format, ...)
{
    if (text == nullptr || room == 0)
        return 0;
    va_list args;
    va_start(args, format);
    // The limit excludes the terminator: room 100 allows 99 characters. A full text comes back
    // unchanged, so formatters can chain calls without checking each one.
    used = appendV(text, room - 1, used, format, args);
    va_end(args);
    return used;
}

void GfTraceInfoV(const char* format, va_list args)
{
    if (!flagSet(GfTraceFlags.classes, TRACE_INFO))
        return;
    std::lock_guard<std::recursive_mutex> guard(traceMutex);
    char line[GF_TRACE_LINE_SIZE];
    std::size_t used = append(line, kContentMax, 0, "%s", kPreOpen);
    used = appendStamp(line, used);
    used = appendV(line, kContentMax, used, format, args);
    lastLineMicros = currentMicros;
    const std::size_t textStart = sizeof(kPreOpen) - 1;
    // The plain form skips the five characters of "<pre>". With TRACE_HTML_ECHO the sink receives
    // the message twice, and only that second, HTML form can reach the file.
    writeOutput(line + textStart, used - textStart);
    if (flagSet(GfTraceFlags.output, TRACE_HTML_ECHO))
        emitHtml(line, closeLine(line, used));
}

void GfTraceInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    GfTraceInfoV(format, args);
    va_end(args);
}

void GfTraceDebugV(const char* format, va_list args)
{
    if (!flagSet(GfTraceFlags.classes, TRACE_DEBUG))
        return;
    std::lock_guard<std::recursive_mutex> guard(traceMutex);
    char line[GF_TRACE_LINE_SIZE];
    std::size_t used = append(line, kContentMax, 0, "%s", kPreOpen);
    used = appendStamp(line, used);
    used = appendV(line, kContentMax, used, format, args);
    emitHtml(line, closeLine(line, used));
}

void GfTraceDebug(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    GfTraceDebugV(format, args);
    va_end(args);
}

void GfTraceHex(const std::uint8_t* bytes, std::size_t count)
{
    std::lock_guard<std::recursive_mutex> guard(traceMutex);
    char line[GF_TRACE_LINE_SIZE];
    std::size_t used = append(line, kContentMax, 0, "%s", kPreOpen);
    if (bytes != nullptr)
        used = appendHex(line, used, bytes, count);
    // No stamp of its own: the line counts at the time of the last stamp.
    emitHtml(line, closeLine(line, used));
}

void GfTraceMail(std::uint8_t sourceTask, std::uint8_t destinationTask, const std::uint8_t* mail,
                 std::uint16_t length, std::uint8_t direction)
{
    if (!flagSet(GfTraceFlags.classes, TRACE_DEBUG) || mail == nullptr)
        return;
    const bool raw = flagSet(GfTraceFlags.output, TRACE_MAIL_RAW);
    const bool decoded = flagSet(GfTraceFlags.output, TRACE_MAIL_DECODED);
    if (!raw && !decoded)
        return;
    // One lock spans both forms, so lines of other threads cannot come between the raw and the
    // decoded line. Each form takes its own stamp.
    std::lock_guard<std::recursive_mutex> guard(traceMutex);
    if (raw)
        traceRawMail(mail, length, direction);
    if (decoded)
        traceDecodedMail(sourceTask, destinationTask, mail, length, direction);
}

void GfTraceFile(const char* line)
{
    std::lock_guard<std::recursive_mutex> guard(traceMutex);
    if (traceFile == nullptr)
    {
        if (!resolveFolder())
            return;
        const platform::LocalTime opened = platform::toLocalTime(platform::wallClockMicros());
        traceFile = openCurrent();
        if (traceFile == nullptr)
            return;
        const long length = std::ftell(traceFile);
        traceFileBytes = length > 0 ? static_cast<std::uint32_t>(length) : 0;
        // Closing lines are added after the limit was passed, so a file closed for its size is
        // recognised here, even by a later run of the program.
        if (traceFileBytes > GfTraceMaxFileSize)
        {
            rotate();
            traceFile = openCurrent();
            if (traceFile == nullptr)
                return;
        }
        writeHeader(opened);
    }
    traceFileBytes += writeText(line);
    traceFileBytes += writeText("\n");
    // The line that crosses the limit is still written whole. A file of exactly GfTraceMaxFileSize
    // bytes stays open.
    if (traceFileBytes > GfTraceMaxFileSize)
        closeWithClosingLines();
}

void GfTraceClose()
{
    std::lock_guard<std::recursive_mutex> guard(traceMutex);
    closeWithClosingLines();
}

void GfTraceSetFileDirectory(const char* directory)
{
    std::lock_guard<std::recursive_mutex> guard(traceMutex);
    // The open file belongs to the old folder, so it is ended before the folder changes. The new
    // paths are worked out at the next use.
    closeWithClosingLines();
    folderOverridden = directory != nullptr;
    folder = directory != nullptr ? directory : "";
    folderResolved = false;
}

const char* GfTraceCurrentFilePath()
{
    std::lock_guard<std::recursive_mutex> guard(traceMutex);
    resolveFolder();
    // The pointer refers to the shared string and is good only until the paths are worked out anew
    // after GfTraceSetFileDirectory.
    return currentPath.c_str();
}

const char* GfTracePreviousFilePath()
{
    std::lock_guard<std::recursive_mutex> guard(traceMutex);
    resolveFolder();
    return previousPath.c_str();
}

bool GfTraceClassCovers(const GfTraceClass* trace, std::uint16_t primitive)
{
    if (trace->ranges == nullptr)
        return false;
    // Both ends of a range belong to it, so first equal to last covers a single primitive. A class
    // without ranges is never asked to format.
    for (std::uint32_t i = 0; i < trace->rangeCount; ++i)
        if (trace->ranges[i].first <= primitive && primitive <= trace->ranges[i].last)
            return true;
    return false;
}
