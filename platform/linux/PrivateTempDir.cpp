/*
 * Makes temporary folders whose names carry the id of the process that made them, and removes them
 * again, either by path or by a sweep for those whose process has ended. Both ways end in
 * removeFolderAt(), which works from open directory descriptors and refuses a folder that is not a
 * real one of this user, closed to others. Creating and sweeping look in the same place only while
 * TMPDIR stays the same.
 */
#include "platform/PrivateTempDir.h"

#include "platform/PrivateTempDirName.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform
{
namespace
{
bool isDirectory(const char* path)
{
    struct stat info{};
    return path != nullptr && path[0] == '/' && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

/** A folder we may empty and remove: a real folder (not a link), ours, closed to others. */
bool isOurPrivateFolder(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

/** Empties and removes the folder `name` inside the open directory parentFd. */
bool removeFolderAt(int parentFd, const char* name)
{
    const int folderFd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder already gone counts as removed; a link in its place fails to open and is left
    // alone.
    if (folderFd < 0)
        return errno == ENOENT;
    struct stat info{};
    // Checked on the open descriptor: what is emptied is what was checked.
    if (::fstat(folderFd, &info) != 0 || !isOurPrivateFolder(info))
    {
        ::close(folderFd);
        return false;
    }
    // From here the listing owns folderFd and closedir() closes it, so it is used only up to that
    // call and not closed again.
    DIR* listing = ::fdopendir(folderFd);
    if (listing == nullptr)
    {
        ::close(folderFd);
        return false;
    }
    // Names are collected first, because whether readdir() still shows every entry once the folder
    // changes under it is not defined.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    for (const std::string& entryName : names)
        ::unlinkat(folderFd, entryName.c_str(), 0);  // folders inside refuse, and stay
    ::closedir(listing);
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// Signal 0 sends nothing and only tests the id. EPERM means the process lives under another user,
// so only ESRCH counts as gone.
bool processIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }
} // namespace

std::string systemTempDirectory()
{
    std::string directory = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); isDirectory(tmp))
        directory = tmp;
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    return directory;
}

std::string createPrivateTempDirectory(const char* prefix)
{
    if (!isPrivateTempPrefix(prefix))
        return {};
    std::string path = systemTempDirectory();
    if (path != "/")
        path += '/';
    path += prefix;
    path += '-' + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    // mkdtemp makes the folder with mode 0700 under a name nobody could have
    // prepared, or fails: there is no moment at which another user owns it.
    if (::mkdtemp(name.data()) == nullptr)
        return {};
    return std::string(name.data());
}

bool removePrivateTempDirectory(const std::string& path)
{
    // For /tmp/app-12-abc the slash is at 4: the parent is /tmp, the name app-12-abc. A path
    // ending in a slash has no name and is refused.
    const std::size_t slash = path.find_last_of('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos || slash + 1 >= path.size())
        return false;
    const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return errno == ENOENT;
    const bool gone = removeFolderAt(parentFd, path.c_str() + slash + 1);
    ::close(parentFd);
    return gone;
}

int removeStalePrivateTempDirectories(const char* prefix)
{
    if (!isPrivateTempPrefix(prefix))
        return 0;
    const std::string wanted(prefix);
    const std::string directory = systemTempDirectory();
    const int directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0)
        return 0;
    // closedir() closes the descriptor it was given, so the listing gets a copy; directoryFd is
    // still needed for fstatat() and the removals.
    DIR* listing = ::fdopendir(::dup(directoryFd));
    if (listing == nullptr)
    {
        ::close(directoryFd);
        return 0;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing))
    {
        const auto owner = static_cast<pid_t>(privateTempDirectoryOwner(entry->d_name, wanted));
        if (owner == 0 || owner == ::getpid())
            continue;
        struct stat info{};
        if (::fstatat(directoryFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !isOurPrivateFolder(info))
            continue;
        // If the id now belongs to another process, the folder stays for a later sweep.
        if (processIsGone(owner))
            stale.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    int removed = 0;
    for (const std::string& name : stale)
        if (removeFolderAt(directoryFd, name.c_str()))
            ++removed;
    ::close(directoryFd);
    return removed;
}
} // namespace platform
