#pragma once
// Why an update failed and what the user can do next, in two short lines:
// one table for every failure the wired and the wireless managers can
// report. The result pages show the two lines under "Firmware update
// failed", the command line prints them after its product's name, and the
// history keeps the brief words, so the three cannot tell different stories.
#include "usb/CFirmwareUpdater.h"
#include "wireless/RTXUpdateWatch.h"

#include <juce_core/juce_core.h>

#include <vector>

class DeviceManager;
class RTXDeviceManager;

namespace failures
{
enum class Kind
{
    // Wired products
    productLeft,             // disconnected while it was erased or written
    stoppedAnswering,        // still attached, but silent while it was erased or written
    bootloaderSilent,        // its bootloader did not answer before anything was written
    eraseRefused,            // refused to erase a page
    writeRefused,            // refused the data of a page
    unusablePageSize,        // its bootloader's page size does not fit the carried firmware
    bootloaderDidNotAppear,  // told to restart into its bootloader, it did not
    productDidNotAppear,     // not found when the update began
    cameBackInBootloader,    // written, then came back in its bootloader
    cameBackWithOtherVersion,// written, then came back running another version
    didNotComeBack,          // written, then did not come back at all
    wiredUnconfirmed,        // ended without a reason the updater could name
    // Wireless products
    unitCompletedWithoutVerifying,
    unitRunsOldBuild,        // verified, but restarted with the build it had
    unitSilent,              // no progress for a minute
    unitStatus,              // reported a status and did not finish
    noMatchingImage,         // the carried firmware does not fit the unit
    noUnit,                  // no unit came forward within a minute
    radioModuleLeft,         // the radio module was unplugged during the update
    wirelessUnconfirmed,     // failed without a unit to name
    // Both
    cancelled,
    anotherProgramUpdating
};

/** Every kind, in the order above. */
const std::vector<Kind>& allKinds();

/** Where the lines are read: the next step names the window's way or the
    command line's. */
enum class Surface
{
    window,
    commandLine
};

/** The values a kind's lines name; those a kind does not use stay empty. */
struct Details
{
    Details() = default;
    explicit Details (const juce::String& productName) : product (productName) {}

    juce::String product;  // "Brisko"
    int page = -1;         // the page refused or unanswered
    juce::String version;  // the version it came back with
    juce::String carried;  // the version that was written
    juce::String unit;     // the unit's terminal number, as the trace writes it
    juce::String build;    // the build the unit still runs; empty when it told none
    juce::String status;   // the unit's status text ("No capability")
};

struct Reason
{
    Kind kind = Kind::wiredUnconfirmed;
    juce::String what;   // what happened, one sentence
    juce::String next;   // what to do, one sentence
    juce::String brief;  // the same in a few words, lower case ("refused to erase page 5")

    /** Both sentences, the first one's first letter made lower case, to
        follow "failed: " on one line. */
    juce::String asLine() const;
};

/** The two lines and the brief words of a kind, with the details put in. */
Reason reasonFor (Kind kind, const Details& details, Surface surface);

/** The kind of a wired updater's failure. productGone: the product was
    found in neither mode after the failure (only a caller that looked can
    say); the updater itself names a product it saw leave. */
Kind kindOf (CFirmwareUpdater::Failure failure, bool productGone = false);

/** The kind of a failed wireless unit. */
Kind kindOf (const RTXUpdateWatch::FailedUnit& unit);

/** Why the wired manager's last update failed. */
Reason ofWiredUpdate (const DeviceManager& manager, const juce::String& productName, Surface surface,
                      bool productGone = false);

/** Why the wireless manager's last update failed: its first failed unit,
    no unit at all, or another program's update. */
Reason ofWirelessUpdate (const RTXDeviceManager& manager, const juce::String& productName, Surface surface);
} // namespace failures
