/*
 * Finds where the directory part of a search pattern ends and matches names against wildcards,
 * keeping nothing between calls.
 */
#include "platform/FileSearch.h"

#include <cstring>

namespace platform
{
std::size_t fileSearchPrefixLength(const char* pattern)
{
    if (pattern == nullptr)
        return 0;
    const char* slash = std::strrchr(pattern, '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - pattern) + 1;
}

bool wildcardMatch(const char* pattern, const char* name)
{
    // Greedy matching with one back-track point: linear in practice and
    // without recursion, whatever the pattern holds.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0')
    {
        if (*pattern == '*')
        {
            star = pattern++;
            resume = name;
        }
        else if (*pattern == '?' || *pattern == *name)
        {
            ++pattern;
            ++name;
        }
        else if (star != nullptr)
        {
            // Lets the last star take one more byte and tries again: "*ab" fails on "aab" at the
            // second byte, then matches from there.
            pattern = star + 1;
            name = ++resume;
        }
        else
        {
            return false;
        }
    }
    // Stars left over when the name has ended match the empty run.
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}
} // namespace platform
