#pragma once
// What tests need of the operating system beyond the program's own platform
// layer: their environment, the temporary directory the program sees, and
// process ids. One implementation per system (tests/support/linux,
// tests/support/windows), chosen by the build.
#include <string>

namespace testsupport
{
/** Sets (or, with a null value, removes) a variable of this process's
    environment, as the program's system calls see it. */
void setEnvironment(const char* name, const char* value);

/** A variable of the environment, or nothing when it is not set. */
bool getEnvironment(const char* name, std::string& value);

/** While it lives, the system's temporary directory is the given folder
    (which must exist), for the program and its platform layer. */
class ScopedTempDirectory
{
public:
    explicit ScopedTempDirectory(const std::string& folder);
    ~ScopedTempDirectory();
    ScopedTempDirectory(const ScopedTempDirectory&) = delete;
    ScopedTempDirectory& operator=(const ScopedTempDirectory&) = delete;

private:
    std::string name;
    bool hadValue = false;
    std::string savedValue;
};

/** A temporary directory in which no folder can be made. */
std::string unusableTempDirectory();

/** Whether the path names a folder itself (not a link to one) that is this
    user's and closed to others: mode 0700 on Linux, an owner-only access
    list on Windows. */
bool isPrivateFolder(const std::string& path);

/** Makes a folder that isPrivateFolder() accepts. */
bool makePrivateFolder(const std::string& path);

/** Whether this system keeps a folder's access rights as they were set, so
    that privacy can be checked at all. Wine (8.0 as Debian builds it) keeps
    no access lists: it turns them into mode bits and back, adding the
    system account and losing entries for anyone else. */
bool systemKeepsAccessLists();

/** The reason given where a test needs access rights kept. */
inline constexpr const char* kNoAccessLists =
    "this system keeps no access lists (Wine): who else may enter a folder cannot be checked here";

/** The variable that names the folder below which the program keeps its
    state (history, trace): XDG_STATE_HOME on Linux, LOCALAPPDATA on
    Windows. A test that sets it moves that state aside. */
#if defined(_WIN32)
inline constexpr const char* kStateFolderVariable = "LOCALAPPDATA";
#else
inline constexpr const char* kStateFolderVariable = "XDG_STATE_HOME";
#endif

/** Keeps the program under test away from what the machine shares: the
    products' lock and the state folder (kStateFolderVariable) move to
    places of this test process's own (programs it starts inherit them, so
    a test and its child meet there, and parallel test processes never do),
    and on Linux the system bus is one that does not exist, unless a test
    starts its own (SystemBusMock). They stay as they are when already set
    by a parent test, as in a child of a test. The test main calls it
    before the tests and endMachineIsolation() after them. */
void isolateFromMachine();
void endMachineIsolation();

/** This process's id. */
unsigned currentProcessId();

/** The id of a process of this user that ran and has ended. */
unsigned endedProcessId();
} // namespace testsupport
