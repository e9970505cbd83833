#pragma once
// Internal to platform/linux: a connection of its own to the system bus
// (sd-bus from libsystemd), for the sleep inhibitor and the power source.
// The address comes from DBUS_SYSTEM_BUS_ADDRESS when it is set, else the
// system's socket.
#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <string>

namespace platform
{
struct SystemBusCloser
{
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using SystemBus = std::unique_ptr<sd_bus, SystemBusCloser>;

/** How long one call may take: the services answer in milliseconds, and the
    callers run on the message thread. */
constexpr std::uint64_t kSystemBusCallLimitUs = 3'000'000;

/** Connects; null with failure set when there is no system bus. */
SystemBus openSystemBus(std::string& failure);

/** A failed call's reason in a few words. */
std::string systemBusFailure(const sd_bus_error& error, int result);

/** Frees an sd_bus_error when it leaves scope. */
struct ScopedBusError
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~ScopedBusError() { sd_bus_error_free(&error); }
};

struct BusMessageUnref
{
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusMessage = std::unique_ptr<sd_bus_message, BusMessageUnref>;
} // namespace platform
