/*
 * Looks for a wired product and updates it by driving the shared device manager and pumping
 * messages on the calling thread until a condition holds. look() starts a watch, and
 * deviceConnectionChanged() turns its reports into the two plain fields that the waits poll.
 * update() starts a watch as well, ends its thread, then lets the manager's update run while its
 * pump callback shows progress and answers interruption requests. A failure that leaves open
 * whether the product is still there leads back into look().
 */
#include "cli/WiredSession.h"

#include "cli/MessagePump.h"
#include "cli/SignalPoints.h"
#include "ui/outcomes/FailureReason.h"
#include "ui/versions/WiredVersions.h"

namespace
{
/** How long the watch's first report may take: one pass, and opening a
    bootloader that answers slowly (a reply window). */
constexpr std::uint32_t firstReportLimitMs = 15000;
} // namespace

WiredSession::WiredSession (DeviceManager& managerToUse, const HidDeviceThreadTiming& timing) : manager (managerToUse)
{
    manager.threadTiming = timing;
    manager.listeners.add (this);
}

// The listener goes first, so that no report from the stopping thread reaches a session being
// destroyed. The skipped interfaces are cleared because the manager outlives the session and would
// keep them for its next watch.
WiredSession::~WiredSession()
{
    manager.listeners.remove (this);
    manager.stopDeviceThread();
    manager.skippedInterfaces.clear();
}

void WiredSession::deviceConnectionChanged (const juce::String&, bool isConnected)
{
    ++reports;
    connected = isConnected;
}

WiredSession::Look WiredSession::look (const juce::String& productName, std::uint32_t waitMs,
                                      const std::function<bool()>& giveUp, const std::vector<std::string>& skipped)
{
    // Both fields are reset before the watch starts, so that a report left from an earlier look
    // cannot end the waits below.
    reports = 0;
    connected = false;

    Look look;
    manager.skippedInterfaces = skipped;
    if (! manager.startWatching (productName))
        return look;

    // Ends at the first report, whatever it says. A waitMs of 0 still allows 15000 ms here, and
    // 20000 allows 20000.
    MessagePump::runUntil ([&] { return reports > 0 || giveUp(); }, juce::jmax (waitMs, firstReportLimitMs));
    // A first report of absence is not final when the caller grants time; with waitMs 0 it is.
    if (! connected && waitMs > 0)
        MessagePump::runUntil ([&] { return connected || giveUp(); }, waitMs);

    look.present = connected;
    if (connected)
    {
        // Read before the watch is stopped below, since the mode comes from the manager's thread
        // object.
        look.inBootloader = manager.thread != nullptr && manager.thread->bootloaderModePresent;
        look.device = wiredversions::ofDevice (manager);
    }
    look.carried = wiredversions::carried (manager);
    manager.stopDeviceThread();
    return look;
}

WiredSession::Outcome WiredSession::update (const juce::String& productName, ProgressDisplay& display,
                                            Interruptions& interruptions, const std::vector<std::string>& skipped)
{
    signalpoints::reached ("preparing");
    if (interruptions.arrived())
    {
        signalpoints::actedOn();
        return { false, true, {}, {}, {} };
    }

    // The update runs with the updater of a watch of this product, as after
    // the wizard's version page.
    manager.skippedInterfaces = skipped;
    if (! manager.startWatching (productName))
        return { false, false, "there is no updater for " + productName + ".", "no updater", {} };

    // Ends the watch's thread only; the updater it set up is still used below.
    manager.stopDeviceThread();
    manager.startUpdate();
    // Shown once the update has started: what the start says of the system
    // (a sleep that cannot be held off) then stands on a line of its own.
    display.show ("Preparing", -1);
    auto& updater = *manager.updater;
    bool cancelTold = false;

    // Without a limit, only updateComplete ends this loop; an accepted cancel does not leave it
    // either.
    MessagePump::runUntil ([this] { return manager.updateComplete.load(); }, MessagePump::noLimit, [&]
    {
        const int progress = manager.progress.load();
        // Once erasing has begun, 40 shows as Writing and 100 as Finishing, while a negative
        // progress shows as 0.
        if (updater.erasingBegun())
            display.show (progress < 100 ? "Writing" : "Finishing", juce::jmax (0, progress));
        else
            display.show ("Preparing", -1);

        if (! interruptions.arrived())
            return;

        if (manager.cancelUpdate())
        {
            // The request may still stand on later passes, so the note is given once.
            if (! cancelTold)
                display.note ("Cancelling: nothing has been written to the " + productName + ".");
            cancelTold = true;
            signalpoints::actedOn();
            return;
        }

        interruptions.keepForLater();
        display.note ("The " + productName + " is being written: it must stay plugged in until the update ends. "
                      "The update goes on.");
        signalpoints::actedOn();
    });

    Outcome outcome;
    outcome.succeeded = manager.updateSucceeded.load();
    outcome.cancelled = manager.updateCancelled();
    outcome.version = wiredversions::carried (manager);
    if (outcome.succeeded)
        display.show ("Done", 100);
    display.finish();

    if (! outcome.succeeded && ! outcome.cancelled)
        explainFailure (productName, skipped, outcome);
    return outcome;
}

void WiredSession::explainFailure (const juce::String& productName, const std::vector<std::string>& skipped,
                                   Outcome& outcome)
{
    using Failure = CFirmwareUpdater::Failure;
    // Taken before look(), which starts another watch on the same manager.
    const auto failure = manager.updater->failure.load();

    // A product that stopped answering is gone or hangs: a look tells which.
    bool gone = false;
    // With waitMs 0 the first report decides, and skipped is passed on so that an identical
    // product is not mistaken for this one.
    if (failure == Failure::none || failure == Failure::noAnswer || failure == Failure::noBootloaderAnswer)
        gone = ! look (productName, 0, [] { return false; }, skipped).present;

    const auto reason = failures::ofWiredUpdate (manager, productName, failures::Surface::commandLine, gone);
    outcome.why = reason.asLine();
    outcome.brief = reason.brief;
}
