/*
 * Pins down how a device's firmware version and the carried one lead to a verdict, a page and a
 * title. The wired rules compare version triples by order, and the bootloader, force and reinstall
 * flags can change the result; the wireless rule compares plain words for equality. The wired
 * tests share the constants below and run one table each, so a changed rule shows up as the cases
 * it breaks.
 */
#include "ui/versions/VersionRules.h"

#include <gtest/gtest.h>

namespace
{
const VersionTriple carried { 1, 1, 0 };
const VersionTriple older { 1, 0, 9 };
const VersionTriple newer { 1, 2, 0 };
const VersionTriple none = VersionTriple::none();

TEST (VersionRules, WiredVerdictIsWhereTheWizardEndsForAProductChosenWithoutAlt)
{
    const struct
    {
        VersionTriple device;
        bool inBootloader;
        Verdict verdict;
    } cases[] {
        { older, false, Verdict::updateAvailable },
        { carried, false, Verdict::upToDate },            // the connect page goes straight to "up to date"
        { newer, false, Verdict::newerThanCarried },      // the version page offers nothing
        { none, false, Verdict::newerThanCarried },       // the missing version counts above every real one
        { older, true, Verdict::reinstallRequired },      // a bootloader is reinstalled whatever it tells
        { carried, true, Verdict::reinstallRequired },
        { none, true, Verdict::reinstallRequired },
    };
    for (const auto& c : cases)
    {
        const auto verdict = versionrules::wiredVerdict (c.device, carried, c.inBootloader);
        // The casts make the parts print as numbers; a byte-sized integer would go to the stream
        // as a character.
        EXPECT_EQ (verdict, c.verdict) << versionrules::text (verdict) << " for " << (int) c.device.major << "."
                                       << (int) c.device.minor << "." << (int) c.device.patch
                                       << (c.inBootloader ? " in the bootloader" : "");
    }
}

// Without force, any difference leads to the version page, but only an older device is offered the
// install. Newer 1.2.0 therefore reaches the page and finds nothing to install, while force turns
// both answers to true even for equal versions.
TEST (VersionRules, ConnectPageTestsOnlyEqualityAndVersionPageTheOrder)
{
    const struct
    {
        VersionTriple device;
        bool force;
        bool leadsToVersionPage;
        bool offersInstall;
    } cases[] {
        { carried, false, false, false },
        { carried, true, true, true },
        { older, false, true, true },
        { newer, false, true, false },
        { newer, true, true, true },
        { none, false, true, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (versionrules::wiredLeadsToVersionPage (c.device, carried, c.force), c.leadsToVersionPage);
        EXPECT_EQ (versionrules::wiredOffersInstall (c.device, carried, c.force), c.offersInstall);
    }
}

// Reinstall counts only together with force, where it wins over the order of the versions. Without
// force the title depends on the order alone, and a device above the carried version gets an empty
// title.
TEST (VersionRules, VersionPageTitleFollowsTheFlagsAndTheOrder)
{
    const struct
    {
        bool force, reinstall;
        VersionTriple device;
        const char* title;
    } cases[] {
        { true, true, newer, "A firmware update failed - reinstall is required." },
        { true, false, older, "Your firmware needs updating" },
        { true, false, carried, "Are you sure you want to install this version of firmware?" },
        { false, false, older, "Your firmware needs updating" },
        { false, true, older, "Your firmware needs updating" },
        { false, false, newer, "" },
        { false, false, none, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (versionrules::wiredVersionPageTitle (c.device, carried, c.force, c.reinstall), juce::String (c.title));
}

TEST (VersionRules, WirelessVersionsAreOnlyComparedForEquality)
{
    EXPECT_EQ (versionrules::wirelessVerdict (0x116, 0x116), Verdict::upToDate);
    EXPECT_EQ (versionrules::wirelessVerdict (0x115, 0x116), Verdict::updateAvailable);
    // The wireless pages offer the carried firmware to a newer module too.
    EXPECT_EQ (versionrules::wirelessVerdict (0x120, 0x116), Verdict::updateAvailable);
    // Only two verdicts call for an install; a device that is newer than the carried firmware is
    // left alone like an equal one.
    EXPECT_FALSE (versionrules::needsInstall (Verdict::upToDate));
    EXPECT_FALSE (versionrules::needsInstall (Verdict::newerThanCarried));
    EXPECT_TRUE (versionrules::needsInstall (Verdict::updateAvailable));
    EXPECT_TRUE (versionrules::needsInstall (Verdict::reinstallRequired));
}
} // namespace
