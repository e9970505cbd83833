/*
 * Tries a shared open on each interface that fits, and uses the error code to tell a refusal for
 * lack of rights from other failures.
 */
#include "cli/AccessCheck.h"

#include <cerrno>

std::string deniedInterface (const std::function<bool (const platform::HidInterfaceInfo&)>& fits)
{
    auto& backend = platform::hidBackend();

    for (const auto& info : backend.enumerate())
    {
        if (! fits (info))
            continue;

        int error = 0;
        // The open is only a probe, so a handle is closed at once; other errors pass over the
        // interface.
        if (auto handle = backend.open (info.path, platform::HidShare::shared, &error))
            handle->close();
        else if (error == EACCES || error == EPERM)
            return info.path;
    }
    return {};
}

std::string accessAdvice (const std::string& path)
{
    return "no access right to " + path + ": install the udev rules (70-varnok-firmware-updater.rules, "
           "see packaging/README.md), then unplug the product and plug it in again";
}
