#pragma once
// A system bus of the test's own: a private dbus-daemon, and the services a
// test needs on it played by python-dbusmock's templates (Debian's
// python3-dbusmock). While a SystemBusMock lives, DBUS_SYSTEM_BUS_ADDRESS
// points at it, for this process and the programs it starts; the daemon and
// the services end with it.
#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport
{
class SystemBusMock
{
public:
    /** Starts the daemon; ready() tells whether it came up. */
    SystemBusMock();
    ~SystemBusMock();
    SystemBusMock(const SystemBusMock&) = delete;
    SystemBusMock& operator=(const SystemBusMock&) = delete;

    bool ready() const { return connection != nullptr; }
    /** What went wrong, when something did. */
    const std::string& failure() const { return problem; }
    const std::string& address() const { return busAddress; }

    /** Starts a dbusmock template ("logind", "upower") on the bus and waits
        until its name (busName) is owned; parameters as JSON, or empty. */
    bool startTemplate(const std::string& templateName, const std::string& busName,
                       const std::string& parametersJson = {});

    /** Ends the service of that template (as a service that stops or crashes). */
    void stopTemplate(const std::string& templateName);

    /** The test's own connection to the bus. */
    sd_bus* bus() const { return connection; }

    //==============================================================================
    // logind
    struct Inhibitor
    {
        std::string what, who, why, mode;
    };
    /** The inhibitor locks logind holds now; false if it could not be asked. */
    bool listInhibitors(std::vector<Inhibitor>& out);

    // UPower
    /** Makes the display device a battery at this charge. */
    bool setBattery(double percent, bool present = true);
    bool setOnBattery(bool onBattery);

private:
    struct Service
    {
        std::string templateName;
        pid_t pid = -1;
    };

    pid_t spawn(const std::vector<std::string>& arguments);
    bool waitForName(const std::string& name, pid_t owner);
    void end(pid_t pid);

    std::string folder;
    std::string busAddress;
    pid_t daemon = -1;
    std::vector<Service> services;
    sd_bus* connection = nullptr;
    std::string problem;
    bool hadAddress = false;
    std::string savedAddress;
};
} // namespace testsupport
