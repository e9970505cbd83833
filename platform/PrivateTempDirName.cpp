/*
 * Checks folder prefixes and reads the process id back out of a folder name in one pass; 0 means
 * no match.
 */
#include "platform/PrivateTempDirName.h"

#include <cctype>
#include <cstring>

namespace platform
{
bool isPrivateTempPrefix(const char* prefix)
{
    return prefix != nullptr && *prefix != '\0' && std::strchr(prefix, '/') == nullptr
           && std::strchr(prefix, '\\') == nullptr;
}

std::uint32_t privateTempDirectoryOwner(const char* name, const std::string& prefix)
{
    // A match proves the name is as long as the prefix, so the index reads at worst its
    // terminator.
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0 || name[prefix.size()] != '-')
        return 0;
    const char* c = name + prefix.size() + 1;
    std::uint64_t pid = 0;
    const char* digits = c;
    for (; *c >= '0' && *c <= '9'; ++c)
    {
        pid = pid * 10 + static_cast<std::uint64_t>(*c - '0');
        // Checked after each digit, so no run of digits can overflow the 64-bit value.
        if (pid > 0x7FFFFFFF)
            return 0;
    }
    if (c == digits || *c != '-' || pid == 0)
        return 0;
    const char* random = c + 1;
    for (c = random; *c != '\0'; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)))
            return 0;
    // With prefix "app", "app-123-a1B2c3" gives 123, while a five-character tail gives 0.
    return c - random == 6 ? static_cast<std::uint32_t>(pid) : 0;
}
} // namespace platform
