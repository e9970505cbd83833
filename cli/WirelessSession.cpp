#include "cli/WirelessSession.h"

#include "cli/MessagePump.h"
#include "cli/SignalPoints.h"
#include "rtx/fwu/FwuNames.h"
#include "rtx/fwu/GfFwu.h"

namespace
{
/** What went wrong, in a few words, from the engine's account of each unit
    ("unit 0 verified, unit 1 No capability"): the units that did not
    verify, and without their numbers when there is only one. */
juce::String briefOf (const juce::String& description)
{
    juce::StringArray failing;
    int units = 0;
    for (auto part : juce::StringArray::fromTokens (description, ",", ""))
    {
        part = part.trim();
        if (part.isEmpty())
            continue;
        ++units;
        if (! part.endsWith (" verified"))
            failing.add (part);
    }
    if (failing.isEmpty())
        return description.toLowerCase();
    if (units == 1 && failing[0].startsWith ("unit "))
        failing.set (0, failing[0].fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false));
    return failing.joinIntoString (", ").toLowerCase();
}
} // namespace

WirelessSession::WirelessSession (RTXDeviceManager& managerToUse, const Timing& timingToUse)
    : manager (managerToUse), timing (timingToUse)
{
    manager.addListener (this);
}

WirelessSession::~WirelessSession()
{
    manager.removeListener (this);
    manager.stopDeviceThread();
}

void WirelessSession::rtxConnectionChanged (bool isConnected)
{
    connected = isConnected;
    if (! isConnected)
        ++waitingReports;
}

void WirelessSession::rtxProgressChanged (int newPercent) { percent = newPercent; }

void WirelessSession::rtxUpdateEnded (RTXUpdateOutcome outcome) { ended = outcome; }

WirelessSession::Look WirelessSession::look (std::uint32_t waitMs, const std::function<bool()>& giveUp)
{
    manager.startDeviceThread();
    const auto start = juce::Time::getMillisecondCounter();

    // The radio side says "waiting" once when it starts, and once more when
    // its first look at the attached interfaces found no module.
    MessagePump::runUntil ([&]
    {
        return connected || giveUp()
               || (waitingReports >= 2 && juce::Time::getMillisecondCounter() - start >= waitMs);
    }, juce::jmax (waitMs, timing.searchLimitMs));

    Look look;
    look.present = connected;
    look.version = manager.getFirmwareVersion();
    look.latest = manager.getLatestVersion();
    return look;
}

std::vector<RTXDeviceManager::Unit> WirelessSession::listUnits (const std::function<bool()>& giveUp)
{
    manager.startUnitSurvey();
    const auto start = juce::Time::getMillisecondCounter();
    auto lastChange = start;
    int reportsSeen = manager.getUnitReportCount();

    MessagePump::runUntil ([&]
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (manager.getUnitReportCount() != reportsSeen)
        {
            reportsSeen = manager.getUnitReportCount();
            lastChange = now;
        }
        return giveUp() || (! manager.getUnits().empty() && now - lastChange >= timing.unitQuietMs);
    }, timing.unitLimitMs);

    auto units = manager.getUnits();
    manager.stopUnitSurvey();
    return units;
}

WirelessSession::Outcome WirelessSession::update (const juce::String& productName, ProgressDisplay& display,
                                                  Interruptions& interruptions)
{
    percent = -1;
    ended = RTXUpdateOutcome::none;
    signalpoints::reached ("preparing");
    if (interruptions.arrived())
    {
        signalpoints::actedOn();
        return { false, true, false, {}, {} };
    }

    manager.startUpdate();
    // Shown once the update has started: what the start says of the system
    // (a sleep that cannot be held off) then stands on a line of its own.
    display.show ("Preparing", -1);
    bool cancelled = false;
    bool verifiedOnce = false;

    MessagePump::runUntil ([&] { return ended != RTXUpdateOutcome::none || cancelled || ! connected; },
                           MessagePump::noLimit, [&]
    {
        juce::String phase ("Preparing");
        for (const auto& unit : manager.getUnits())
            if (unit.progressState >= FWU_PROGRESS_CHECKING && unit.progressState <= FWU_PROGRESS_VERIFYING)
                phase = FwuProgressText ((unsigned) unit.progressState);
        // A unit idle again after its verifying pass waits to be notified
        // with its new build: the update is finishing, not starting over.
        verifiedOnce = verifiedOnce || phase == "Verifying";
        if (verifiedOnce && phase == "Preparing")
            phase = "Finishing";
        display.show (phase, percent);

        if (! interruptions.arrived())
            return;

        if (manager.cancelUpdate())
        {
            cancelled = true;
            display.note ("Cancelling: no unit of the " + productName + " has written anything.");
            signalpoints::actedOn();
            return;
        }

        // What is written is the unit, over the air, through the radio module.
        interruptions.keepForLater();
        display.note ("The " + productName + " unit is being written: the radio module must stay plugged in, and "
                      "the unit switched on and near it, until the update ends. The update goes on.");
        signalpoints::actedOn();
    });

    Outcome outcome;
    outcome.cancelled = cancelled;
    outcome.succeeded = ended == RTXUpdateOutcome::complete;
    outcome.nothingToDo = ended == RTXUpdateOutcome::upToDate;
    if (outcome.succeeded)
        display.show ("Done", 100);
    display.finish();

    const auto again = "Unplug the radio module, plug it in again and run the update again.";
    if (ended == RTXUpdateOutcome::failed && manager.isAnotherProgramUpdating())
    {
        outcome.why = "another program is updating a Varnok product on this computer; nothing was written. "
                      "Run the update again once it has finished.";
        outcome.brief = "another program is updating";
    }
    else if (ended == RTXUpdateOutcome::failed)
    {
        const juce::String description (manager.getUpdateDescription());
        outcome.why = "the " + productName + "'s units did not all take the firmware (" + description + "). " + again;
        outcome.brief = briefOf (description);
    }
    else if (ended == RTXUpdateOutcome::none && ! cancelled)
    {
        outcome.why = "the " + productName + "'s radio module left during the update. Plug it in again and run "
                      "\"varnok-update update " + productName + "\".";
        outcome.brief = "radio module left";
    }
    return outcome;
}
