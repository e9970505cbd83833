#pragma once
// What the running process holds of the system: open file descriptors,
// threads and resident memory. The soak reads it between updates to see
// that nothing piles up. Each backend that the soak runs on supplies it.
#include <cstdint>

namespace platform
{
struct ProcessStats
{
    int openFiles = -1;          // file descriptors; -1 when unknown
    int threads = -1;            // -1 when unknown
    std::int64_t residentKb = -1; // resident set size; -1 when unknown
};

ProcessStats currentProcessStats();
} // namespace platform
