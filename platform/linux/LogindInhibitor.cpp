// The sleep inhibitor on Linux: a logind inhibitor lock in "block" mode for
// sleep, shutdown and idle. logind hands the lock over as a descriptor and
// keeps it while any copy of that descriptor is open, so closing ours (or the
// program dying) releases it.
#include "platform/SleepInhibitor.h"
#include "platform/linux/SystemBus.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform
{
namespace
{
class LogindInhibition final : public SleepInhibition
{
public:
    explicit LogindInhibition(int descriptor) : fd(descriptor) {}
    ~LogindInhibition() override { ::close(fd); }

private:
    const int fd;
};

class LogindInhibitorBackend final : public SleepInhibitorBackend
{
public:
    std::unique_ptr<SleepInhibition> inhibit(const std::string& who, const std::string& why,
                                             std::string& failure) override
    {
        auto bus = openSystemBus(failure);
        if (bus == nullptr)
            return nullptr;

        ScopedBusError error;
        sd_bus_message* replyMessage = nullptr;
        const int result = sd_bus_call_method(bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                              "org.freedesktop.login1.Manager", "Inhibit", &error.error,
                                              &replyMessage, "ssss", "sleep:shutdown:idle", who.c_str(),
                                              why.c_str(), "block");
        BusMessage reply(replyMessage);
        if (result < 0)
        {
            failure = "logind refused (" + systemBusFailure(error.error, result) + ")";
            return nullptr;
        }

        int descriptor = -1;
        const int read = sd_bus_message_read(reply.get(), "h", &descriptor);
        if (read <= 0 || descriptor < 0)
        {
            failure = "logind gave no lock";
            return nullptr;
        }
        // The reply owns its descriptor and closes it with the message.
        const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
        if (own < 0)
        {
            failure = std::string("the lock could not be kept (") + std::strerror(errno) + ")";
            return nullptr;
        }
        return std::make_unique<LogindInhibition>(own);
    }
};
} // namespace

SleepInhibitorBackend& systemSleepInhibitorBackend()
{
    static LogindInhibitorBackend backend;
    return backend;
}
} // namespace platform
