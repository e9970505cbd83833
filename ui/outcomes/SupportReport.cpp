#include "ui/outcomes/SupportReport.h"

#include "platform/SystemVersion.h"
#include "platform/UserDirs.h"
#include "rtx/gf/GfTrace.h"

namespace support
{
namespace
{
/** The text cut to at most limit bytes of UTF-8, keeping its start or its
    end, on a character boundary, saying so when it was cut. */
juce::String bounded (const juce::String& text, int limit, bool keepEnd)
{
    if ((int) text.getNumBytesAsUTF8() <= limit)
        return text;
    // Characters take at most four bytes: a quarter of the limit always fits.
    int keep = juce::jmin (text.length(), limit);
    juce::String part;
    for (;;)
    {
        part = keepEnd ? text.getLastCharacters (keep) : text.substring (0, keep);
        if ((int) part.getNumBytesAsUTF8() <= limit - 40 || keep == 0)
            break;
        keep = keep * 3 / 4;
    }
    return keepEnd ? "[... earlier lines left out]\n" + part : part + "\n[... the rest left out]\n";
}

juce::String section (const juce::String& title, const juce::String& body)
{
    return "== " + title + " ==\n" + (body.trim().isEmpty() ? juce::String ("(none)\n") : body.trimEnd() + "\n") + "\n";
}

juce::String buildText()
{
    juce::String text;
#if defined(NDEBUG)
    text << "release";
#else
    text << "debug";
#endif
#if defined(__clang__)
    text << ", clang " << __clang_major__ << "." << __clang_minor__;
#elif defined(__GNUC__)
    text << ", GCC " << __GNUC__ << "." << __GNUC_MINOR__;
#endif
    text << ", " << juce::SystemStats::getJUCEVersion() << ", " << (juce::SystemStats::isOperatingSystem64Bit() ? 64 : 32)
         << "-bit system";
    return text;
}

juce::String historyText (const history::Store& store)
{
    const auto contents = store.load();
    juce::String text;
    int shown = 0;
    for (auto r = contents.records.rbegin(); r != contents.records.rend() && shown < historyRecords; ++r, ++shown)
        text << bounded (history::toLine (*r), 2048, false) << "\n";
    if (contents.damagedLines > 0)
        text << "(" << contents.damagedLines << " damaged line" << (contents.damagedLines == 1 ? "" : "s")
             << " skipped)\n";
    return text;
}

/** The bytes as text: a read that began inside a character skips its
    rest, and bytes that are no UTF-8 become "?". */
juce::String textOf (std::string bytes)
{
    std::size_t start = 0;
    while (start < bytes.size() && (static_cast<unsigned char> (bytes[start]) & 0xC0) == 0x80)
        ++start;
    bytes.erase (0, start);
    if (! juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
        for (auto& c : bytes)
            if (static_cast<unsigned char> (c) >= 0x80)
                c = '?';
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

juce::String traceText (const juce::File& traceFile)
{
    if (traceFile == juce::File() || ! traceFile.existsAsFile())
        return "(no trace file)\n";
    std::string content;
    const auto folder = traceFile.getParentDirectory().getFullPathName().toStdString();
    const auto name = traceFile.getFileName().toStdString();
    if (! platform::readPrivateFile (folder, name.c_str(), (std::size_t) traceLimit, content))
        return "(the trace file could not be read)\n";
    // The trace is HTML for a browser: its lines, without the markup.
    const bool cut = traceFile.getSize() > (juce::int64) content.size();
    auto text = textOf (std::move (content));
    // A read that began inside a line leaves out that line's start as well.
    if (cut)
        text = "[... earlier lines left out]\n" + text.fromFirstOccurrenceOf ("\n", false, false);
    for (const char* tag : { "<pre>", "</pre>", "<html>", "</html>", "<head>", "</head>", "<h2>", "</h2>", "</body>" })
        text = text.replace (tag, "");
    return text.replace ("\r\n", "\n");
}
} // namespace

juce::String withoutPrivateNames (const juce::String& text)
{
    struct Name
    {
        juce::String value;
        const char* shownAs;
    };
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    // On Windows a path is also written with forward slashes (the program's
    // own paths) and, in the history's JSON lines, with its backslashes doubled.
    std::vector<Name> names {
        { home, "~" },
        { home.replaceCharacter ('\\', '/'), "~" },
        { home.replace ("\\", "\\\\"), "~" },
        { juce::SystemStats::getFullUserName(), "<user>" },
        { juce::SystemStats::getLogonName(), "<user>" },
        { juce::SystemStats::getComputerName(), "<computer>" },
    };
    // The longest first: a home folder holds the log-on name.
    std::sort (names.begin(), names.end(), [] (const Name& a, const Name& b) { return a.value.length() > b.value.length(); });
    auto result = text;
    for (const auto& n : names)
        // Names too short to be told from ordinary words are left alone.
        if (n.value.trim().length() >= 3 && n.value != "/")
            result = result.replace (n.value, n.shownAs, true);
    return result;
}

juce::File currentTraceFile()
{
    const char* path = GfTraceCurrentFilePath();
    return path != nullptr && path[0] != '\0' && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::String buildReport (const ReportParts& parts, const history::Store& store, const juce::File& traceFile)
{
    juce::String text;
    text << "Varnok Firmware Updater: report for support\n"
         << "Written: " << history::isoTime (juce::Time::currentTimeMillis()) << " from the " << parts.from << "\n"
         << "Program: " << VARNOK_APP_VERSION << " (" << buildText() << ")\n"
         << "System: " << juce::SystemStats::getOperatingSystemName();
    if (const auto version = platform::operatingSystemVersion(); ! version.empty())
        text << " (" << textOf (version) << ")";
    text << "\n\n";
    text << section ("Attached products", bounded (parts.attached, partLimit, false));
    text << section ("Carried firmware", bounded (parts.carried, partLimit, false));
    text << section ("Last updates, newest first", historyText (store));
    text << section ("End of the last trace", bounded (traceText (traceFile), traceLimit, true));
    return bounded (withoutPrivateNames (text), reportLimit, false);
}

juce::String defaultReportName (juce::Time when) { return "varnok-report-" + when.formatted ("%Y-%m-%d") + ".txt"; }

bool writeReport (const juce::File& file, const juce::String& text, juce::String& why)
{
    juce::FileOutputStream out (file);
    if (out.failedToOpen())
    {
        why = out.getStatus().getErrorMessage();
        return false;
    }
    out.setPosition (0);
    out.truncate();
    const bool written = out.writeText (text, false, false, "\n");
    out.flush();
    if (! written || out.getStatus().failed())
    {
        why = out.getStatus().failed() ? out.getStatus().getErrorMessage() : juce::String ("the file could not be written");
        return false;
    }
    return true;
}
} // namespace support
