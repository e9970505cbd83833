/*
 * Finds and prepares a per-user state folder, and wraps the renaming and deleting of files. The
 * base folder comes from the environment or, failing that, from the password database; the missing
 * parts of the path are then made, and the last folder is checked for type, owner and write bits.
 * A failure on the way to the folder comes out as an empty string.
 */
#include "platform/UserDirs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
bool isAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string homeDirectory()
{
    const char* home = std::getenv("HOME");
    if (isAbsolute(home))
        return home;
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && isAbsolute(entry->pw_dir))
        return entry->pw_dir;
    return {};
}

/** Creates every missing folder of an absolute path with mode 0700. */
bool makeFolders(const std::string& path)
{
    // The search starts at 1 because the leading slash would give an empty first part. "/a/b"
    // makes "/a", then "/a/b", where npos takes the whole string and ends the loop.
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1))
    {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}
} // namespace

bool ensurePrivateDirectory(const std::string& path)
{
    if (!isAbsolute(path.c_str()) || !makeFolders(path))
        return false;
    struct stat info{};
    // lstat: a symbolic link planted in place of the folder is refused.
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    // Mode 0755 passes, while 0775 fails on its group write bit.
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string privateStateDirectory(const char* name)
{
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); isAbsolute(state))
        base = state;
    else if (const std::string home = homeDirectory(); !home.empty())
        base = home + "/.local/state";
    else
        return {};
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string folder = base + "/" + name;
    return ensurePrivateDirectory(folder) ? folder : std::string();
}

bool renameFile(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool removeFile(const char* path) { return std::remove(path) == 0 || errno == ENOENT; }
} // namespace platform
