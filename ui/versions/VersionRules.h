#pragma once
// How the wizard judges a firmware version against the carried one. The
// pages and the command line both ask here, so that what the window offers
// and what the command line does cannot drift apart.
//
// Wired versions are ordered as numbers (wiredversions::orderOf), in which
// the missing version is greater than every real one. Wireless versions are
// only ever compared for equality: a module with a newer version than the
// carried one is offered the carried one too.
#include "usb/VersionTriple.h"

#include <juce_core/juce_core.h>

/** What the wizard would make of a product, in the words the command line
    prints. */
enum class Verdict
{
    upToDate,
    updateAvailable,
    newerThanCarried,
    reinstallRequired
};

namespace versionrules
{
/** "up to date", "update available", "newer than carried", "reinstall required". */
juce::String text (Verdict verdict);

//==============================================================================
// Wired products

/** Whether the connect page's arrow leads to the version page rather than
    straight to the up-to-date page. Only equality counts here: which of
    two different versions is newer is the version page's matter. */
bool wiredLeadsToVersionPage (const VersionTriple& device, const VersionTriple& carried, bool forceInstall);

/** Whether the install is offered: asked for whatever the versions say (the
    Alt key, or a product found in its bootloader), or the device runs an
    older version than the carried one. */
bool wiredOffersInstall (const VersionTriple& device, const VersionTriple& carried, bool forceInstall);

/** The version page's title; empty when the page has none. */
juce::String wiredVersionPageTitle (const VersionTriple& device, const VersionTriple& carried, bool forceInstall,
                                    bool reinstallRequired);

/** What the wizard reaches for a product chosen without Alt: a product in
    its bootloader must be reinstalled; otherwise the connect page's
    equality test and the version page's order decide. */
Verdict wiredVerdict (const VersionTriple& device, const VersionTriple& carried, bool inBootloader);

//==============================================================================
// Wireless units

/** Whether the module runs exactly the carried version: only then is
    nothing offered. */
bool wirelessUpToDate (int moduleVersion, int latestVersion);

/** What the wireless pages reach: up to date on equality, else the update
    is offered, newer module or not. */
Verdict wirelessVerdict (int moduleVersion, int latestVersion);

/** Whether a verdict means an install, when nobody forces one. */
bool needsInstall (Verdict verdict);
} // namespace versionrules
