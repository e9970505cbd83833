/*
 * Opens a connection to the system bus with a limit on each method call, and turns failures into
 * short texts for the callers.
 */
#include "platform/linux/SystemBus.h"

#include <cstring>

namespace platform
{
SystemBus openSystemBus(std::string& failure)
{
    sd_bus* bus = nullptr;
    const int result = sd_bus_open_system(&bus);
    if (result < 0)
    {
        // sd-bus returns errors as negative errno values, so -2 becomes the text for 2.
        failure = std::string("no system bus (") + std::strerror(-result) + ")";
        return nullptr;
    }
    sd_bus_set_method_call_timeout(bus, kSystemBusCallLimitUs);
    return SystemBus(bus);
}

std::string systemBusFailure(const sd_bus_error& error, int result)
{
    if (sd_bus_error_is_set(&error))
    {
        std::string text = error.name != nullptr ? error.name : "";
        if (error.message != nullptr && *error.message != '\0')
            text += std::string(text.empty() ? "" : ": ") + error.message;
        return text;
    }
    return std::strerror(result < 0 ? -result : result);
}
} // namespace platform
