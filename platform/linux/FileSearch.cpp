/*
 * Lists the files that match a wildcard pattern, opens files for binary reading and reads
 * modification times. The search splits the pattern into folder and name part, collects the
 * matching names, then sorts them and hands them to the visitor.
 */
#include "platform/FileSearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace platform
{
std::size_t findFiles(const char* pattern, FileSearchVisit visit, void* context)
{
    if (pattern == nullptr)
        return 0;
    const std::size_t prefix = fileSearchPrefixLength(pattern);
    std::string directory(pattern, prefix);
    // opendir() fails on an empty name, so a pattern without a folder part searches the current
    // directory.
    if (directory.empty())
        directory = ".";
    const char* namePattern = pattern + prefix;

    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr)
        return 0;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (wildcardMatch(namePattern, entry->d_name))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);

    // readdir() promises no order, so sorting makes the visits repeatable. The visitor gets bare
    // names without the folder, after the directory is closed.
    std::sort(names.begin(), names.end());
    if (visit != nullptr)
        for (const auto& name : names)
            visit(context, name.c_str());
    return names.size();
}

std::FILE* openFileForReading(const char* path)
{
    return path != nullptr ? std::fopen(path, "rb") : nullptr;
}

bool fileModificationTime(const char* path, std::int64_t& secondsSince1970)
{
    struct stat info;
    if (path == nullptr || ::stat(path, &info) != 0)
        return false;
    secondsSince1970 = static_cast<std::int64_t>(info.st_mtime);
    return true;
}
} // namespace platform
