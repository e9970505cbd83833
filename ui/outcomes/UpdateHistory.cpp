#include "ui/outcomes/UpdateHistory.h"

#include "platform/UserDirs.h"

#include <atomic>
#include <cstring>

namespace history
{
namespace
{
struct Field
{
    const char* name;
    juce::String Record::*text;
};

const Field fields[] {
    { "start", &Record::start },     { "end", &Record::end },         { "program", &Record::program },
    { "from", &Record::from },       { "product", &Record::product }, { "device", &Record::device },
    { "connection", &Record::connection }, { "before", &Record::before }, { "carried", &Record::carried },
    { "read_back", &Record::readBack }, { "outcome", &Record::outcome }, { "reason", &Record::reason },
};

/** Drops every record but the newest capacity ones, keeping the lines as
    they are. */
std::string newestLines (const std::string& content, int keep)
{
    std::size_t from = content.size();
    int lines = 0;
    // The content ends with a line break: count breaks from the end.
    for (std::size_t i = content.size(); i-- > 0;)
        if (content[i] == '\n' && i + 1 < content.size() && ++lines == keep)
        {
            from = i + 1;
            break;
        }
    return lines < keep ? content : content.substr (from);
}

std::atomic<bool> warnedAboutWriting { false };

int countLines (const std::string& content)
{
    int lines = 0;
    for (const char c : content)
        lines += c == '\n' ? 1 : 0;
    return lines;
}
} // namespace

bool Record::operator== (const Record& other) const
{
    for (const auto& f : fields)
        if (this->*(f.text) != other.*(f.text))
            return false;
    return durationMs == other.durationMs;
}

juce::String toLine (const Record& record)
{
    auto* object = new juce::DynamicObject();
    juce::var holder (object);
    object->setProperty ("schema", 1);
    for (const auto& f : fields)
    {
        const auto& text = record.*(f.text);
        object->setProperty (f.name, text.isEmpty() ? juce::var() : juce::var (text));
    }
    object->setProperty ("duration_ms", record.durationMs);
    return juce::JSON::toString (holder, true);
}

/** Whether a number outside the line's strings has more digits than any
    record's does. JUCE's JSON reader adds up a number's digits in a 64-bit
    integer, and its exponent's digits in an int, without a limit, so such a
    line is damaged before it reaches the reader. No record has an exponent;
    one of up to four digits is still read (as a double, or infinity). */
static bool hasOverlongNumber (const char* data, int length)
{
    constexpr int mostDigits = 18;
    constexpr int mostExponentDigits = 4;
    bool inString = false;
    bool exponentNext = false; // after "1e", "1.e", "1e-": the exponent's digits come next
    int digits = 0;
    int limit = mostDigits;
    char previous = 0;
    for (int i = 0; i < length; ++i)
    {
        const char c = data[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            previous = 0;
            continue;
        }
        if (c >= '0' && c <= '9')
        {
            if (digits++ == 0)
                limit = exponentNext ? mostExponentDigits : mostDigits;
            if (digits > limit)
                return true;
        }
        else
        {
            const bool afterNumber = (previous >= '0' && previous <= '9') || previous == '.';
            exponentNext = ((c == 'e' || c == 'E') && afterNumber)
                           || ((c == '+' || c == '-') && exponentNext && (previous == 'e' || previous == 'E'));
            digits = 0;
            inString = c == '"';
        }
        previous = c;
    }
    return false;
}

/** JUCE's JSON writer puts a character beyond U+FFFF as two escaped
    UTF-16 halves, but its reader takes each escape as a character of its
    own: the halves are joined here again, and a half without its partner
    becomes U+FFFD, so that a text reads back as it was written. */
static juce::String withSurrogatesJoined (const juce::String& text)
{
    const auto isHigh = [] (juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdbff; };
    const auto isLow = [] (juce::juce_wchar c) { return c >= 0xdc00 && c <= 0xdfff; };
    juce::String joined;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        if (isHigh (c) && isLow (*p))
            c = 0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00);
        else if (isHigh (c) || isLow (c))
            c = 0xfffd;
        joined += juce::String::charToString (c);
    }
    return joined;
}

Contents parse (const std::string& content)
{
    Contents contents;
    std::size_t from = 0;
    while (from < content.size())
    {
        std::size_t end = content.find_first_of ("\r\n", from);
        if (end == std::string::npos)
            end = content.size();
        const char* data = content.data() + from;
        const auto length = (int) (end - from);
        from = end + 1;

        // Bytes that are no text make the line damaged, not the file.
        // JUCE's check of the UTF-8 ends at a zero byte, so one is looked for first.
        if (std::memchr (data, 0, (std::size_t) length) != nullptr
            || ! juce::CharPointer_UTF8::isValidString (data, length) || hasOverlongNumber (data, length))
        {
            ++contents.damagedLines;
            continue;
        }
        const auto line = juce::String::fromUTF8 (data, length);
        if (line.trim().isEmpty())
            continue;
        juce::var parsed;
        const bool read = juce::JSON::parse (line, parsed).wasOk();
        auto* object = read ? parsed.getDynamicObject() : nullptr;
        if (object == nullptr || ! object->hasProperty ("outcome") || ! object->hasProperty ("product"))
        {
            ++contents.damagedLines;
            continue;
        }
        Record record;
        for (const auto& f : fields)
        {
            const auto value = object->getProperty (f.name);
            if (value.isString())
                record.*(f.text) = withSurrogatesJoined (value.toString());
        }
        const auto duration = object->getProperty ("duration_ms");
        if (duration.isInt() || duration.isInt64())
            record.durationMs = (juce::int64) duration;
        else if (duration.isDouble() && (double) duration >= 0.0 && (double) duration < 1.0e15)
            record.durationMs = (juce::int64) (double) duration;
        contents.records.push_back (record);
    }
    return contents;
}

Store::Store() : Store (platform::programStateDirectory()) {}

Store::Store (std::string folderToUse) : folder (std::move (folderToUse)) {}

bool Store::append (const Record& record)
{
    if (folder.empty())
        return false;
    const auto line = (toLine (record) + "\n").toStdString();
    if (! platform::appendToPrivateFile (folder, fileName, line))
        return false;

    std::string content;
    if (platform::readPrivateFile (folder, fileName, readLimit, content) && countLines (content) > capacity)
        platform::replacePrivateFile (folder, fileName, newestLines (content, capacity));
    return true;
}

Contents Store::load() const
{
    std::string content;
    if (folder.empty() || ! juce::File (juce::String (folder)).getChildFile (fileName).existsAsFile()
        || ! platform::readPrivateFile (folder, fileName, readLimit, content))
        return {};
    // A read that began inside a line leaves that part as a damaged line.
    return parse (content);
}

void Recorder::forgetWarning() { warnedAboutWriting = false; }

juce::String isoTime (juce::int64 millisSince1970) { return juce::Time (millisSince1970).toISO8601 (true); }

Recorder::Recorder (const juce::String& from, const juce::String& product, const juce::String& connection)
    : startedMs (juce::Time::currentTimeMillis())
{
    record.start = isoTime (startedMs);
    record.program = VARNOK_APP_VERSION;
    record.from = from;
    record.product = product;
    record.connection = connection;
}

bool Recorder::finish (const juce::String& outcome, const juce::String& reason, Store& store,
                       const std::function<void (const juce::String&)>& warn)
{
    const auto now = juce::Time::currentTimeMillis();
    record.end = isoTime (now);
    record.durationMs = juce::jmax<juce::int64> (0, now - startedMs);
    record.outcome = outcome;
    record.reason = reason;
    if (store.append (record))
        return true;

    if (warn != nullptr && ! warnedAboutWriting.exchange (true))
        warn ("The update history could not be written"
              + juce::String (store.getFolder().empty() ? ": no private state folder could be had." : "."));
    return false;
}
} // namespace history
