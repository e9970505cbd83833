#include "cli/CommandLineUpdater.h"

#include "cli/AccessCheck.h"
#include "cli/CommandLineDemo.h"
#include "cli/ExitCode.h"
#include "cli/Sha256.h"
#include "cli/WiredSession.h"
#include "resources/FwuImages.h"
#include "rtx/fwu/FwuNames.h"
#include "rtx/fwu/GfFwu.h"
#include "rtx/gf/GfTrace.h"
#include "rtx/hid/HidNot.h"
#include "ui/catalogue/ProductCatalogue.h"
#include "ui/versions/WiredVersions.h"
#include "usb/FirmwareUpdaterFactory.h"

#include <cstdio>

namespace
{
void dropTraceLine (const char*, std::size_t) {}

void traceToStandardError (const char* text, std::size_t length)
{
    std::fwrite (text, 1, length, stderr);
}

/** The radio side's trace lines would mix into the listing or the JSON on
    standard output: they are dropped, or go to standard error. */
class ScopedTraceSink final
{
public:
    explicit ScopedTraceSink (bool toStandardError) : previous (GfTraceSink)
    {
        GfTraceSink = toStandardError ? &traceToStandardError : &dropTraceLine;
    }
    ~ScopedTraceSink() { GfTraceSink = previous; }

private:
    GfTraceSinkFn previous;
};

/** "20231114 10:25": a unit's link date as the radio side's trace prints it. */
juce::String linkDateText (const std::array<std::uint8_t, 5>& date)
{
    char text[24];
    std::snprintf (text, sizeof text, "20%02X%02X%02X %02X:%02X", date[0], date[1], date[2], date[3], date[4]);
    return text;
}

juce::String unitStatusText (int status)
{
    // Units are heard of with nothing to offer them, so the engine reports
    // that it found no files for them; that says only that the unit is there.
    if (status == FWU_STATUS_NO_FILES_FOUND)
        return "present";
    return FwuStatusText ((unsigned) status);
}

bool isWirelessName (const juce::String& name) { return name == wirelessProductName(); }
} // namespace

//==============================================================================
struct CommandLineUpdater::Found
{
    ProductReport report;
    WiredSession::Look wired;
};

/** What one run holds: the sessions with the device managers, made when
    first needed and ended before the demo's bus goes. */
struct CommandLineUpdater::Sessions
{
    explicit Sessions (Console& console) : interruptions (console) {}

    std::unique_ptr<WiredSession> wired;
    std::unique_ptr<WirelessSession> wireless;
    /** Every wait of the run gives up on a request; what it may still stop
        is decided where the request is taken. */
    Interruptions interruptions;
};

CommandLineUpdater::CommandLineUpdater (Console& consoleToUse, Options optionsToUse)
    : console (consoleToUse), options (std::move (optionsToUse))
{
}

CommandLineUpdater::~CommandLineUpdater() = default;

void CommandLineUpdater::fail (const juce::String& line)
{
    console.err ("varnok-update: " + line + "\n");
}

WiredSession& CommandLineUpdater::wiredSession()
{
    if (sessions->wired == nullptr)
        sessions->wired = std::make_unique<WiredSession> (
            options.wiredManager != nullptr ? *options.wiredManager : *DeviceManager::getInstance(),
            options.wiredTiming);
    return *sessions->wired;
}

WirelessSession& CommandLineUpdater::wirelessSession()
{
    if (sessions->wireless == nullptr)
        sessions->wireless = std::make_unique<WirelessSession> (
            options.wirelessManager != nullptr ? *options.wirelessManager : *RTXDeviceManager::getInstance(),
            options.wirelessTiming);
    return *sessions->wireless;
}

int CommandLineUpdater::run (const juce::StringArray& arguments)
{
    const auto invocation = Invocation::parse (arguments);

    if (invocation.error.isNotEmpty())
    {
        fail (invocation.error);
        console.err ("Try \"varnok-update --help\".\n");
        return ExitCode::usage;
    }

    switch (invocation.command)
    {
        case Invocation::Command::help:
            console.out (Invocation::helpText());
            return ExitCode::done;
        case Invocation::Command::version:
            console.out (juce::String ("varnok-update ") + VARNOK_APP_VERSION + "\n");
            return ExitCode::done;
        case Invocation::Command::info:
            return info (invocation.json);
        case Invocation::Command::list:
        case Invocation::Command::update:
        case Invocation::Command::none:
            break;
    }

    const ScopedTraceSink trace (invocation.verbose);
    std::unique_ptr<CommandLineDemo> demo;
    if (invocation.demo)
    {
        demo = std::make_unique<CommandLineDemo>();
        console.err (juce::String (CommandLineDemo::description()) + "\n");
    }

    Sessions runSessions (console);
    sessions = &runSessions;
    const int code = invocation.command == Invocation::Command::list ? list (invocation.json) : update (invocation);
    // The device threads end before the demo's bus goes.
    runSessions.wired.reset();
    runSessions.wireless.reset();
    sessions = nullptr;
    return code;
}

//==============================================================================
std::vector<CommandLineUpdater::Found> CommandLineUpdater::lookFor (const juce::StringArray& names,
                                                                    std::uint32_t waitMs, bool withUnits)
{
    std::vector<Found> found;
    auto& interruptions = sessions->interruptions;
    const auto giveUp = [&interruptions] { return interruptions.pending(); };

    for (const auto& name : names)
    {
        if (giveUp())
            break;

        Found f;
        f.report.name = name;

        if (isWirelessName (name))
        {
            auto& session = wirelessSession();
            const auto look = session.look (waitMs, giveUp);
            if (! look.present)
                continue;

            f.report.wireless = true;
            f.report.mode = "radio module";
            f.report.version = formatVersionWord (look.version);
            f.report.carried = formatVersionWord (look.latest);
            f.report.verdict = versionrules::wirelessVerdict (look.version, look.latest);

            if (withUnits)
                for (const auto& unit : session.listUnits (giveUp))
                    f.report.units.push_back ({ unit.number, unit.name,
                                                unit.hasLinkDate ? linkDateText (unit.linkDate) : juce::String(),
                                                unitStatusText (unit.status) });
        }
        else
        {
            f.wired = wiredSession().look (name, waitMs, giveUp);
            if (! f.wired.present)
                continue;

            f.report.mode = f.wired.inBootloader ? "bootloader" : "application";
            f.report.version = f.wired.device.isNone() ? juce::String() : wiredversions::text (f.wired.device);
            f.report.carried = wiredversions::text (f.wired.carried);
            f.report.verdict = versionrules::wiredVerdict (f.wired.device, f.wired.carried, f.wired.inBootloader);
        }
        found.push_back (f);
    }
    return found;
}

std::vector<CommandLineUpdater::Found> CommandLineUpdater::lookUntilAny (const juce::StringArray& names,
                                                                         std::uint32_t waitMs)
{
    const auto start = juce::Time::getMillisecondCounter();
    for (;;)
    {
        auto found = lookFor (names, 0, false);
        if (! found.empty() || sessions->interruptions.pending()
            || juce::Time::getMillisecondCounter() - start >= waitMs)
            return found;
    }
}

bool CommandLineUpdater::toldAboutAccess (const juce::StringArray& names)
{
    const auto denied = deniedInterface ([&names] (const platform::HidInterfaceInfo& info)
    {
        for (const auto& name : names)
        {
            if (isWirelessName (name) && info.usagePage == HIDNOT_RTX_EAI_USAGE_PAGE)
                return true;
            if (const auto updater = createFirmwareUpdater (name))
                if (info.vendorId == updater->vendorId
                    && (info.productId == updater->productId || info.productId == updater->productId - 1))
                    return true;
        }
        return false;
    });

    if (denied.empty())
        return false;

    fail (accessAdvice (denied));
    return true;
}

//==============================================================================
int CommandLineUpdater::list (bool json)
{
    const auto names = updatableProductNames();
    const auto found = lookFor (names, 0, true);

    if (sessions->interruptions.arrived())
    {
        fail ("cancelled.");
        return ExitCode::failed;
    }

    std::vector<ProductReport> products;
    for (const auto& f : found)
        products.push_back (f.report);

    if (json)
        console.out (reports::listJson (products));
    else if (! products.empty())
        console.out (reports::listText (products));

    if (! products.empty())
        return ExitCode::done;

    if (toldAboutAccess (names))
        return ExitCode::failed;

    if (! json)
        console.err ("No Varnok product is attached.\n");
    return ExitCode::noProduct;
}

bool CommandLineUpdater::confirm (const std::vector<Found>& chosen)
{
    console.out ("About to update:\n");
    for (const auto& f : chosen)
        console.out ("  " + f.report.name + ": "
                     + (f.report.verdict == Verdict::reinstallRequired
                            ? "in its bootloader, reinstall " + f.report.carried
                            : (f.report.version.isNotEmpty() ? f.report.version : juce::String ("no version")) + " -> "
                                  + f.report.carried)
                     + "\n");
    console.out ("Do not unplug a product while its firmware is updating. Go on? [y/N] ");

    juce::String answer;
    const auto got = console.readLine (answer);
    if (got != Console::Answer::line)
        console.out ("\n");

    answer = answer.trim();
    return got == Console::Answer::line && (answer.equalsIgnoreCase ("y") || answer.equalsIgnoreCase ("yes"));
}

int CommandLineUpdater::update (const Invocation& invocation)
{
    juce::StringArray names = updatableProductNames();
    const bool named = invocation.product.isNotEmpty();

    if (named)
    {
        const auto name = catalogueNameFor (invocation.product);
        if (name.isEmpty())
        {
            fail ("no product is called \"" + invocation.product + "\": the products are "
                  + updatableProductNames().joinIntoString (", ") + ".");
            return ExitCode::noProduct;
        }
        names = { name };
    }

    auto& interruptions = sessions->interruptions;
    const auto waitMs = (std::uint32_t) invocation.waitSeconds * 1000u;
    const auto found = named ? lookFor (names, waitMs, false) : lookUntilAny (names, waitMs);

    if (interruptions.arrived())
    {
        fail ("cancelled; nothing was written.");
        return ExitCode::failed;
    }

    if (found.empty())
    {
        if (toldAboutAccess (names))
            return ExitCode::failed;
        fail (named ? "no " + names[0] + " is attached." : juce::String ("no Varnok product is attached."));
        return ExitCode::noProduct;
    }

    std::vector<Found> chosen;
    for (const auto& f : found)
    {
        if (invocation.force || versionrules::needsInstall (f.report.verdict))
            chosen.push_back (f);
        else
            console.out (f.report.name + ": runs " + f.report.version
                         + (f.report.verdict == Verdict::newerThanCarried ? ", newer than the carried " + f.report.carried
                                                                           : ", the carried version")
                         + "; nothing to do (--force installs " + f.report.carried + ").\n");
    }

    if (chosen.empty())
        return ExitCode::nothingToDo;

    if (! invocation.yes && console.inputIsTerminal() && ! confirm (chosen))
    {
        fail ("nothing was updated.");
        return ExitCode::failed;
    }

    if (interruptions.arrived())
    {
        fail ("cancelled; nothing was written.");
        return ExitCode::failed;
    }

    bool allSucceeded = true;
    int nothingDone = 0;
    for (const auto& f : chosen)
    {
        const auto& name = f.report.name;

        // A request that came while another product was being written, or
        // between two updates, lets no further update begin.
        if (interruptions.keptForLater() || interruptions.arrived())
        {
            fail (name + ": not updated: cancelled before its update began.");
            allSucceeded = false;
            interruptions.keepForLater();
            continue;
        }

        ProgressDisplay display (console, name);
        bool succeeded = false, cancelled = false;
        juce::String why;

        if (f.report.wireless)
        {
            const auto outcome = wirelessSession().update (name, display, interruptions);
            if (outcome.nothingToDo)
            {
                // Forced, but the engine found every unit running the carried build.
                console.out (name + ": every unit already runs the carried build; nothing was written.\n");
                ++nothingDone;
                continue;
            }
            succeeded = outcome.succeeded;
            cancelled = outcome.cancelled;
            why = outcome.why;
        }
        else
        {
            const auto outcome = wiredSession().update (name, display, interruptions);
            succeeded = outcome.succeeded;
            cancelled = outcome.cancelled;
            why = outcome.why;
        }

        if (succeeded)
            console.out ("Firmware update is now complete: the " + name + " runs firmware " + f.report.carried + ".\n");
        else if (cancelled)
            fail (name + ": update cancelled before anything was written; it keeps its firmware.");
        else
            fail (name + ": firmware update failed: " + why);

        if (cancelled)
            interruptions.keepForLater();
        allSucceeded = allSucceeded && succeeded;
    }

    if (! allSucceeded)
        return ExitCode::failed;
    return nothingDone == (int) chosen.size() ? ExitCode::nothingToDo : ExitCode::done;
}

//==============================================================================
int CommandLineUpdater::info (bool json)
{
    std::vector<CarriedFirmware> products;

    for (int i = 0; i < numChoosableProducts; ++i)
    {
        const auto name = productNameAt (i);
        const auto updater = createFirmwareUpdater (name);
        if (updater == nullptr || updater->image == nullptr)
            continue;

        products.push_back ({ name, false, wiredversions::text (updater->imageVersion),
                              { { updater->imageSize, sha256Hex (updater->image, updater->imageSize) } } });
    }

    CarriedFirmware wireless { wirelessProductName(), true, formatVersionWord (latestWirelessVersion()), {} };
    for (const auto& image : { varnok::resources::fwuImageA(), varnok::resources::fwuImageB() })
        wireless.images.push_back ({ image.size, sha256Hex (image.data, image.size) });
    products.push_back (wireless);

    console.out (json ? reports::infoJson (products) : reports::infoText (products));
    return ExitCode::done;
}
