/*
 * Turns the failure state of the wired or wireless manager into a sentence on what happened, a
 * next step and a few brief words. ofWiredUpdate and ofWirelessUpdate collect the details and
 * choose a Kind, with kindOf mapping the updater's or the unit's own failure code. reasonFor then
 * takes that kind's row of templates from rowOf and has fill replace the placeholders. The
 * managers are only read here, so their failure state must still be in place when these functions
 * are called.
 */
#include "ui/outcomes/FailureReason.h"

#include "rtx/fwu/FwuNames.h"
#include "rtx/fwu/GfFwu.h"
#include "ui/versions/WiredVersions.h"
#include "usb/DeviceManager.h"
#include "wireless/RTXDeviceManager.h"

// A kind or a failure added without its words here stops the build.
#if defined(__GNUC__)
#pragma GCC diagnostic error "-Wswitch"
#endif

namespace failures
{
namespace
{
// One kind's templates, still holding placeholders such as {product}. The pointers refer to string
// literals, so a Row can be returned and copied freely without owning anything.
struct Row
{
    const char* what;
    const char* window;       // the next step in the window
    const char* commandLine;  // the next step on the command line; null: as in the window
    const char* brief;
};

// Next steps shared by several rows. They pass through fill like the other texts, so a placeholder
// works here too, as {product} in reinstallCli does.
constexpr const char* again = "Unplug it, plug it in again and try once more.";
constexpr const char* againCli = "Unplug it, plug it in again and run the update again.";
constexpr const char* reinstall = "Plug it in again and choose it: its firmware will be reinstalled.";
constexpr const char* replug = "Replug it and choose it again: its firmware will be reinstalled.";
constexpr const char* reinstallCli = "Plug it in again and run \"varnok-update update {product}\" to install its firmware.";
constexpr const char* unitAgain = "Switch the unit off and on near the radio module; try once more.";
constexpr const char* unitAgainCli = "Switch the unit off and on, keep it near the radio module and run the update "
                                     "again.";
constexpr const char* support = "Save a report for support and send it to Varnok.";
constexpr const char* supportCli = "Run \"varnok-update report\" and send the file to Varnok support.";

// The switch has no default on purpose: with one, the compiler would no longer report a kind that
// lacks a row. A placeholder used in a row must be one that fill knows, or it stays in the text as
// written.
Row rowOf (Kind kind)
{
    switch (kind)
    {
        // The write was cut short by the product leaving, so the next step speaks of reinstalling
        // the firmware rather than of simply trying again.
        case Kind::productLeft:
            return { "The {product} was disconnected while it was being written.", reinstall, reinstallCli,
                     "left during the update" };
        // The window promises a reinstall as for productLeft, while the command line only asks to
        // run the update again.
        case Kind::stoppedAnswering:
            return { "The {product} stopped answering at page {page}.", replug, againCli,
                     "stopped answering" };
        case Kind::bootloaderSilent:
            return { "The {product}'s bootloader did not answer.", again, againCli,
                     "bootloader did not answer" };
        case Kind::eraseRefused:
            return { "The {product} refused to erase page {page}.", again, againCli, "refused to erase page {page}" };
        case Kind::writeRefused:
            return { "The {product} refused the data of page {page}.", again, againCli,
                     "refused the data of page {page}" };
        case Kind::unusablePageSize:
            return { "The {product} reports a page size this firmware cannot use.", support, supportCli,
                     "page size does not fit" };
        case Kind::bootloaderDidNotAppear:
            return { "The {product} did not restart into its bootloader.", again, againCli,
                     "did not restart into its bootloader" };
        case Kind::productDidNotAppear:
            return { "The {product} was not found when the update began.",
                     "Plug it in and choose it again.", "Plug it in and run the update again.", "not found" };
        case Kind::cameBackInBootloader:
            return { "The {product} came back in its bootloader after the write.", replug, againCli,
                     "came back in its bootloader" };
        case Kind::cameBackWithOtherVersion:
            return { "The {product} came back running {version}, not {carried}.", again, againCli, "came back running {version}" };
        case Kind::didNotComeBack:
            return { "The {product} did not come back after its restart.", again, againCli, "did not come back after its restart" };
        case Kind::wiredUnconfirmed:
            return { "The {product}'s new firmware was not confirmed.", again, againCli,
                     "not confirmed" };
        case Kind::unitCompletedWithoutVerifying:
            return { "The {product} unit {unit} completed its update without verifying it.", unitAgain,
                     unitAgainCli, "completed without verifying" };
        case Kind::unitRunsOldBuild:
            return { "The {product} unit {unit} still runs {build} after its update.", unitAgain,
                     unitAgainCli, "still runs {build}" };
        case Kind::unitSilent:
            return { "The {product} unit {unit} made no progress for a minute.", unitAgain, unitAgainCli,
                     "no progress for a minute" };
        // The brief words are the status alone, so a status of "No capability" is kept as "no
        // capability" once reasonFor has lowered its case.
        case Kind::unitStatus:
            return { "The {product} unit {unit} reported \"{status}\" and was not updated.", unitAgain,
                     unitAgainCli, "{status}" };
        case Kind::noMatchingImage:
            return { "The carried firmware does not match the {product} unit {unit}.", support,
                     supportCli, "no matching image" };
        case Kind::noUnit:
            return { "No {product} unit came forward within a minute.",
                     "Switch the units on near the radio module and try once more.",
                     "Switch the units on near the radio module and run the update again.", "no unit came forward" };
        // Neither kindOf nor the two functions that read the managers yield this kind; its lines
        // are had by passing it to reasonFor directly.
        case Kind::radioModuleLeft:
            return { "The {product}'s radio module was disconnected during the update.",
                     "Plug it in again and choose the {product} to try once more.",
                     "Plug it in again and run \"varnok-update update {product}\".", "radio module left" };
        case Kind::wirelessUnconfirmed:
            return { "The {product} units did not confirm their new firmware.",
                     "Unplug the radio module, plug it in again and try once more.",
                     "Unplug the radio module, plug it in again and run the update again.", "not confirmed" };
        // The null makes reasonFor use the window's sentence on the command line too, as this one
        // names no step that differs between them.
        case Kind::cancelled:
            return { "The update was cancelled before anything was written.",
                     "The {product} keeps the firmware it runs.", nullptr, "cancelled" };
        case Kind::anotherProgramUpdating:
            return { "Another program is updating a Varnok product; nothing was written.",
                     "Try again once it has finished.", "Run the update again once it has finished.",
                     "another program is updating" };
    }
    // Reached only by a value that is none of the enumerators. It keeps the function returning a
    // usable row without a default in the switch.
    return { "The update failed.", again, againCli, "failed" };
}

// Puts the details into one template. Every text runs through the whole chain, since replacing a
// placeholder that is not there changes nothing. A detail left unset still fills its place: an
// unset page reads -1 and an unset version reads as nothing.
juce::String fill (const char* text, const Details& d)
{
    return juce::String (juce::CharPointer_UTF8 (text))
        .replace ("{product}", d.product)
        .replace ("{page}", juce::String (d.page))
        .replace ("{version}", d.version)
        .replace ("{carried}", d.carried)
        .replace ("{unit}", d.unit)
        .replace ("{build}", d.build.isEmpty() ? juce::String ("another build") : "build " + d.build)
        .replace ("{status}", d.status);
}
} // namespace

// This list is kept by hand. The switch check does not cover it, so a new kind must be added here
// as well, in the order of the enum.
const std::vector<Kind>& allKinds()
{
    static const std::vector<Kind> kinds {
        Kind::productLeft,       Kind::stoppedAnswering,  Kind::bootloaderSilent,
        Kind::eraseRefused,      Kind::writeRefused,      Kind::unusablePageSize,
        Kind::bootloaderDidNotAppear, Kind::productDidNotAppear, Kind::cameBackInBootloader,
        Kind::cameBackWithOtherVersion, Kind::didNotComeBack, Kind::wiredUnconfirmed,
        Kind::unitCompletedWithoutVerifying, Kind::unitRunsOldBuild, Kind::unitSilent,
        Kind::unitStatus,        Kind::noMatchingImage,   Kind::noUnit,
        Kind::radioModuleLeft,   Kind::wirelessUnconfirmed, Kind::cancelled,
        Kind::anotherProgramUpdating
    };
    return kinds;
}

// Lowers only the first letter, so product names later in the sentence keep their capitals: "The
// Brisko did not restart..." becomes "the Brisko did not restart...". With either sentence empty,
// the other stands alone without a stray space.
juce::String Reason::asLine() const
{
    if (what.isEmpty())
        return next;
    return what.substring (0, 1).toLowerCase() + what.substring (1) + (next.isNotEmpty() ? " " + next : juce::String());
}

Reason reasonFor (Kind kind, const Details& details, Surface surface)
{
    const Row row = rowOf (kind);
    Reason reason;
    reason.kind = kind;
    reason.what = fill (row.what, details);
    // The command line's step is used only when that surface is asked for and the row has one;
    // otherwise the window's step serves.
    reason.next = fill (surface == Surface::commandLine && row.commandLine != nullptr ? row.commandLine : row.window,
                        details);
    // Lower case is applied after filling, so capitals inside a product name, version, build or
    // status are lowered in the brief words too, while what and next keep them.
    reason.brief = fill (row.brief, details).toLowerCase();
    return reason;
}

// productGone changes the answer for just three failures: noAnswer, noBootloaderAnswer and none.
// These do not say whether the product is still attached, so the caller's look decides between
// productLeft and the milder kind. The other failures already name their cause and ignore it.
Kind kindOf (CFirmwareUpdater::Failure failure, bool productGone)
{
    using Failure = CFirmwareUpdater::Failure;
    switch (failure)
    {
        case Failure::productLeft: return Kind::productLeft;
        case Failure::noAnswer: return productGone ? Kind::productLeft : Kind::stoppedAnswering;
        case Failure::noBootloaderAnswer: return productGone ? Kind::productLeft : Kind::bootloaderSilent;
        case Failure::eraseRefused: return Kind::eraseRefused;
        case Failure::writeRefused: return Kind::writeRefused;
        case Failure::unusablePageSize: return Kind::unusablePageSize;
        case Failure::bootloaderDidNotAppear: return Kind::bootloaderDidNotAppear;
        case Failure::productDidNotAppear: return Kind::productDidNotAppear;
        case Failure::cancelled: return Kind::cancelled;
        case Failure::cameBackInBootloader: return Kind::cameBackInBootloader;
        case Failure::cameBackWithOtherVersion: return Kind::cameBackWithOtherVersion;
        case Failure::didNotComeBack: return Kind::didNotComeBack;
        case Failure::anotherProgramUpdating: return Kind::anotherProgramUpdating;
        // The updater named no failure, yet the caller asks for a reason: a product that is gone
        // explains it, otherwise the update counts as unconfirmed.
        case Failure::none: return productGone ? Kind::productLeft : Kind::wiredUnconfirmed;
    }
    return Kind::wiredUnconfirmed;
}

// Three unit failures map directly to a kind. A failure of status leaves the switch, and the
// unit's status code then decides.
Kind kindOf (const RTXUpdateWatch::FailedUnit& unit)
{
    using UnitFailure = RTXUpdateWatch::UnitFailure;
    switch (unit.failure)
    {
        case UnitFailure::completedWithoutVerifying: return Kind::unitCompletedWithoutVerifying;
        case UnitFailure::runsOtherBuild: return Kind::unitRunsOldBuild;
        case UnitFailure::silent: return Kind::unitSilent;
        case UnitFailure::status: break;
    }
    // Both codes mean that no carried file suits the unit, so trying again would not help:
    // noMatchingImage points to support, while unitStatus quotes the status and suggests another
    // try.
    const bool noImage = unit.status == FWU_STATUS_NO_FILES_FOUND || unit.status == FWU_STATUS_NO_FILES_MATCHING;
    return noImage ? Kind::noMatchingImage : Kind::unitStatus;
}

Reason ofWiredUpdate (const DeviceManager& manager, const juce::String& productName, Surface surface, bool productGone)
{
    Details details;
    details.product = productName;
    // Without an updater there is no page, version or failure code to read, so this must come
    // before the dereference below. Only productGone is left to choose the kind.
    if (manager.updater == nullptr)
        return reasonFor (productGone ? Kind::productLeft : Kind::wiredUnconfirmed, details, surface);

    const auto& updater = *manager.updater;
    // Filled in whatever the failure was; rows without {page}, {version} or {carried} simply do
    // not show them.
    details.page = updater.failedPage.load();
    details.version = wiredversions::text (updater.firmwareVersion);
    details.carried = wiredversions::text (wiredversions::carried (manager));
    return reasonFor (kindOf (updater.failure.load(), productGone), details, surface);
}

Reason ofWirelessUpdate (const RTXDeviceManager& manager, const juce::String& productName, Surface surface)
{
    Details details;
    details.product = productName;
    // Asked first, so another program's update is reported as the cause even when failed units are
    // listed.
    if (manager.isAnotherProgramUpdating())
        return reasonFor (Kind::anotherProgramUpdating, details, surface);

    const auto& failed = manager.getFailedUnits();
    // This return also guards front() below, which must not be called on an empty list. Without a
    // failed unit, endedWithoutProgress tells "no unit came forward" from "not confirmed".
    if (failed.empty())
        return reasonFor (manager.endedWithoutProgress() ? Kind::noUnit : Kind::wirelessUnconfirmed, details, surface);

    // Only the first failed unit is described, even when several failed.
    const auto& unit = failed.front();
    // Upper-case hex, so device number 26 reads "1A".
    details.unit = juce::String::toHexString ((int) unit.deviceNr).toUpperCase();
    details.build = juce::String (unit.build);
    details.status = FwuStatusText (unit.status);
    return reasonFor (kindOf (unit), details, surface);
}
} // namespace failures
