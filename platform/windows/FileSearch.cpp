#include "platform/FileSearch.h"

#include "platform/windows/Win32.h"

#include <algorithm>
#include <string>
#include <vector>

namespace platform
{
std::size_t findFiles(const char* pattern, FileSearchVisit visit, void* context)
{
    if (pattern == nullptr)
        return 0;
    const std::size_t prefix = fileSearchPrefixLength(pattern);
    const std::string directory = prefix == 0 ? std::string("./") : std::string(pattern, prefix);
    const char* namePattern = pattern + prefix;

    // The whole listing, matched here rather than by the system: its own
    // matching ignores case and also tries the short 8.3 names, so that
    // "*.fwu" would find "a.fwux" through its short name A~1.FWU.
    WIN32_FIND_DATAW entry{};
    HANDLE search = ::FindFirstFileExW(widen(directory + "*").c_str(), FindExInfoBasic, &entry,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    std::vector<std::string> names;
    do
    {
        const std::string name = narrow(entry.cFileName);
        if (name.empty() || name == "." || name == "..")
            continue;
        if (wildcardMatch(namePattern, name.c_str()))
            names.push_back(name);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);

    std::sort(names.begin(), names.end());
    if (visit != nullptr)
        for (const auto& name : names)
            visit(context, name.c_str());
    return names.size();
}

std::FILE* openFileForReading(const char* path)
{
    // The C library's own fopen takes the ANSI code page, which cannot name
    // every folder (a user name with letters outside it).
    const std::wstring systemPath = path != nullptr ? widen(path) : std::wstring();
    return systemPath.empty() ? nullptr : ::_wfopen(systemPath.c_str(), L"rb");
}

bool fileModificationTime(const char* path, std::int64_t& secondsSince1970)
{
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (path == nullptr || !::GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &info))
        return false;
    const std::int64_t ticks =
        (static_cast<std::int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    secondsSince1970 = (ticks - 116444736000000000LL) / 10000000LL;
    return true;
}
} // namespace platform
