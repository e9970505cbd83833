/*
 * Gives tests their environment variables, temporary directory, folder checks and process ids
 * through POSIX calls. The scoped temporary directory and the isolation both work by changing this
 * process's environment, which programs it starts inherit. isolateFromMachine() notes in two
 * file-level strings the paths it chose itself, and endMachineIsolation() removes just those.
 * Variables already set on entry leave the strings empty, so a child does not delete its parent's
 * lock or state.
 */
#include "support/TestSystem.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport
{
namespace
{
constexpr const char* kTempVariable = "TMPDIR";
} // namespace

void setEnvironment(const char* name, const char* value)
{
    if (value == nullptr)
        ::unsetenv(name);
    else
        ::setenv(name, value, 1);
}

bool getEnvironment(const char* name, std::string& value)
{
    const char* v = std::getenv(name);
    if (v == nullptr)
        return false;
    value = v;
    return true;
}

ScopedTempDirectory::ScopedTempDirectory(const std::string& folder) : name(kTempVariable)
{
    hadValue = getEnvironment(kTempVariable, savedValue);
    setEnvironment(kTempVariable, folder.c_str());
}

ScopedTempDirectory::~ScopedTempDirectory() { setEnvironment(name.c_str(), hadValue ? savedValue.c_str() : nullptr); }

// Not even root can make folders there.
std::string unusableTempDirectory() { return "/proc"; }

bool isPrivateFolder(const std::string& path)
{
    // lstat does not follow a link, so a link to a private folder is refused. The mask ignores the
    // sticky and set-id bits: 01700 passes, 0750 does not.
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
           && (info.st_mode & 0777) == 0700;
}

bool makePrivateFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

bool systemKeepsAccessLists() { return true; }  // mode bits are always kept

namespace
{
std::string ownLockFile;
std::string ownStateFolder;
} // namespace

void isolateFromMachine()
{
    std::string value;
    if (!getEnvironment("VARNOK_PRODUCT_LOCK", value))
    {
        std::string temp = "/tmp";
        // Leaves temp at "/tmp" when TMPDIR is not set, since getEnvironment() writes to its
        // argument only on success.
        getEnvironment("TMPDIR", temp);
        ownLockFile = temp + "/varnok-test-lock-" + std::to_string(::getpid());
        setEnvironment("VARNOK_PRODUCT_LOCK", ownLockFile.c_str());
    }
    // The update history and the trace of the programs under test stay out
    // of the user's own state folder.
    if (!getEnvironment("XDG_STATE_HOME", value))
    {
        std::string temp = "/tmp";
        getEnvironment("TMPDIR", temp);
        ownStateFolder = temp + "/varnok-test-state-" + std::to_string(::getpid());
        ::mkdir(ownStateFolder.c_str(), 0700);
        setEnvironment("XDG_STATE_HOME", ownStateFolder.c_str());
    }
    if (!getEnvironment("DBUS_SYSTEM_BUS_ADDRESS", value))
        setEnvironment("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/varnok-tests-start-their-own-bus");
}

void endMachineIsolation()
{
    if (!ownLockFile.empty())
        ::unlink(ownLockFile.c_str());
    if (!ownStateFolder.empty())
        juce::File(ownStateFolder).deleteRecursively();
}

unsigned currentProcessId() { return static_cast<unsigned>(::getpid()); }

unsigned endedProcessId()
{
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the buffered output copied from the parent, which exit()
    // would run and flush a second time.
    if (child == 0)
        ::_exit(0);
    // Waiting also reaps the child; until then its id would still belong to a zombie.
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<unsigned>(child);
}
} // namespace testsupport
