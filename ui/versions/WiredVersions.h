#pragma once
// The firmware versions that the wired pages show and compare: the device's
// and the carried image's, as the wired device manager's updater holds them.
#include "usb/DeviceManager.h"
#include "usb/VersionTriple.h"

#include <juce_core/juce_core.h>

namespace wiredversions
{
/** A version as a number for ordering: major * 65536 + minor * 256 + patch.
    The missing version (0xFF, 0xFF, 0xFF) is greater than every real one. */
constexpr juce::uint32 orderOf (const VersionTriple& v)
{
    return (juce::uint32) v.major * 65536u + (juce::uint32) v.minor * 256u + (juce::uint32) v.patch;
}

/** The version the updater carries, or the missing version when there is no
    updater or it carries no image. */
VersionTriple carried (const DeviceManager& manager);

/** The device's version as the updater last read it, or the missing version
    when there is no updater. */
VersionTriple ofDevice (const DeviceManager& manager);

/** "%X.%X.%X", as the catalogue writes versions. */
juce::String text (const VersionTriple& v);
} // namespace wiredversions
