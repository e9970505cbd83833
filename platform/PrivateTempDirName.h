#pragma once
// Internal to platform/: the names of private temporary folders,
// "<prefix>-<pid>-<six letters or digits>", as every backend makes and
// recognises them.
#include <cstdint>
#include <string>

namespace platform
{
/** A prefix that can lead such a name: not empty, no folder separator. */
bool isPrivateTempPrefix(const char* prefix);

/** The process id in a name of this prefix's form, or 0 when the name has
    any other form. */
std::uint32_t privateTempDirectoryOwner(const char* name, const std::string& prefix);
} // namespace platform
