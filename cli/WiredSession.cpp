#include "cli/WiredSession.h"

#include "cli/MessagePump.h"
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

WiredSession::~WiredSession()
{
    manager.listeners.remove (this);
    manager.stopDeviceThread();
}

void WiredSession::deviceConnectionChanged (const juce::String&, bool isConnected)
{
    ++reports;
    connected = isConnected;
}

WiredSession::Look WiredSession::look (const juce::String& productName, std::uint32_t waitMs,
                                      const std::function<bool()>& giveUp)
{
    reports = 0;
    connected = false;

    Look look;
    if (! manager.startWatching (productName))
        return look;

    MessagePump::runUntil ([&] { return reports > 0 || giveUp(); }, juce::jmax (waitMs, firstReportLimitMs));
    if (! connected && waitMs > 0)
        MessagePump::runUntil ([&] { return connected || giveUp(); }, waitMs);

    look.present = connected;
    if (connected)
    {
        look.inBootloader = manager.thread != nullptr && manager.thread->bootloaderModePresent;
        look.device = wiredversions::ofDevice (manager);
    }
    look.carried = wiredversions::carried (manager);
    manager.stopDeviceThread();
    return look;
}

WiredSession::Outcome WiredSession::update (const juce::String& productName, ProgressDisplay& display,
                                            Interruptions& interruptions)
{
    display.show ("Preparing", -1);
    if (interruptions.arrived())
        return { false, true, {}, {} };

    // The update runs with the updater of a watch of this product, as after
    // the wizard's version page.
    if (! manager.startWatching (productName))
        return { false, false, "there is no updater for " + productName + ".", {} };

    manager.stopDeviceThread();
    manager.startUpdate();
    auto& updater = *manager.updater;
    bool cancelTold = false;

    MessagePump::runUntil ([this] { return manager.updateComplete.load(); }, MessagePump::noLimit, [&]
    {
        const int progress = manager.progress.load();
        if (updater.erasingBegun())
            display.show (progress < 100 ? "Writing" : "Finishing", juce::jmax (0, progress));
        else
            display.show ("Preparing", -1);

        if (! interruptions.arrived())
            return;

        if (manager.cancelUpdate())
        {
            if (! cancelTold)
                display.note ("Cancelling: nothing has been written to the " + productName + ".");
            cancelTold = true;
            return;
        }

        interruptions.keepForLater();
        display.note ("The " + productName + " is being written: it must stay plugged in until the update ends. "
                      "The update goes on.");
    });

    Outcome outcome;
    outcome.succeeded = manager.updateSucceeded.load();
    outcome.cancelled = manager.updateCancelled();
    outcome.version = wiredversions::carried (manager);
    if (outcome.succeeded)
        display.show ("Done", 100);
    display.finish();

    if (! outcome.succeeded && ! outcome.cancelled)
        outcome.why = whyFailed (productName);
    return outcome;
}

juce::String WiredSession::whyFailed (const juce::String& productName)
{
    using Failure = CFirmwareUpdater::Failure;
    const auto failure = manager.updater->failure.load();
    const auto page = juce::String (manager.updater->failedPage.load());
    const auto again = "Unplug it, plug it in again and run the update again.";

    switch (failure)
    {
        case Failure::eraseRefused:
            return "the " + productName + " refused to erase page " + page + ". " + again;
        case Failure::writeRefused:
            return "the " + productName + " refused the data of page " + page + ". " + again;
        case Failure::unusablePageSize:
            return "the " + productName + "'s bootloader reports a page size that does not fit the carried "
                   "firmware; nothing was written.";
        case Failure::bootloaderDidNotAppear:
            return "the " + productName + " did not come back in its bootloader after it was told to restart. "
                   + again;
        case Failure::cancelled:
            return "the update was cancelled.";
        case Failure::cameBackInBootloader:
            return "version not confirmed: the firmware was written, but the " + productName
                   + " came back in its bootloader. " + again;
        case Failure::cameBackWithOtherVersion:
            return "version not confirmed: the firmware was written, but the " + productName + " came back running "
                   + wiredversions::text (manager.updater->firmwareVersion) + ", not "
                   + wiredversions::text (wiredversions::carried (manager)) + ". " + again;
        case Failure::didNotComeBack:
            return "version not confirmed: the firmware was written, but the " + productName
                   + " did not come back after its restart. " + again;
        case Failure::anotherProgramUpdating:
            return "another program is updating a Varnok product on this computer; nothing was written. "
                   "Run the update again once it has finished.";
        case Failure::none:
        case Failure::noBootloaderAnswer:
        case Failure::noAnswer:
        case Failure::productDidNotAppear:
            break;
    }

    // The product stopped answering: gone, or hanging.
    const auto after = look (productName, 0);
    if (! after.present)
        return "the " + productName + " left during the update. Plug it in again and run \"varnok-update update "
               + productName + "\" to install its firmware.";

    return "the " + productName + " stopped answering during the update. " + again;
}
