// The products' lock on Linux: an open-file-description lock on a file that
// every user may open for writing (mode 0666; nothing is ever written to it).
// Such a lock belongs to the open file, not to the process, so it goes with
// the last descriptor of it, when the program closes it or dies; and whether
// it is held can be asked without taking it, so a program that only looks
// never stands in the way of one that starts an update. The file is never
// removed: removing a lock file lets two programs lock two different files.
#include "platform/ProductLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform
{
namespace
{
constexpr const char* kLockName = "varnok-firmware-updater.lock";

std::string lockPath()
{
    if (const char* moved = std::getenv(kProductLockVariable); moved != nullptr && *moved != '\0')
        return moved;
    // A tmpfs every user may create in (mode 1777); /tmp where there is none.
    struct stat folder{};
    if (::stat("/run/lock", &folder) == 0 && S_ISDIR(folder.st_mode))
        return std::string("/run/lock/") + kLockName;
    return std::string("/tmp/") + kLockName;
}

/** Opens the lock file, making it when it is missing; -1 with failure set.
    An existing file is opened without O_CREAT: in a sticky folder the
    system refuses O_CREAT on another user's file. Neither a link nor
    anything but a plain file is followed or kept (a FIFO would block). */
int openLockFile(const std::string& path, bool forTaking, std::string& failure)
{
    // A write lock needs a descriptor open for writing; a look does not.
    const int flags = (forTaking ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT && forTaking)
    {
        fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0)
            ::fchmod(fd, 0666);  // the umask may have taken the others' rights
        else if (errno == EEXIST)
            fd = ::open(path.c_str(), flags);
    }
    if (fd < 0)
    {
        failure = path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        failure = path + " is not a plain file";
        ::close(fd);
        return -1;
    }
    return fd;
}

struct flock wholeFile(short type)
{
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however long the file grows
    lock.l_pid = 0;  // must be 0 for these locks
    return lock;
}

class FileProductLockBackend;

class FileLockHold final : public ProductLockHold
{
public:
    explicit FileLockHold(FileProductLockBackend& owner) : backend(owner) {}
    ~FileLockHold() override;

private:
    FileProductLockBackend& backend;
};

class FileProductLockBackend final : public ProductLockBackend
{
public:
    std::unique_ptr<ProductLockHold> take(Outcome& outcome, std::string& failure) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (holds > 0)
        {
            ++holds;
            outcome = Outcome::taken;
            return std::make_unique<FileLockHold>(*this);
        }

        const int fd = openLockFile(lockPath(), true, failure);
        if (fd < 0)
        {
            outcome = Outcome::unavailable;
            return nullptr;
        }
        struct flock whole = wholeFile(F_WRLCK);
        if (::fcntl(fd, F_OFD_SETLK, &whole) != 0)
        {
            const int error = errno;
            ::close(fd);
            if (error == EAGAIN || error == EACCES)
            {
                outcome = Outcome::heldElsewhere;
            }
            else
            {
                outcome = Outcome::unavailable;
                failure = std::string("the lock could not be taken (") + std::strerror(error) + ")";
            }
            return nullptr;
        }
        heldFd = fd;
        holds = 1;
        outcome = Outcome::taken;
        return std::make_unique<FileLockHold>(*this);
    }

    bool heldElsewhere() override
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (holds > 0)
            return false;
        std::string failure;
        const int fd = openLockFile(lockPath(), false, failure);
        if (fd < 0)
            return false;  // no file: nobody has ever locked it
        // Asks whether a lock could be placed; places none.
        struct flock probe = wholeFile(F_WRLCK);
        const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        ::close(fd);
        return held;
    }

    void release()
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (holds > 0 && --holds == 0)
        {
            ::close(heldFd);  // the lock goes with the last descriptor of its open file
            heldFd = -1;
        }
    }

private:
    std::mutex mutex;
    int holds = 0;
    int heldFd = -1;
};

FileLockHold::~FileLockHold() { backend.release(); }
} // namespace

ProductLockBackend& systemProductLockBackend()
{
    static FileProductLockBackend backend;
    return backend;
}
} // namespace platform
