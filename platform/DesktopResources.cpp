#include "platform/DesktopResources.h"

namespace
{
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s)
{
    while (! s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (! s.empty() && (isBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

/** Digits with at most one decimal point among or after them; nothing else. */
std::optional<double> plainDecimal(std::string_view s)
{
    // More digits than any resolution has are not a resolution.
    if (s.empty() || s.size() > 16)
        return std::nullopt;

    double whole = 0.0, fraction = 0.0, scale = 1.0;
    bool point = false, digits = false;
    for (const char c : s)
    {
        if (c == '.' && ! point)
        {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        digits = true;
        if (point)
        {
            scale /= 10.0;
            fraction += (c - '0') * scale;
        }
        else
        {
            whole = whole * 10.0 + (c - '0');
        }
    }
    if (! digits)
        return std::nullopt;
    return whole + fraction;
}
} // namespace

namespace platform
{
std::optional<double> xftDpiOf(std::string_view resources)
{
    constexpr std::string_view name = "Xft.dpi";
    std::optional<double> found;

    while (! resources.empty())
    {
        const auto end = resources.find('\n');
        auto line = trimmed(resources.substr(0, end));
        resources.remove_prefix(end == std::string_view::npos ? resources.size() : end + 1);

        if (line.substr(0, name.size()) != name)
            continue;
        line = trimmed(line.substr(name.size()));
        if (line.empty() || line.front() != ':')
            continue;
        // A later line overrides an earlier one, also with a value that is
        // not a number: then the resource says nothing usable.
        found = plainDecimal(trimmed(line.substr(1)));
    }
    return found;
}
} // namespace platform
