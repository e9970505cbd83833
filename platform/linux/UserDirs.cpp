#include "platform/UserDirs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
    // Parents come first: "/a/b" gives "/a", then the whole "/a/b" once no slash is left. The
    // search starts at 1 so that the leading slash does not yield an empty name.
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1))
    {
        const std::string part = path.substr(0, slash);
        // A folder that already exists keeps its mode; 0700 applies to new ones.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

bool isPrivateFolder(const struct stat& info)
{
    // Others may read but not write: mode 0755 passes, 0775 fails on the group bit.
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/** The folder opened as itself (not through a link) and found private, or
    -1. The caller closes it. */
int openPrivateFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !isPrivateFolder(info))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

/** A plain file name: no folder part, not "." or "..". */
bool isPlainName(const char* name)
{
    return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0
           && std::strcmp(name, "..") != 0;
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
    return isPrivateFolder(info);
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
    // "/srv/state//" becomes "/srv/state"; a lone "/" is kept.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string folder = base + "/" + name;
    return ensurePrivateDirectory(folder) ? folder : std::string();
}

std::string programStateDirectory() { return privateStateDirectory("varnok-firmware-updater"); }

std::FILE* openPrivateFile(const std::string& folder, const char* name)
{
    if (!isPlainName(name))
        return nullptr;
    const int dir = openPrivateFolder(folder);
    if (dir < 0)
        return nullptr;
    const int fd = ::openat(dir, name, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(dir);
    if (fd < 0)
        return nullptr;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return nullptr;
    }
    // The mode has to agree with O_RDWR and O_APPEND above. On success the stream owns fd, and
    // fclose releases both.
    std::FILE* file = ::fdopen(fd, "a+");
    if (file == nullptr)
        ::close(fd);
    return file;
}

bool appendToPrivateFile(const std::string& folder, const char* name, const std::string& bytes)
{
    std::FILE* file = openPrivateFile(folder, name);
    if (file == nullptr)
        return false;
    // Unbuffered, the whole block goes to the system in one write, which
    // the file's append mode places at its end as one piece, whoever else
    // appends at the same time.
    std::setvbuf(file, nullptr, _IONBF, 0);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

bool renamePrivateFile(const std::string& folder, const char* from, const char* to)
{
    if (!isPlainName(from) || !isPlainName(to))
        return false;
    const int dir = openPrivateFolder(folder);
    if (dir < 0)
        return false;
    // An existing file named by to is replaced in one step.
    const bool renamed = ::renameat(dir, from, dir, to) == 0;
    ::close(dir);
    return renamed;
}

bool removePrivateFile(const std::string& folder, const char* name)
{
    if (!isPlainName(name))
        return false;
    const int dir = openPrivateFolder(folder);
    if (dir < 0)
        return false;
    // A file that is already gone counts as removed. errno is read before close, which could
    // overwrite it.
    const bool removed = ::unlinkat(dir, name, 0) == 0 || errno == ENOENT;
    ::close(dir);
    return removed;
}
} // namespace platform
