/*
 * Runs a private D-Bus daemon in a temporary folder and makes it the system bus of this process,
 * with python-dbusmock services on it as the test asks. The constructor creates the folder, starts
 * the daemon, connects to it and only then changes the environment; if a step fails it leaves the
 * reason in problem and returns without a connection. startTemplate() launches a service as a
 * child process and waits on that shared connection until its bus name is taken. The inhibitor and
 * battery calls use the same connection and need the matching service to be running. The
 * destructor closes the connection, ends the children and removes the folder.
 */
#include "support/linux/SystemBusMock.h"

#include "support/TestSystem.h"

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace testsupport
{
namespace
{
constexpr const char* kAddressVariable = "DBUS_SYSTEM_BUS_ADDRESS";
// Starting Python and its D-Bus modules takes a second or more on a loaded
// machine; only a broken set-up waits this long.
constexpr auto kStartLimit = std::chrono::seconds(30);
// Debian's interpreter, which has the dbusmock module: another python3 may
// come first on the path.
constexpr const char* kPython = "/usr/bin/python3";

// waitpid() with WNOHANG gives 0 while the child runs and its pid once it has ended. That answer
// also reaps the child, so it comes only once for each process.
bool exited(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}
} // namespace

SystemBusMock::SystemBusMock()
{
    std::string temp = "/tmp";
    getEnvironment("TMPDIR", temp);
    std::string pattern = temp + "/varnok-bus-XXXXXX";
    // mkdtemp() replaces the six X's inside pattern itself, so afterwards pattern is the real
    // name. folder is set only on success, which keeps the destructor from removing anything that
    // was not made here.
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        problem = "no temporary folder for the bus: " + std::string(std::strerror(errno));
        return;
    }
    folder = pattern;
    busAddress = "unix:path=" + folder + "/system_bus_socket";

    // The session bus's rules let every peer own names and call everything,
    // which is what a bus of mock services needs.
    daemon = spawn({ "dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + busAddress });
    if (daemon < 0)
    {
        problem = "dbus-daemon could not be started";
        return;
    }

    // The daemon opens its socket some time after it was spawned, so early attempts to connect
    // fail and are repeated every 10 ms. Because of --nofork the spawned process is the daemon
    // itself, so exited() ends the wait early when it dies.
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (connection == nullptr && std::chrono::steady_clock::now() < end && !exited(daemon))
    {
        sd_bus* candidate = nullptr;
        // Being a bus client makes sd_bus_start() send the Hello call, without which the daemon
        // would not accept method calls from this connection.
        if (sd_bus_new(&candidate) >= 0 && sd_bus_set_address(candidate, busAddress.c_str()) >= 0
            && sd_bus_set_bus_client(candidate, 1) >= 0 && sd_bus_start(candidate) >= 0)
        {
            connection = candidate;
            break;
        }
        // A connection that failed to start is dropped and the next round makes a new one. Null is
        // accepted here, so a failed sd_bus_new() needs no path of its own.
        sd_bus_unref(candidate);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (connection == nullptr)
    {
        problem = "dbus-daemon did not come up at " + busAddress;
        return;
    }
    // The old value has to be read before the next line overwrites it. Up to here a failed start
    // has left the variable untouched.
    hadAddress = getEnvironment(kAddressVariable, savedAddress);
    setEnvironment(kAddressVariable, busAddress.c_str());
}

SystemBusMock::~SystemBusMock()
{
    if (connection != nullptr)
        sd_bus_flush_close_unref(connection);
    // The services go first, while the bus they are connected to is still up.
    for (auto& s : services)
        end(s.pid);
    // The check matters: spawn() gives -1 on failure, and kill() with -1 would signal every
    // process this user may signal.
    if (daemon > 0)
        end(daemon);
    if (!busAddress.empty())
        setEnvironment(kAddressVariable, hadAddress ? savedAddress.c_str() : nullptr);
    // rmdir() removes only an empty folder, so the socket has to go first.
    if (!folder.empty())
    {
        ::unlink((folder + "/system_bus_socket").c_str());
        ::rmdir(folder.c_str());
    }
}

// Starts a program with this bus in its environment and gives its pid, or -1. The caller has to
// reap the child, through exited() or end(). busAddress must be set before the first call.
pid_t SystemBusMock::spawn(const std::vector<std::string>& arguments)
{
    // The pointers refer to the strings in arguments, which outlive the spawn. The cast is only
    // for the signature; posix_spawnp() does not write to them.
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The children see this bus as the system's, and nothing preloaded into
    // the test (the device emulation) reaches them.
    std::vector<std::string> environment;
    // The lengths 11 and 24 include the equals sign, so a longer name with the same beginning is
    // kept. The old bus address is left out because two entries of one name would make it unclear
    // which one the child reads.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "DBUS_SYSTEM_BUS_ADDRESS=", 24) != 0)
            environment.emplace_back(*e);
    environment.push_back(std::string(kAddressVariable) + "=" + busAddress);
    // Pointers are taken only once environment is complete: adding another string could move the
    // ones before it.
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Their chatter stays out of the test's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The result is an error number, not -1 with errno, so success is 0. A bare name such as
    // dbus-daemon is searched for on the path; one with a slash, such as kPython, is used as it
    // is.
    const int result = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

// Asks the daemon every 10 ms whether the name has an owner. It gives up after kStartLimit, or at
// once when the process that should take the name has ended.
bool SystemBusMock::waitForName(const std::string& name, pid_t owner)
{
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < end)
    {
        if (exited(owner))
            return false;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        // An int and not a bool, since sd-bus writes a full int for type b.
        int has = 0;
        if (sd_bus_call_method(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", &error, &reply, "s", name.c_str())
                >= 0
            && sd_bus_message_read(reply, "b", &has) > 0 && has)
        {
            sd_bus_message_unref(reply);
            return true;
        }
        // After a failed call reply is still null, which sd_bus_message_unref() accepts.
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool SystemBusMock::startTemplate(const std::string& templateName, const std::string& busName,
                                  const std::string& parametersJson)
{
    if (connection == nullptr)
        return false;
    // With --system dbusmock connects to the address in DBUS_SYSTEM_BUS_ADDRESS, which spawn() has
    // set to this bus.
    std::vector<std::string> arguments{ kPython, "-m", "dbusmock", "--system", "--template", templateName };
    if (!parametersJson.empty())
    {
        arguments.push_back("--parameters");
        arguments.push_back(parametersJson);
    }
    const pid_t pid = spawn(arguments);
    if (pid < 0)
    {
        problem = "python3 -m dbusmock could not be started";
        return false;
    }
    // Recorded before the wait, so a service that never takes its name is still ended by the
    // destructor.
    services.push_back({ templateName, pid });
    if (!waitForName(busName, pid))
    {
        problem = "dbusmock's " + templateName + " template did not take " + busName;
        return false;
    }
    return true;
}

// Ends the first service started from this template; an unknown name does nothing. Erasing
// invalidates the iterator, so the loop is left at once, and a template started twice needs two
// calls.
void SystemBusMock::stopTemplate(const std::string& templateName)
{
    for (auto it = services.begin(); it != services.end(); ++it)
        if (it->templateName == templateName)
        {
            end(it->pid);
            services.erase(it);
            return;
        }
}

void SystemBusMock::end(pid_t pid)
{
    ::kill(pid, SIGTERM);
    int status = 0;
    // The process gets ten seconds to act on SIGTERM. After that SIGKILL, which it cannot ignore,
    // makes the blocking wait end.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > limit)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool SystemBusMock::listInhibitors(std::vector<Inhibitor>& out)
{
    out.clear();
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    bool ok = sd_bus_call_method(connection, "org.freedesktop.login1", "/org/freedesktop/login1",
                                 "org.freedesktop.login1.Manager", "ListInhibitors", &error, &reply, "")
                  >= 0
              && sd_bus_message_enter_container(reply, 'a', "(ssssuu)") > 0;
    // Each read gives a positive value for an entry, 0 at the end of the array and a negative one
    // on error. An empty list therefore succeeds; after an error the entries read so far stay in
    // out and the result is false.
    while (ok)
    {
        // These will point into reply and are valid only until it is released.
        const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
        std::uint32_t uid = 0, pid = 0;
        const int r = sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid);
        if (r <= 0)
        {
            ok = r == 0;
            break;
        }
        out.push_back({ what, who, why, mode });
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return ok;
}

// Needs the UPower service. The energy is half the percentage to agree with a full charge of 50:
// 80 percent gives 40. The casts to 64 bits are required, because a variadic call passes a plain
// int too narrow for type x.
bool SystemBusMock::setBattery(double percent, bool present)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Type 2 is a battery, state 2 discharging; energies and times as a
    // 50 Wh battery would give them, which nothing here reads.
    const int r = sd_bus_call_method(connection, "org.freedesktop.UPower", "/org/freedesktop/UPower",
                                     "org.freedesktop.DBus.Mock", "SetupDisplayDevice", &error, nullptr,
                                     "uuddddxxbsu", 2u, 2u, percent, percent / 2.0, 50.0, 10.0,
                                     static_cast<std::int64_t>(600), static_cast<std::int64_t>(0),
                                     present ? 1 : 0, "battery", 1u);
    sd_bus_error_free(&error);
    return r >= 0;
}

bool SystemBusMock::setOnBattery(bool onBattery)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // The v in the signature is a variant, which takes two arguments: its type b and then the
    // value.
    const int r = sd_bus_call_method(connection, "org.freedesktop.UPower", "/org/freedesktop/UPower",
                                     "org.freedesktop.DBus.Properties", "Set", &error, nullptr, "ssv",
                                     "org.freedesktop.UPower", "OnBattery", "b", onBattery ? 1 : 0);
    sd_bus_error_free(&error);
    return r >= 0;
}
} // namespace testsupport
