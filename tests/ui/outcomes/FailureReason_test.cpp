/*
 * Checks how a failed update becomes words for the user: kindOf turns a wired failure or a failed
 * wireless unit into a kind, and reasonFor fills that kind's texts from the details for the window
 * or the command line. Loops over whole ranges of failures check the rules that hold for each of
 * them, and tables of chosen cases pin the exact wording. The cases start from the same sample
 * details and replace only what they need. The tests share no changing state and can run in any
 * order.
 */
#include "ui/outcomes/FailureReason.h"

#include "rtx/fwu/FwuNames.h"
#include "rtx/fwu/GfFwu.h"

#include <gtest/gtest.h>

#include <set>

using failures::Kind;
using failures::Surface;

namespace
{
// The values are picked to be recognised in the texts: version is what the product runs and
// carried is what it should have got, as in "came back running 1.0.9, not 1.1.0".
failures::Details sampleDetails()
{
    failures::Details d;
    d.product = "Brisko";
    d.page = 5;
    d.version = "1.0.9";
    d.carried = "1.1.0";
    d.unit = "1";
    d.build = "20230601 12:00";
    d.status = "No capability";
    return d;
}

/** Every text of a reason is there, whole, and free of unfilled names. */
void expectWhole (const failures::Reason& r)
{
    // A brace left in a text means that a name in it was not replaced by its value.
    for (const auto& text : { r.what, r.next, r.brief })
    {
        EXPECT_TRUE (text.isNotEmpty());
        EXPECT_FALSE (text.containsChar ('{')) << text;
        EXPECT_FALSE (text.containsChar ('}')) << text;
    }
    // Only what and next are sentences. The brief is a fragment such as "left during the update",
    // so no full stop is asked of it.
    EXPECT_TRUE (r.what.endsWithChar ('.')) << r.what;
    EXPECT_TRUE (r.next.endsWithChar ('.')) << r.next;
}
} // namespace

TEST (FailureReason, EveryKindHasWholeTextsOfItsOwnOnBothSurfaces)
{
    // Only the window's texts are collected: the command line may say the same what for a kind,
    // and a second insert of it would count as a duplicate.
    std::set<juce::String> whats;
    for (auto kind : failures::allKinds())
        for (auto surface : { Surface::window, Surface::commandLine })
        {
            SCOPED_TRACE ((int) kind);
            const auto r = failures::reasonFor (kind, sampleDetails(), surface);
            EXPECT_EQ (r.kind, kind);
            expectWhole (r);
            if (surface == Surface::window)
            {
                EXPECT_TRUE (whats.insert (r.what).second) << "two kinds say " << r.what;
                // The window has no command line to name.
                EXPECT_FALSE (r.next.contains ("varnok-update")) << r.next;
            }
        }
    // The set grows by one for each kind with a text of its own, so equal sizes mean that no two
    // kinds share one.
    EXPECT_EQ (whats.size(), failures::allKinds().size());
}

TEST (FailureReason, EveryWiredFailureHasItsReason)
{
    using Failure = CFirmwareUpdater::Failure;
    // The loop goes by number from 0 to lastFailure, so the failures must stay numbered without
    // gaps and lastFailure must name the highest; one added beyond it would not be tested.
    for (int i = 0; i <= (int) CFirmwareUpdater::lastFailure; ++i)
        for (bool gone : { false, true })
        {
            const auto failure = static_cast<Failure> (i);
            SCOPED_TRACE (juce::String (i) + (gone ? " gone" : " present"));
            const auto kind = failures::kindOf (failure, gone);
            expectWhole (failures::reasonFor (kind, sampleDetails(), Surface::window));

            // A product that stopped answering is named gone only when it is.
            if (failure == Failure::noAnswer || failure == Failure::noBootloaderAnswer)
            {
                // This checks both directions: with gone set the kind must be productLeft, and
                // without it the kind must be anything else.
                EXPECT_EQ (kind == Kind::productLeft, gone);
            }
            // What the updater knew for sure is not overruled by a look.
            if (failure == Failure::eraseRefused)
            {
                // This holds for both values of gone: a refused erase stays a refused erase even
                // if the product has since been unplugged.
                EXPECT_EQ (kind, Kind::eraseRefused);
            }
        }

    // The numbers in the expected texts come from sampleDetails(): page 5, version 1.0.9 and
    // carried 1.1.0. A change there has to be made here too.
    const struct
    {
        Failure failure;
        const char* what;
        const char* brief;
    } cases[] {
        { Failure::productLeft, "The Brisko was disconnected while it was being written.", "left during the update" },
        { Failure::eraseRefused, "The Brisko refused to erase page 5.", "refused to erase page 5" },
        { Failure::writeRefused, "The Brisko refused the data of page 5.", "refused the data of page 5" },
        { Failure::cameBackWithOtherVersion,
          "The Brisko came back running 1.0.9, not 1.1.0.",
          "came back running 1.0.9" },
        { Failure::cameBackInBootloader,
          "The Brisko came back in its bootloader after the write.",
          "came back in its bootloader" },
        { Failure::didNotComeBack,
          "The Brisko did not come back after its restart.",
          "did not come back after its restart" },
    };
    for (const auto& c : cases)
    {
        const auto r = failures::reasonFor (failures::kindOf (c.failure), sampleDetails(), Surface::window);
        EXPECT_EQ (r.what, c.what);
        EXPECT_EQ (r.brief, c.brief);
    }
}

TEST (FailureReason, EveryWirelessUnitFailureHasItsReason)
{
    using UnitFailure = RTXUpdateWatch::UnitFailure;
    // Each failure is combined with each status in the range, also where the status is not the
    // cause, so a leftover status cannot lead to a missing text. The counter has eight bits, so
    // the last status must stay below 255 or the loop would not end.
    for (auto failure : { UnitFailure::completedWithoutVerifying, UnitFailure::runsOtherBuild, UnitFailure::silent,
                          UnitFailure::status })
        for (std::uint8_t status = FWU_STATUS_UP_TO_DATE; status <= FWU_STATUS_BLOCKED; ++status)
        {
            RTXUpdateWatch::FailedUnit unit;
            unit.deviceNr = 1;
            unit.failure = failure;
            unit.status = status;
            SCOPED_TRACE (juce::String ((int) failure) + " " + FwuStatusText (status));
            // The unit only decides the kind. The words come from the details, so the "unit 1"
            // expected below is details.unit and not deviceNr, and the status text has to be set
            // here as well.
            auto details = sampleDetails();
            details.product = "Skylet";
            details.status = FwuStatusText (status);
            const auto r = failures::reasonFor (failures::kindOf (unit), details, Surface::window);
            expectWhole (r);
            EXPECT_TRUE (r.what.contains ("unit 1")) << r.what;
            // Not every status is quoted: the two about files that are missing or do not match
            // give a sentence about the carried firmware instead, which has a kind of its own.
            if (r.kind == Kind::unitStatus)
            {
                EXPECT_TRUE (r.what.contains (juce::String ("\"") + FwuStatusText (status) + "\"")) << r.what;
            }
        }

    // The two runsOtherBuild rows differ only in the build: when it is empty the text says
    // "another build" instead of leaving a hole. In the briefs the status loses its capital, so
    // "No capability" becomes "no capability".
    const struct
    {
        UnitFailure failure;
        std::uint8_t status;
        const char* build;
        const char* what;
        const char* brief;
    } cases[] {
        { UnitFailure::completedWithoutVerifying, FWU_STATUS_UP_TO_DATE, "",
          "The Skylet unit 1 completed its update without verifying it.", "completed without verifying" },
        { UnitFailure::runsOtherBuild, FWU_STATUS_UP_TO_DATE, "20230601 12:00",
          "The Skylet unit 1 still runs build 20230601 12:00 after its update.",
          "still runs build 20230601 12:00" },
        { UnitFailure::runsOtherBuild, FWU_STATUS_UP_TO_DATE, "",
          "The Skylet unit 1 still runs another build after its update.", "still runs another build" },
        { UnitFailure::silent, FWU_STATUS_UPDATE_IN_PROGRESS, "", "The Skylet unit 1 made no progress for a minute.",
          "no progress for a minute" },
        { UnitFailure::status, FWU_STATUS_NO_CAPABILITY, "",
          "The Skylet unit 1 reported \"No capability\" and was not updated.", "no capability" },
        { UnitFailure::status, FWU_STATUS_NO_RESPONSE, "",
          "The Skylet unit 1 reported \"No response\" and was not updated.", "no response" },
        { UnitFailure::status, FWU_STATUS_NO_FILES_MATCHING, "",
          "The carried firmware does not match the Skylet unit 1.", "no matching image" },
        { UnitFailure::status, FWU_STATUS_NO_FILES_FOUND, "",
          "The carried firmware does not match the Skylet unit 1.", "no matching image" },
    };
    for (const auto& c : cases)
    {
        RTXUpdateWatch::FailedUnit unit;
        unit.failure = c.failure;
        unit.status = c.status;
        auto details = sampleDetails();
        details.product = "Skylet";
        // The build is replaced even by an empty one, since the sample details carry a build that
        // would otherwise hide the case without one.
        details.build = c.build;
        details.status = FwuStatusText (c.status);
        const auto r = failures::reasonFor (failures::kindOf (unit), details, Surface::window);
        EXPECT_EQ (r.what, c.what);
        EXPECT_EQ (r.brief, c.brief);
    }
}

TEST (FailureReason, TheCommandLineReadsTheSameWhatWithItsOwnNextStep)
{
    const auto window = failures::reasonFor (Kind::productLeft, sampleDetails(), Surface::window);
    const auto cli = failures::reasonFor (Kind::productLeft, sampleDetails(), Surface::commandLine);
    EXPECT_EQ (window.what, cli.what);
    EXPECT_EQ (window.brief, cli.brief);
    EXPECT_EQ (window.next, "Plug it in again and choose it: its firmware will be reinstalled.");
    EXPECT_EQ (cli.next, "Plug it in again and run \"varnok-update update Brisko\" to install its firmware.");
    // asLine() joins what and next with a space and lowers the first letter, so "The Brisko was"
    // becomes "the Brisko was"; the rest keeps its capitals.
    EXPECT_EQ (cli.asLine(), "the Brisko was disconnected while it was being written. Plug it in again and run "
                             "\"varnok-update update Brisko\" to install its firmware.");
}
