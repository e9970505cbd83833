#pragma once
// Wildcard file search for the firmware-update engine's search patterns.
//
// A pattern is a directory path followed by a name pattern in which "*"
// matches any run of characters (also none) and "?" exactly one; the
// directory part is taken literally; '/' separates folders on every system.
// Matching is byte for byte (UTF-8) and case-sensitive on every system, also
// where the file system ignores case: the program searches for names it
// wrote itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace platform
{
/** Receives the name (not the path) of one directory entry that matched. */
typedef void (*FileSearchVisit)(void* context, const char* name);

/** Length of the directory prefix of a pattern, trailing separator included
    (0 when the pattern names no directory). The full path of a match is this
    prefix followed by the name the search reports. */
std::size_t fileSearchPrefixLength(const char* pattern);

/** Reports every entry of the pattern's directory whose name matches the
    name pattern, in ascending byte order of the names so that repeated
    searches find files in the same order. "." and ".." are never reported.
    Entries are not tested for being files. Returns the number of matches;
    a directory that cannot be read gives 0. */
std::size_t findFiles(const char* pattern, FileSearchVisit visit, void* context);

/** True when name matches the wildcard pattern ("*" and "?"). */
bool wildcardMatch(const char* pattern, const char* name);

/** Modification time of a file in seconds since 1970; false when it cannot be read. */
bool fileModificationTime(const char* path, std::int64_t& secondsSince1970);

/** Opens a file that a search found for reading in binary; the path is UTF-8
    on every system. nullptr when it cannot be opened. */
std::FILE* openFileForReading(const char* path);
} // namespace platform
