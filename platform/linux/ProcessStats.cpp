/*
 * Fills the process figures from /proc: open descriptors by counting directory entries, threads
 * and resident memory by scanning the status text; a source that cannot be opened leaves its
 * fields as ProcessStats sets them.
 */
#include "platform/ProcessStats.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>

namespace platform
{
ProcessStats currentProcessStats()
{
    ProcessStats stats;
    if (DIR* fds = ::opendir("/proc/self/fd"))
    {
        int count = 0;
        while (const dirent* entry = ::readdir(fds))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir(fds);
        stats.openFiles = count - 1;  // the listing's own descriptor
    }
    if (FILE* status = std::fopen("/proc/self/status", "re"))
    {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr)
        {
            long value = 0;
            // The space in each format matches the tab or blanks after the colon.
            if (std::sscanf(line, "Threads: %ld", &value) == 1)
                stats.threads = static_cast<int>(value);
            else if (std::sscanf(line, "VmRSS: %ld kB", &value) == 1)
                stats.residentKb = value;
        }
        std::fclose(status);
    }
    return stats;
}
} // namespace platform
