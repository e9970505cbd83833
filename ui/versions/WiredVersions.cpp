/*
 * Reads the versions from the manager's current updater at each call, so results must be copied
 * before startWatching replaces that updater.
 */
#include "ui/versions/WiredVersions.h"

#include "ui/catalogue/ProductCatalogue.h"

namespace wiredversions
{
VersionTriple carried (const DeviceManager& manager)
{
    // Without an image no version was decoded, so the missing one is returned.
    if (manager.updater != nullptr && manager.updater->image != nullptr)
        return manager.updater->imageVersion;

    return VersionTriple::none();
}

VersionTriple ofDevice (const DeviceManager& manager)
{
    if (manager.updater != nullptr)
        return manager.updater->firmwareVersion;

    return VersionTriple::none();
}

juce::String text (const VersionTriple& v)
{
    return formatVersionTriple (v.major, v.minor, v.patch);
}
} // namespace wiredversions
