#include "cli/WirelessSession.h"

#include "cli/MessagePump.h"
#include "cli/SignalPoints.h"
#include "rtx/fwu/FwuNames.h"
#include "rtx/fwu/GfFwu.h"
#include "ui/outcomes/FailureReason.h"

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
        // With a waitMs of 3000 and the second waiting report at 500 ms, the search goes on until
        // 3000 ms; with a waitMs of 0 it ends at that report.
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
        // An empty list does not count as quiet, so with no unit heard of the wait runs to
        // unitLimitMs. With a quiet time of 600 ms, reports at 100 and 500 ms end it at about 1100
        // ms. The unsigned difference stays right when the millisecond counter wraps.
        return giveUp() || (! manager.getUnits().empty() && now - lastChange >= timing.unitQuietMs);
    }, timing.unitLimitMs);

    // A copy taken before the survey stops, so the result does not depend on what stopping does to
    // the manager's list.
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
    juce::String lastPhase ("Preparing");

    MessagePump::runUntil ([&] { return ended != RTXUpdateOutcome::none || cancelled || ! connected; },
                           MessagePump::noLimit, [&]
    {
        juce::String phase ("Preparing");
        for (const auto& unit : manager.getUnits())
            if (unit.progressState >= FWU_PROGRESS_CHECKING && unit.progressState <= FWU_PROGRESS_VERIFYING)
                phase = FwuProgressText ((unsigned) unit.progressState);
        // A unit idle again after it has written waits to be notified with
        // its new build: the update is finishing, not starting over. (This
        // loop may look too late to see its verifying pass at all.)
        if (phase == "Preparing" && lastPhase != "Preparing")
            phase = lastPhase == "Checking" ? lastPhase : juce::String ("Finishing");
        lastPhase = phase;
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

    if (ended == RTXUpdateOutcome::failed)
    {
        const auto reason = failures::ofWirelessUpdate (manager, productName, failures::Surface::commandLine);
        outcome.why = reason.asLine();
        outcome.brief = reason.brief;
    }
    else if (ended == RTXUpdateOutcome::none && ! cancelled)
    {
        const auto reason = failures::reasonFor (failures::Kind::radioModuleLeft, failures::Details (productName),
                                                 failures::Surface::commandLine);
        outcome.why = reason.asLine();
        outcome.brief = reason.brief;
    }
    return outcome;
}
