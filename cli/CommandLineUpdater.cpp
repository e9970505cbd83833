/*
 * Carries out one varnok-update command and turns its result into an exit code. run parses the
 * arguments, answers help, version, info and history without a device, and for list, report and
 * update sets up the trace sink, the optional demo and the Sessions, which the other methods reach
 * through a member pointer. lookFor gathers what is attached, with versions and verdict; update
 * narrows that down, asks, and hands the products one by one to updateOne, which has them written
 * and adds to the Tally. The sessions must end before the demo, and finish has the last word on
 * the exit code.
 */
#include "cli/CommandLineUpdater.h"

#include "cli/AccessCheck.h"
#include "cli/CommandLineDemo.h"
#include "cli/ExitCode.h"
#include "cli/MessagePump.h"
#include "cli/SignalPoints.h"
#include "platform/Clock.h"
#include "platform/PowerSource.h"
#include "platform/ProductLock.h"
#include "resources/FwuImages.h"
#include "rtx/fwu/FwuNames.h"
#include "rtx/fwu/GfFwu.h"
#include "rtx/gf/GfLock.h"
#include "rtx/gf/GfTrace.h"
#include "rtx/hid/GfWinHidDriver.h"
#include "rtx/hid/HidNot.h"
#include "ui/catalogue/ProductCatalogue.h"
#include "ui/outcomes/SupportReport.h"
#include "ui/outcomes/UpdateHistory.h"
#include "ui/versions/UpdateConditions.h"
#include "ui/versions/WiredVersions.h"
#include "usb/FirmwareUpdaterFactory.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cstdio>

namespace
{
void dropTraceLine (const char*, std::size_t) {}

/** The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits, as
    `sha256sum` prints it: a person can compare a carried image with the
    maker's published digest or with an image file. */
juce::String sha256Hex (const void* data, std::size_t size)
{
    return juce::SHA256 (data, size).toHexString();
}

void traceToStandardError (const char* text, std::size_t length)
{
    std::fwrite (text, 1, length, stderr);
}

/** The radio side's trace lines would mix into the listing or the JSON on
    standard output: they are dropped, or go to standard error. */
class ScopedTraceSink final
{
public:
    // GfTraceSink is a global, so the sink found here is put back at the end. In run this object
    // is declared before the demo and the sessions and therefore destroyed after both, so what
    // they trace while closing goes the same way.
    explicit ScopedTraceSink (bool toStandardError) : previous (GfTraceSink)
    {
        GfTraceSink = toStandardError ? &traceToStandardError : &dropTraceLine;
    }
    ~ScopedTraceSink() { GfTraceSink = previous; }

private:
    GfTraceSinkFn previous;
};

juce::String unitStatusText (int status)
{
    // Units are heard of with nothing to offer them, so the engine reports
    // that it found no files for them; that says only that the unit is there.
    if (status == FWU_STATUS_NO_FILES_FOUND)
        return "present";
    return FwuStatusText ((unsigned) status);
}

bool isWirelessName (const juce::String& name) { return name == wirelessProductName(); }

/** The interface the radio side has chosen among several modules. */
std::string selectedModulePath()
{
    GfLock();
    // The path is copied into a string of its own before the unlock, so the caller holds nothing
    // that belongs to the driver.
    const std::string path (WinHidDevicePath (&GfWinHidDriver.common));
    GfUnlock();
    return path;
}

juce::var eventObject (const juce::String& kind)
{
    // DynamicObject is reference-counted and the var returned below takes the reference, so there
    // is nothing to delete.
    auto* o = new juce::DynamicObject();
    o->setProperty ("schema", reports::schemaVersion);
    o->setProperty ("event", kind);
    return juce::var (o);
}

/** How one product's update ended, as update --json tells it. */
juce::String outcomeLine (const juce::String& id, const juce::String& name, const juce::String& result,
                          const juce::var& reason, const juce::String& message)
{
    auto event = eventObject ("outcome");
    // Borrowed from the var: event has to live for as long as o is used.
    auto* o = event.getDynamicObject();
    o->setProperty ("id", id);
    o->setProperty ("name", name);
    o->setProperty ("result", result);
    o->setProperty ("reason", reason);
    o->setProperty ("message", message);
    return reports::oneLine (event);
}
} // namespace

//==============================================================================
struct CommandLineUpdater::Found
{
    ProductReport report;
    // Filled for wired products only; a wireless one leaves it as constructed.
    WiredSession::Look wired;
    /** Its interface as it was found; its path is empty when that could not
        be told (a product that appeared among others alike while waited for). */
    AttachedInterface interface;
    /** How the lines about it name it: with its id when another product of
        its name is found too. */
    juce::String label;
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
    // Passed to each enumeration of the run, so that a module which the radio side has since
    // opened for itself keeps the serial read at the first one, and with it the same id.
    SerialsRead serialsRead;
};

/** What became of the products of one update command. */
struct CommandLineUpdater::Tally
{
    int updated = 0, failed = 0, cancelled = 0, skipped = 0;
    /** "Skylet — no capability" for each failed product. */
    juce::StringArray failures;
    /** Why the command as a whole ended early, if it did. */
    juce::String message;
    /** More than one product was to be updated. */
    bool several = false;

    // With 2 updated, 1 failed and 1 cancelled the line reads "2 updated, 1 failed, 1 cancelled: "
    // and then the failures. Skipped products are not mentioned here; the JSON summary does count
    // them.
    juce::String summaryLine() const
    {
        juce::String line;
        line << updated << " updated, " << failed << " failed";
        if (cancelled > 0)
            line << ", " << cancelled << " cancelled";
        if (! failures.isEmpty())
            line << ": " << failures.joinIntoString ("; ");
        return line;
    }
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

// The command's own code stands only if the console could write everything. A failed write turns
// even done into failed, so that a script does not take a cut-off listing for a whole one.
int CommandLineUpdater::finish (int code)
{
    if (! console.writeFailed())
        return code;

    // A stream whose reader has gone still makes the run fail, but without a message, and nothing
    // is sent to a standard error that cannot take it.
    for (const auto& f : console.writeFailures())
        if (! f.readerGone && console.errorWritable())
            console.err ("varnok-update: cannot write to " + f.stream + ": " + f.reason + ".\n");
    return ExitCode::failed;
}

// Dereferences sessions, so it may be called only while run has that pointer set. A manager given
// in the options takes the place of the shared instance.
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
    // Made on first use only: a run that asks for a wired product by name does not create this
    // session.
    if (sessions->wireless == nullptr)
        sessions->wireless = std::make_unique<WirelessSession> (
            options.wirelessManager != nullptr ? *options.wirelessManager : *RTXDeviceManager::getInstance(),
            options.wirelessTiming);
    return *sessions->wireless;
}

int CommandLineUpdater::run (const juce::StringArray& arguments)
{
    const auto invocation = Invocation::parse (arguments);
    signalpoints::reached ("parsed");

    if (invocation.error.isNotEmpty())
    {
        fail (invocation.error);
        console.err ("Try \"varnok-update --help\".\n");
        return finish (ExitCode::usage);
    }

    switch (invocation.command)
    {
        case Invocation::Command::help:
            console.out (Invocation::helpText());
            return finish (ExitCode::done);
        case Invocation::Command::version:
            console.out (juce::String ("varnok-update ") + VARNOK_APP_VERSION + "\n");
            return finish (ExitCode::done);
        case Invocation::Command::info:
            return finish (info (invocation.json));
        case Invocation::Command::history:
            return finish (history (invocation.json));
        // These need the devices and go on below the switch. none takes the same way and would end
        // in list.
        case Invocation::Command::report:
        case Invocation::Command::list:
        case Invocation::Command::update:
        case Invocation::Command::none:
            break;
    }

    const bool updating = invocation.command == Invocation::Command::update;
    // JSON counts for the style with update alone, since list --json writes a single document and
    // shows no progress. otherProgramsLetGo, update and updateOne read style, so it has to be set
    // before they run.
    style = ProgressDisplay::styleFor (console, updating && invocation.json, invocation.quiet);

    const ScopedTraceSink trace (invocation.verbose);
    // Declared before runSessions, so that the simulated bus outlives the sessions even if an
    // exception leaves this function early.
    std::unique_ptr<CommandLineDemo> demo;
    if (invocation.demo)
    {
        juce::String complaint;
        // A failure case given in the options goes before VARNOK_DEMO_FAIL; the variable is then
        // not read and there can be no complaint.
        const auto failure = options.demoFailure.has_value() ? *options.demoFailure
                                                             : CommandLineDemo::failureAskedFor (complaint);
        demo = std::make_unique<CommandLineDemo> (failure, options.demoAtRealPace);
        if (complaint.isNotEmpty())
            console.err (complaint + "\n");
        // Goes to standard error, so that JSON on standard output can still be parsed.
        console.err (demo->description() + "\n");
    }
    signalpoints::reached ("devices");

    Sessions runSessions (console);
    // Points into this stack frame. The methods called below depend on it, and it is cleared again
    // before run returns.
    sessions = &runSessions;
    Tally tally;
    const int code = updating                                          ? update (invocation, tally)
                     : invocation.command == Invocation::Command::report ? report (invocation.reportFile)
                                                                         : list (invocation.json);
    // The device threads end before the demo's bus goes.
    runSessions.wired.reset();
    runSessions.wireless.reset();
    sessions = nullptr;

    if (updating && invocation.json)
    {
        // The last event, written also when update ended early: the counts then cover what was
        // reached, and message gives the reason if update ended through its ending helper, else
        // null.
        auto summary = eventObject ("summary");
        auto* o = summary.getDynamicObject();
        o->setProperty ("updated", tally.updated);
        o->setProperty ("failed", tally.failed);
        o->setProperty ("cancelled", tally.cancelled);
        o->setProperty ("skipped", tally.skipped);
        // Worked out as finish will do it. Should writing this very line fail, finish still
        // returns failed.
        o->setProperty ("exit", console.writeFailed() ? ExitCode::failed : code);
        o->setProperty ("message", tally.message.isNotEmpty() ? juce::var (tally.message) : juce::var());
        console.out (reports::oneLine (summary));
    }
    return finish (code);
}

//==============================================================================
std::vector<CommandLineUpdater::Found> CommandLineUpdater::lookFor (const juce::StringArray& names,
                                                                    std::uint32_t waitMs, bool withUnits)
{
    // Builds a Found for each product present, in the order of names. With one interface or none
    // the session may wait up to waitMs; several alike are looked at one by one, each with the
    // others' paths excluded. The wait holds per name, so with several absent names it adds up;
    // lookUntil passes 0 and does the waiting itself. A request to stop ends the search with what
    // was found so far.
    std::vector<Found> found;
    auto& interruptions = sessions->interruptions;
    const auto giveUp = [&interruptions] { return interruptions.pending(); };
    // On the first look this comes before any session exists, while a module can still be opened
    // and asked for its serial.
    const auto attached = attachedInterfaces (&sessions->serialsRead);

    const auto identify = [] (Found& f, const AttachedInterface& interface, const std::vector<AttachedInterface>& all)
    {
        f.interface = interface;
        f.report.id = identityOf (interface, all);
        f.report.serial = interface.serial;
        f.report.path = interface.path;
    };

    const auto describeWired = [] (Found& f)
    {
        // Reads f.wired, so the look must have been stored there first. A device without a version
        // gets an empty text, which confirm prints as "no version" unless the verdict asks for a
        // reinstall.
        f.report.mode = f.wired.inBootloader ? "bootloader" : "application";
        f.report.version = f.wired.device.isNone() ? juce::String() : wiredversions::text (f.wired.device);
        f.report.carried = wiredversions::text (f.wired.carried);
        f.report.verdict = versionrules::wiredVerdict (f.wired.device, f.wired.carried, f.wired.inBootloader);
    };

    for (const auto& name : names)
    {
        if (giveUp())
            break;

        if (isWirelessName (name))
        {
            auto& session = wirelessSession();
            const auto look = session.look (waitMs, giveUp);
            if (! look.present)
                continue;

            Found f;
            f.report.name = name;
            f.report.wireless = true;
            f.report.mode = "radio module";
            f.report.version = formatVersionWord (look.version);
            f.report.carried = formatVersionWord (look.latest);
            f.report.verdict = versionrules::wirelessVerdict (look.version, look.latest);

            // Its module: the only one attached, or the one the radio side chose.
            auto all = attached;
            auto modules = interfacesOf (name, all);
            // The module may have appeared during the wait, after the enumeration above, so the
            // system is asked again. The assignment inside the call renews all as well, because
            // identify must compare the module with the list it came from.
            if (modules.empty())
                modules = interfacesOf (name, all = attachedInterfaces (&sessions->serialsRead));
            if (modules.size() > 1)
            {
                // Only the module whose path the radio side reports is kept. If none matches, the
                // list ends up empty and the product is reported without id, serial and path.
                const auto chosen = selectedModulePath();
                modules.erase (std::remove_if (modules.begin(), modules.end(),
                                               [&chosen] (const AttachedInterface& m) { return m.path != chosen; }),
                               modules.end());
            }
            if (modules.size() == 1)
                identify (f, modules[0], all);
            // Has to follow identify, which fills in the serial and the path repeated here.
            f.report.radioModule = ProductReport::RadioModule { f.report.serial, f.report.path, f.report.version };

            // Only attachedProducts, for list and report, asks for the units; the looks made for
            // an update leave them out.
            if (withUnits)
                for (const auto& unit : session.listUnits (giveUp))
                    f.report.units.push_back ({ unit.number, unit.name,
                                                unit.hasLinkDate ? reports::linkTimeIso (unit.linkDate) : juce::String(),
                                                unitStatusText (unit.status) });
            found.push_back (f);
            continue;
        }

        auto mine = interfacesOf (name, attached);
        // With one interface or none there is no twin to exclude, and the session can wait for the
        // product to be plugged in.
        if (mine.size() <= 1)
        {
            Found f;
            f.report.name = name;
            f.wired = wiredSession().look (name, waitMs, giveUp);
            if (! f.wired.present)
                continue;

            auto all = attached;
            // A product that came during the wait is identified from a new enumeration. If several
            // alike came, none can be named as the one looked at: the interface stays empty and
            // the report has no id.
            if (mine.empty())
                mine = interfacesOf (name, all = attachedInterfaces (&sessions->serialsRead));
            if (mine.size() == 1)
                identify (f, mine[0], all);
            describeWired (f);
            found.push_back (f);
            continue;
        }

        // Several alike: each is looked at with the others left alone.
        for (const auto& interface : mine)
        {
            if (giveUp())
                break;
            std::vector<std::string> others;
            othersThan (interface, attached, others);

            Found f;
            f.report.name = name;
            // No wait here: the interface was in the list a moment ago, and one that has gone
            // since is simply left out.
            f.wired = wiredSession().look (name, 0, giveUp, others);
            if (! f.wired.present)
                continue;
            identify (f, interface, attached);
            describeWired (f);
            found.push_back (f);
        }
    }

    // Needs the finished list, as a label depends on how many share the name. Two products of one
    // name with the ids 12 and 15 get "(12)" and "(15)" after it; a single one keeps the bare
    // name.
    for (auto& f : found)
    {
        const auto alike = std::count_if (found.begin(), found.end(),
                                          [&f] (const Found& other) { return other.report.name == f.report.name; });
        f.label = alike > 1 && f.report.id.isNotEmpty() ? f.report.name + " (" + f.report.id + ")" : f.report.name;
    }
    return found;
}

std::vector<CommandLineUpdater::Found> CommandLineUpdater::lookUntil (
    const juce::StringArray& names, std::uint32_t waitMs, const std::function<bool (const std::vector<Found>&)>& accept)
{
    // Repeats a look that does not wait until accept is content, a stop is requested or the time
    // is up. The look comes before the time check, so a waitMs of 0 still gives one full look. On
    // a time-out the last list is returned although accept refused it, so callers must test what
    // they get.
    const auto start = juce::Time::getMillisecondCounter();
    for (;;)
    {
        auto found = lookFor (names, 0, false);
        // The unsigned difference stays right when the millisecond counter wraps: a start at
        // 4294967290 and a reading of 10 give 16 ms.
        if (accept (found) || sessions->interruptions.pending()
            || juce::Time::getMillisecondCounter() - start >= waitMs)
            return found;
    }
}

// Only looks at the lock and does not take it. False means that the time ran out or that a stop
// was requested; the caller tells the two apart by asking interruptions.
bool CommandLineUpdater::otherProgramsLetGo (std::uint32_t waitMs)
{
    auto& lock = platform::productLockBackend();
    if (! lock.heldElsewhere())
        return true;
    if (waitMs == 0)
        return false;

    if (style != ProgressDisplay::Style::json && style != ProgressDisplay::Style::quiet)
        console.err (updateconditions::anotherProgramLine() + " Waiting up to " + juce::String (waitMs / 1000)
                     + " s for it to finish.\n");

    // The system tells nobody when the lock is let go: it is looked at
    // each slice of the message loop.
    auto& interruptions = sessions->interruptions;
    const auto start = platform::tickCountMs();
    bool free = false;
    MessagePump::runUntil ([&]
    {
        // Read before the time is checked, so a lock let go in the last slice still counts as
        // free.
        free = ! lock.heldElsewhere();
        return free || interruptions.pending() || platform::tickCountMs() - start >= waitMs;
    }, MessagePump::noLimit);
    return free;
}

// Meant for when a look has found nothing. True means that the message is already written and the
// caller should end as failed instead of saying that no product is attached.
bool CommandLineUpdater::toldAboutAccess (const juce::StringArray& names)
{
    const auto denied = deniedInterface ([&names] (const platform::HidInterfaceInfo& info)
    {
        for (const auto& name : names)
        {
            if (isWirelessName (name) && info.usagePage == HIDNOT_RTX_EAI_USAGE_PAGE)
                return true;
            // A name without an updater is passed over. A wired product matches under its
            // updater's id or the one just below, so an id of 0x0102 would match 0x0102 and
            // 0x0101.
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
    // Its requests would reach a product that the other program is writing.
    if (platform::productLockBackend().heldElsewhere())
    {
        fail (updateconditions::anotherProgramLine());
        return ExitCode::failed;
    }
    const auto attached = attachedProducts (names);
    if (! attached)
        return ExitCode::failed;
    const auto& products = *attached;

    // JSON is written for an empty list too, so that a script gets a document along with the exit
    // code. In text, an empty list leaves standard output empty.
    if (json)
        console.out (reports::listJson (products));
    else if (! products.empty())
        console.out (reports::listText (products));

    if (! products.empty())
        return ExitCode::done;

    // Asked before the product is called absent: an interface that may not be opened looks absent
    // to the search, and the exit code then has to be failed, not noProduct.
    if (toldAboutAccess (names))
        return ExitCode::failed;

    if (! json)
        console.err ("No Varnok product is attached.\n");
    return ExitCode::noProduct;
}

// True only for a complete line that says y or yes, in capitals or not and with blanks around it
// ignored. An empty line, or a read that gave no line, counts as no.
bool CommandLineUpdater::confirm (const std::vector<Found>& chosen)
{
    // Asked on standard error: standard output may be a log or a pipe, and
    // the question is for the person at the terminal.
    console.err ("About to update:\n");
    for (const auto& f : chosen)
        console.err ("  " + f.label + ": "
                     + (f.report.verdict == Verdict::reinstallRequired
                            ? "in its bootloader, reinstall " + f.report.carried
                            : (f.report.version.isNotEmpty() ? f.report.version : juce::String ("no version")) + " -> "
                                  + f.report.carried)
                     + "\n");
    console.err ("Do not unplug a product while its firmware is updating. Go on? [y/N] ");

    juce::String answer;
    const auto got = console.readLine (answer);
    // With no line typed, the cursor still stands behind the question; this puts the next message
    // on a line of its own.
    if (got != Console::Answer::line)
        console.err ("\n");

    answer = answer.trim();
    return got == Console::Answer::line && (answer.equalsIgnoreCase ("y") || answer.equalsIgnoreCase ("yes"));
}

int CommandLineUpdater::update (const Invocation& invocation, Tally& tally)
{
    // The steps keep a fixed order: wait for the lock, look for the products, choose, check the
    // power, ask, write. No firmware is written before the loop at the end, so each return ahead
    // of it leaves the products as they were.
    auto names = updatableProductNames();
    const auto& typed = invocation.product;
    // The typed word is tried as a product name first, and only one that names no product is taken
    // as an id. So one of catalogueName and wantedId is filled when something was typed, and
    // neither when nothing was.
    const auto catalogueName = typed.isNotEmpty() ? catalogueNameFor (typed) : juce::String();
    const auto wantedId = typed.isNotEmpty() && catalogueName.isEmpty() ? typed : juce::String();
    auto waitMs = (std::uint32_t) invocation.waitSeconds * 1000u;
    auto& interruptions = sessions->interruptions;

    // Writes the reason to standard error, keeps it for the JSON summary and hands the code back,
    // so that one return statement does all of it.
    const auto ending = [this, &tally] (const juce::String& why, int code)
    {
        tally.message = why;
        fail (why);
        return code;
    };

    // The serial is accepted next to the id because two products with the same serial have their
    // paths as ids. Typing that serial then matches both and leads to the message that asks for a
    // path.
    const auto hasWantedId = [&wantedId] (const Found& f)
    {
        return f.report.id == wantedId || (f.report.serial.isNotEmpty() && f.report.serial == wantedId)
               || (f.report.path.isNotEmpty() && f.report.path == wantedId);
    };

    // No product is looked at while another program of ours updates one:
    // the look itself would send requests to a product being written.
    const auto lockWaitStart = platform::tickCountMs();
    if (! otherProgramsLetGo (waitMs))
        return ending (interruptions.arrived() ? juce::String ("cancelled; nothing was written.")
                                               : updateconditions::anotherProgramLine(),
                       ExitCode::failed);
    // The wait for the lock is taken off the wait for the product: of 30000 ms with 12000 spent,
    // 18000 remain. The comparison holds an overrun at 0, which still allows one look.
    const auto waitedMs = platform::tickCountMs() - lockWaitStart;
    waitMs = waitedMs < waitMs ? waitMs - waitedMs : 0;

    if (catalogueName.isNotEmpty())
    {
        names = { catalogueName };
    }
    else if (wantedId.isNotEmpty())
    {
        // An id belongs to an attached interface, whose kind says where to look.
        juce::StringArray kinds;
        const auto attached = attachedInterfaces (&sessions->serialsRead);
        for (const auto& a : attached)
            if (identityOf (a, attached) == wantedId || a.serial == wantedId || juce::String (a.path) == wantedId)
                kinds.addIfNotAlreadyThere (a.product);

        // With time left to wait, an unknown id is no error yet: the device may still be plugged
        // in. Its kind is not known until then, so names keeps all products.
        if (kinds.isEmpty() && waitMs == 0)
            return ending ("no product is called \"" + typed + "\", and no attached product has that id: the products "
                           "are " + names.joinIntoString (", ") + "; \"varnok-update list\" shows the ids.",
                           ExitCode::noProduct);
        if (! kinds.isEmpty())
            names = kinds;
    }

    std::vector<Found> found;
    if (wantedId.isNotEmpty())
    {
        found = lookUntil (names, waitMs, [&] (const std::vector<Found>& all)
                           { return std::any_of (all.begin(), all.end(), hasWantedId); });
        // lookUntil also returns when its time is up, possibly with other products only. Removing
        // them leaves the list empty, which is reported below as an id that is not attached.
        found.erase (std::remove_if (found.begin(), found.end(), [&] (const Found& f) { return ! hasWantedId (f); }),
                     found.end());
    }
    else if (catalogueName.isNotEmpty())
    {
        // A single name can be waited for inside its session. With several, each absent one would
        // use up the whole wait in turn, which is why the other two cases poll through lookUntil.
        found = lookFor (names, waitMs, false);
    }
    else
    {
        found = lookUntil (names, waitMs, [] (const std::vector<Found>& all) { return ! all.empty(); });
    }
    signalpoints::reached ("found");

    // A request cuts the search short, so an empty or partial list proves nothing. This has to be
    // tested before anything is reported as not attached.
    if (interruptions.arrived())
        return ending ("cancelled; nothing was written.", ExitCode::failed);

    if (found.empty())
    {
        if (toldAboutAccess (names))
            return ExitCode::failed;
        return ending (wantedId.isNotEmpty() ? "no attached product has the id \"" + wantedId + "\"."
                       : catalogueName.isNotEmpty() ? "no " + catalogueName + " is attached."
                                                    : juce::String ("no Varnok product is attached."),
                       ExitCode::noProduct);
    }

    // Several products with the id are not all updated, as one was asked for. Nothing is picked
    // here; the paths listed tell them apart.
    if (wantedId.isNotEmpty() && found.size() > 1)
    {
        juce::StringArray paths;
        for (const auto& f : found)
            paths.add (f.report.path);
        return ending ("\"" + wantedId + "\" is the id of " + juce::String ((int) found.size())
                       + " attached products; choose one by its path: " + paths.joinIntoString (", ") + ".",
                       ExitCode::usage);
    }

    std::vector<Found> chosen;
    for (const auto& f : found)
    {
        // With --force each product found is taken, even one that runs a newer version than the
        // carried one; otherwise the verdict decides.
        if (invocation.force || versionrules::needsInstall (f.report.verdict))
        {
            chosen.push_back (f);
            continue;
        }

        const auto line = f.label + ": runs " + f.report.version
                          + (f.report.verdict == Verdict::newerThanCarried
                                 ? ", newer than the carried " + f.report.carried
                                 : juce::String (", the carried version"))
                          + "; nothing to do (--force installs " + f.report.carried + ").";
        ++tally.skipped;
        // A skipped product gets its outcome event too, with the verdict as the reason.
        if (style == ProgressDisplay::Style::json)
        {
            console.out (outcomeLine (f.report.id, f.report.name, "skipped", reports::verdictWord (f.report.verdict),
                                      line));
        }
        else if (style != ProgressDisplay::Style::quiet)
        {
            console.out (line + "\n");
        }
    }

    // Comes before the power check and the question, so a run with nothing to write needs neither
    // a charged battery nor a person.
    if (chosen.empty())
        return ExitCode::nothingToDo;

    // These products draw their power from the computer: a laptop that runs
    // flat half-way leaves one half-written.
    if (! invocation.ignorePower)
    {
        const auto power = updateconditions::powerLine (platform::powerBackend().read());
        // powerLine gives the reason for holding back, or an empty text when the update may go on.
        if (power.isNotEmpty())
            return ending (power, ExitCode::failed);
    }

    if (! invocation.yes)
    {
        // As package tools do: with no person to answer, nothing is written.
        if (! console.inputIsTerminal() || ! console.errorIsTerminal())
            return ending ("nobody can answer the question; add --yes to update without asking.", ExitCode::usage);
        // A no ends as failed, not as done, so that a calling script can see that the update did
        // not take place.
        if (! confirm (chosen))
            return ending ("nothing was updated.", ExitCode::failed);
    }
    signalpoints::reached ("asked");

    // A request may have come while the question stood open; it then outweighs a yes.
    if (interruptions.arrived())
        return ending ("cancelled; nothing was written.", ExitCode::failed);

    tally.several = chosen.size() > 1;
    for (const auto& f : chosen)
    {
        // A request that came while another product was being written, or
        // between two updates, lets no further update begin.
        if (interruptions.keptForLater() || interruptions.arrived())
        {
            const auto line = f.label + ": not updated: cancelled before its update began.";
            fail (line);
            ++tally.cancelled;
            // Keeps the request standing for the next turn of the loop, so that each remaining
            // product is reported as cancelled as well.
            interruptions.keepForLater();
            if (style == ProgressDisplay::Style::json)
            {
                console.out (outcomeLine (f.report.id, f.report.name, "cancelled", "not started", line));
            }
            continue;
        }
        updateOne (f, f.label, tally);
    }

    if (tally.several && style != ProgressDisplay::Style::json)
        console.out (tally.summaryLine() + "\n");

    // One product that failed or was cancelled fails the command, however many were updated: 2
    // updated and 1 failed gives failed. With neither, a count of 0 updated means that what was
    // chosen turned out to run the carried build already.
    if (tally.failed + tally.cancelled > 0)
        return ExitCode::failed;
    return tally.updated == 0 ? ExitCode::nothingToDo : ExitCode::done;
}

// Has one product updated by its session and puts the outcome into the message, the tally, the
// history record and the JSON event, which have to agree. It returns nothing: update takes its
// exit code from the tally.
void CommandLineUpdater::updateOne (const Found& f, const juce::String& label, Tally& tally)
{
    const auto& name = f.report.name;
    auto& interruptions = sessions->interruptions;
    const bool json = style == ProgressDisplay::Style::json;

    if (json)
    {
        auto event = eventObject ("chosen");
        auto* o = event.getDynamicObject();
        o->setProperty ("id", f.report.id);
        o->setProperty ("name", name);
        o->setProperty ("product", reports::productJson (f.report));
        console.out (reports::oneLine (event));
    }

    ProgressDisplay display (console, name, style, f.report.id);
    history::Recorder record ("command line", name, f.report.wireless ? "wireless" : "wired");
    record.record.device = f.report.id;
    record.record.before = f.report.version;
    record.record.carried = f.report.carried;
    bool succeeded = false, cancelled = false, nothingToDo = false;
    // why completes the sentence shown to the person; brief is the short reason for the tally, the
    // history and the JSON event.
    juce::String why, brief;

    if (f.report.wireless)
    {
        const auto outcome = wirelessSession().update (name, display, interruptions);
        succeeded = outcome.succeeded;
        cancelled = outcome.cancelled;
        // Set by the wireless side alone; the wired branch leaves it false.
        nothingToDo = outcome.nothingToDo;
        why = outcome.why;
        brief = outcome.brief;
    }
    else
    {
        // Identical products beside it are left alone; the interfaces are
        // looked at again, as one updated before may have a new one now.
        std::vector<std::string> others;
        // An empty path means that the look could not tell which interface it saw: the check is
        // then passed over, nothing is excluded and the session goes by the name. With a path,
        // othersThan looks for the target again and collects its twins; if the target has gone,
        // the update fails without the session being called.
        if (! f.interface.path.empty() && ! othersThan (f.interface, attachedInterfaces (&sessions->serialsRead), others))
        {
            why = "it is no longer attached.";
            brief = "no longer attached";
        }
        else
        {
            const auto outcome = wiredSession().update (name, display, interruptions, others);
            succeeded = outcome.succeeded;
            cancelled = outcome.cancelled;
            why = outcome.why;
            brief = outcome.brief;
        }
    }

    juce::String result, line;
    // The order of the tests decides if more than one flag is set: nothing to do goes before
    // success, and success before cancelled. With no flag set, the update counts as failed.
    if (nothingToDo)
    {
        // Forced, but the engine found every unit running the carried build.
        result = "skipped";
        brief = "every unit already runs the carried build";
        line = label + ": every unit already runs the carried build; nothing was written.";
        ++tally.skipped;
        if (! json && style != ProgressDisplay::Style::quiet)
            console.out (line + "\n");
    }
    else if (succeeded)
    {
        result = "updated";
        line = "Firmware update is now complete: the " + label + " runs firmware " + f.report.carried + ".";
        ++tally.updated;
        // Quiet, the last line of a run of several is its summary.
        if (! json && ! (style == ProgressDisplay::Style::quiet && tally.several))
            console.out (line + "\n");
    }
    else if (cancelled)
    {
        result = "cancelled";
        brief = "cancelled before anything was written";
        line = label + ": update cancelled before anything was written; it keeps its firmware.";
        ++tally.cancelled;
        // The request has ended this product's update; kept, it also stops the loop in update from
        // starting the next one.
        interruptions.keepForLater();
        fail (line);
    }
    else
    {
        result = "failed";
        line = label + ": firmware update failed: " + why;
        ++tally.failed;
        // The dash is given as UTF-8 bytes through CharPointer_UTF8, because juce::String expects
        // plain ASCII from an ordinary char literal.
        tally.failures.add (label + " " + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")) + " " + brief);
        fail (line);
    }

    // The carried version is entered as read back only after a success.
    if (succeeded)
        record.record.readBack = f.report.carried;
    history::Store store;
    // The history says "up to date" where the console and the JSON event say skipped, and a
    // success is stored without a reason. A warning about the store is only printed: the tally is
    // already settled and does not change.
    record.finish (nothingToDo ? juce::String ("up to date") : result, succeeded ? juce::String() : brief, store,
                   [this] (const juce::String& warning) { warnAboutHistory (warning); });

    if (json)
    {
        // An empty brief becomes null, so a reader of the JSON need not tell an empty reason from
        // a missing one.
        console.out (outcomeLine (f.report.id, name, result, brief.isNotEmpty() ? juce::var (brief) : juce::var(),
                                  line));
    }
}

void CommandLineUpdater::warnAboutHistory (const juce::String& warning)
{
    console.err ("varnok-update: warning: " + warning + " The update is not affected.\n");
}

//==============================================================================
int CommandLineUpdater::history (bool json)
{
    const history::Store store;
    const auto contents = store.load();

    if (json)
    {
        juce::Array<juce::var> records;
        // Reverse iteration puts the record stored last at the top, as the text listing below
        // does. Each record goes through toLine and is parsed again, so the document has the very
        // fields that toLine writes.
        for (auto r = contents.records.rbegin(); r != contents.records.rend(); ++r)
            records.add (juce::JSON::parse (history::toLine (*r)));
        auto* o = new juce::DynamicObject();
        // From here on the var holds the reference that keeps the object alive while o is used.
        juce::var document (o);
        o->setProperty ("schema", reports::schemaVersion);
        o->setProperty ("history", records);
        o->setProperty ("damaged_lines", contents.damagedLines);
        console.out (juce::JSON::toString (document) + "\n");
    }
    else if (contents.records.empty())
    {
        console.out ("No update has been recorded yet.\n");
    }
    else
    {
        for (auto r = contents.records.rbegin(); r != contents.records.rend(); ++r)
        {
            juce::String line;
            line << r->start << "  " << r->product;
            if (r->device.isNotEmpty())
                line << " (" << r->device << ")";
            // A record without a version before, with 2.10 carried and 12340 ms taken, reads "? to
            // 2.10" and ends in "12.3 s".
            line << "  " << (r->before.isNotEmpty() ? r->before : juce::String ("?")) << " to "
                 << (r->carried.isNotEmpty() ? r->carried : juce::String ("?")) << "  " << r->outcome;
            if (r->reason.isNotEmpty())
                line << ": " << r->reason;
            line << "  (" << r->from << ", " << juce::String ((double) r->durationMs / 1000.0, 1) << " s)\n";
            console.out (line);
        }
    }

    // Told on standard error in both formats, and no reason to fail: the records that could be
    // read have been shown.
    if (contents.damagedLines > 0)
        console.err ("varnok-update: " + juce::String (contents.damagedLines) + " damaged line"
                     + (contents.damagedLines == 1 ? " of the history was" : "s of the history were") + " skipped.\n");
    return ExitCode::done;
}

// An empty optional means that the look was interrupted and that this has been said already. An
// empty vector means that the look was finished and found nothing. Callers have to keep the two
// apart, since only the first is a failure here.
std::optional<std::vector<ProductReport>> CommandLineUpdater::attachedProducts (const juce::StringArray& names)
{
    const auto found = lookFor (names, 0, true);
    if (sessions->interruptions.arrived())
    {
        fail ("cancelled.");
        return std::nullopt;
    }

    std::vector<ProductReport> products;
    for (const auto& f : found)
        products.push_back (f.report);
    return products;
}

int CommandLineUpdater::report (const juce::String& fileName)
{
    const auto names = updatableProductNames();
    const auto attached = attachedProducts (names);
    if (! attached)
        return ExitCode::failed;
    const auto& products = *attached;

    support::ReportParts parts;
    parts.from = "command line";
    // Having no product attached is no error for a report: the text says so, and the other parts
    // are written all the same.
    parts.attached = products.empty() ? juce::String ("No Varnok product is attached.\n") : reports::listText (products);
    parts.carried = reports::infoText (carriedFirmware());

    const auto name = fileName.isNotEmpty() ? fileName : support::defaultReportName (juce::Time::getCurrentTime());
    // A relative name counts from the current directory; getChildFile takes an absolute path as it
    // is.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
    juce::String why;
    if (! support::writeReport (file, support::buildReport (parts, history::Store(), support::currentTraceFile()), why))
    {
        fail ("the report could not be written to " + name + ": " + why + ".");
        return ExitCode::failed;
    }
    console.out ("Report written to " + name + ".\n");
    return ExitCode::done;
}

//==============================================================================
std::vector<CarriedFirmware> CommandLineUpdater::carriedFirmware() const
{
    // Lists the wired products in catalogue order, with one image each, and the wireless product
    // last. It reads only what the program carries, so its result does not depend on what is
    // plugged in.
    std::vector<CarriedFirmware> products;

    for (int i = 0; i < numChoosableProducts; ++i)
    {
        const auto name = productNameAt (i);
        const auto updater = createFirmwareUpdater (name);
        // Without an updater or an image there are no bytes to digest, so the product is left out
        // of the list.
        if (updater == nullptr || updater->image == nullptr)
            continue;

        products.push_back ({ name, false, wiredversions::text (updater->imageVersion),
                              { { updater->imageSize, sha256Hex (updater->image, updater->imageSize) } } });
    }

    CarriedFirmware wireless { wirelessProductName(), true, formatVersionWord (latestWirelessVersion()), {} };
    // Both images stand under the one wireless version, each with its own size and digest.
    for (const auto& image : { varnok::resources::fwuImageA(), varnok::resources::fwuImageB() })
        wireless.images.push_back ({ image.size, sha256Hex (image.data, image.size) });
    products.push_back (wireless);
    return products;
}

int CommandLineUpdater::info (bool json)
{
    // run calls this before the sessions exist, so carriedFirmware must not come to rely on the
    // sessions pointer.
    const auto products = carriedFirmware();
    console.out (json ? reports::infoJson (products) : reports::infoText (products));
    return ExitCode::done;
}
