/*
 * Stateless rules that turn two versions and a few flags into a page choice, a title or a verdict.
 * The wired verdict chains the same two tests that stand behind the pages, with forcing switched
 * off, while wireless versions pass through a single equality test.
 */
#include "ui/versions/VersionRules.h"

#include "ui/versions/WiredVersions.h"

namespace versionrules
{
juce::String text (Verdict verdict)
{
    switch (verdict)
    {
        case Verdict::upToDate:          return "up to date";
        case Verdict::updateAvailable:   return "update available";
        case Verdict::newerThanCarried:  return "newer than carried";
        case Verdict::reinstallRequired: return "reinstall required";
    }
    return {};
}

bool wiredLeadsToVersionPage (const VersionTriple& device, const VersionTriple& carried, bool forceInstall)
{
    // A missing device version leads there even if the carried one is missing too, where the
    // inequality alone would be false.
    return device.isNone() || forceInstall || device != carried;
}

bool wiredOffersInstall (const VersionTriple& device, const VersionTriple& carried, bool forceInstall)
{
    // Device 1.2.0 orders as 66048 and carried 1.3.0 as 66304, so the install is offered.
    return forceInstall || wiredversions::orderOf (device) < wiredversions::orderOf (carried);
}

juce::String wiredVersionPageTitle (const VersionTriple& device, const VersionTriple& carried, bool forceInstall,
                                    bool reinstallRequired)
{
    // Must be tested first: an older device would otherwise get the ordinary update title after a
    // failed update.
    if (forceInstall && reinstallRequired)
        return "A firmware update failed - reinstall is required.";

    if (wiredversions::orderOf (device) < wiredversions::orderOf (carried))
        return "Your firmware needs updating";

    if (forceInstall)
        return "Are you sure you want to install this version of firmware?";

    return {};
}

Verdict wiredVerdict (const VersionTriple& device, const VersionTriple& carried, bool inBootloader)
{
    if (inBootloader)
        return Verdict::reinstallRequired;

    if (! wiredLeadsToVersionPage (device, carried, false))
        return Verdict::upToDate;

    // The versions differ here or the device told none; a missing version orders highest and so
    // counts as newer.
    return wiredOffersInstall (device, carried, false) ? Verdict::updateAvailable : Verdict::newerThanCarried;
}

bool wirelessUpToDate (int moduleVersion, int latestVersion)
{
    return moduleVersion == latestVersion;
}

Verdict wirelessVerdict (int moduleVersion, int latestVersion)
{
    return wirelessUpToDate (moduleVersion, latestVersion) ? Verdict::upToDate : Verdict::updateAvailable;
}

bool needsInstall (Verdict verdict)
{
    return verdict == Verdict::updateAvailable || verdict == Verdict::reinstallRequired;
}
} // namespace versionrules
