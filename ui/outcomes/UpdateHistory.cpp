#include "ui/outcomes/UpdateHistory.h"

#include "platform/UserDirs.h"

#include <algorithm>
#include <atomic>
#include <cctype>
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

namespace
{
/** Whether a line is JSON of the plain kind the history is written in,
    checked before JUCE's reader sees it: that reader takes much that is no
    JSON (a sign before a text, quotes of either kind), adds a number's
    digits up in a 64-bit integer and its exponent's in an int without a
    limit, descends into nested values without one, and decodes UTF-8 in
    longer forms than the shortest. So: standard JSON (with JUCE's own
    escape "\\a"), texts of UTF-8 in its shortest forms without UTF-16
    halves, no bare control character, at most 18 digits before a number's
    point and 4 in its exponent, values nested at most eight deep. */
class PlainJson
{
public:
    PlainJson (const char* text, int length) : at (text), end (text + length) {}

    bool isWholeLine()
    {
        return value (0) && (skipSpace(), at == end);
    }

private:
    static constexpr int mostDepth = 8;
    static constexpr int mostDigits = 18;
    static constexpr int mostExponentDigits = 4;

    bool more() const { return at < end; }
    bool next (char c) { return more() && *at == c ? (++at, true) : false; }
    void skipSpace()
    {
        while (more() && (*at == ' ' || *at == '\t'))
            ++at;
    }
    int digits()
    {
        int n = 0;
        while (more() && *at >= '0' && *at <= '9')
            ++at, ++n;
        return n;
    }
    bool word (const char* w)
    {
        for (; *w != '\0'; ++w)
            if (! next (*w))
                return false;
        return true;
    }

    bool value (int depth)
    {
        skipSpace();
        if (! more())
            return false;
        switch (*at)
        {
            case '{': return depth < mostDepth && object (depth + 1);
            case '[': return depth < mostDepth && array (depth + 1);
            case '"': return text();
            case 't': return word ("true");
            case 'f': return word ("false");
            case 'n': return word ("null");
            default: return number();
        }
    }

    bool object (int depth)
    {
        ++at;
        skipSpace();
        if (next ('}'))
            return true;
        do
        {
            skipSpace();
            if (! (more() && *at == '"' && text()))
                return false;
            skipSpace();
            if (! next (':') || ! value (depth))
                return false;
            skipSpace();
        } while (next (','));
        return next ('}');
    }

    bool array (int depth)
    {
        ++at;
        skipSpace();
        if (next (']'))
            return true;
        do
        {
            if (! value (depth))
                return false;
            skipSpace();
        } while (next (','));
        return next (']');
    }

    bool text()
    {
        ++at;
        while (more())
        {
            const auto c = (unsigned char) *at++;
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c >= 0x80)
            {
                if (! restOfCharacter (c))
                    return false;
                continue;
            }
            if (c != '\\')
                continue;
            if (! more())
                return false;
            const char e = *at++;
            if (e == 'u')
            {
                for (int i = 0; i < 4; ++i, ++at)
                    if (! more() || ! std::isxdigit ((unsigned char) *at))
                        return false;
            }
            else if (std::strchr ("\"\\/bfnrta", e) == nullptr || e == '\0')
                return false;
        }
        return false;
    }

    /** The rest of a character of UTF-8 whose first byte was lead, in its
        one shortest form: JUCE's reader decodes a longer one (0xc0 0xa2 is
        a quote to it) and does not look at what it takes for a character. */
    bool restOfCharacter (unsigned char lead)
    {
        int count = 0;
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            count = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            count = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf; // no UTF-16 halves
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            count = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf; // nothing beyond U+10FFFF
        }
        else
            return false;
        for (int i = 0; i < count; ++i, ++at)
        {
            if (! more())
                return false;
            const auto b = (unsigned char) *at;
            if (b < (i == 0 ? low : 0x80) || b > (i == 0 ? high : 0xbf))
                return false;
        }
        return true;
    }

    bool number()
    {
        next ('-');
        const auto first = at;
        const int whole = digits();
        if (whole == 0 || whole > mostDigits || (whole > 1 && *first == '0'))
            return false;
        if (next ('.') && digits() == 0)
            return false;
        if (next ('e') || next ('E'))
        {
            if (! next ('+'))
                next ('-');
            const int exponent = digits();
            if (exponent == 0 || exponent > mostExponentDigits)
                return false;
        }
        return true;
    }

    const char* at;
    const char* const end;
};

/** JUCE's JSON writer puts a character beyond U+FFFF as two escaped
    UTF-16 halves, but its reader takes each escape as a character of its
    own: the halves are joined here again, and a half without its partner
    becomes U+FFFD, so that a text reads back as it was written. */
juce::String withSurrogatesJoined (const juce::String& text)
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

} // namespace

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

        if (std::all_of (data, data + length, [] (char c) { return c == ' ' || c == '\t'; }))
            continue;
        // A line that is no plain JSON, or whose bytes are no text, is
        // damaged, not the file.
        if (! PlainJson (data, length).isWholeLine())
        {
            ++contents.damagedLines;
            continue;
        }
        const auto line = juce::String::fromUTF8 (data, length);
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
