// varnok-update against the simulated bus: what list says in both forms, the
// outcomes of update and their exit codes, the progress in both forms, and
// what an interruption request may still stop.
#include "CliTestSupport.h"

#include "cli/ExitCode.h"
#include "resources/FirmwareImages.h"
#include "rtx/fwu/FwuMail.h"

#include <cerrno>

using namespace clitest;

namespace
{
/** The product of the JSON listing with that name, or void. */
juce::var productNamed (const juce::var& listing, const juce::String& name)
{
    // A listing without a products array, or text that was not JSON at all, gives a null array
    // here and falls through to the void result. Callers therefore test isObject() before they
    // read any field. With two entries of one name the first is returned.
    if (auto* products = listing["products"].getArray())
        for (const auto& p : *products)
            if (p["name"].toString() == name)
                return p;
    return {};
}

//==============================================================================
TEST (CommandLineList, NothingAttachedSaysSoAndGivesAnEmptyArray)
{
    CliRig rig;
    EXPECT_EQ (rig.run (args ("list")), ExitCode::noProduct);
    EXPECT_TRUE (rig.console.output.isEmpty());
    // The notice belongs on the error stream, so a script that reads standard output gets nothing
    // from the plain form. The exit code alone tells it that no product was found.
    EXPECT_TRUE (rig.console.errors.contains ("No Varnok product is attached.")) << rig.console.errors;

    rig.console.output.clear();
    EXPECT_EQ (rig.run (args ("list --json")), ExitCode::noProduct);
    // The JSON form still writes a whole document when nothing is attached: an empty array, not a
    // missing key, so a reader can loop over it without a special case.
    ASSERT_TRUE (rig.json()["products"].isArray()) << rig.console.output;
    EXPECT_EQ (rig.json()["products"].size(), 0);
}

TEST (CommandLineList, EachModeAndVerdictAsTheWizardWouldReachThem)
{
    CliRig rig;
    // The version word holds the major number in its high byte and the two others in one hex digit
    // each: 0x0109 is listed as 1.0.9 and 0x0130 as 1.3.0.
    rig.plugWired ("Brisko", 0x0109);                                   // one step behind
    // The third argument starts the product in its bootloader. Its version equals the carried
    // 1.3.0, yet the verdict is a reinstall, so the mode has to be weighed before the versions are
    // compared.
    rig.plugWired ("QZ-3", 0x0130, true);                               // in its bootloader
    rig.plugWired ("Varnok Camtrel XR", CliRig::carriedWord ("Varnok Camtrel XR"));

    ASSERT_EQ (rig.run (args ("list --json")), ExitCode::done) << rig.console.errors;
    const auto listing = rig.json();
    ASSERT_EQ (listing["products"].size(), 3) << rig.console.output;

    const struct
    {
        const char* name;
        const char* mode;
        const char* version;
        const char* carried;
        const char* verdict;
    } expected[] {
        { "Brisko", "application", "1.0.9", "1.1.0", "update-available" },
        { "QZ-3", "bootloader", "1.3.0", "1.3.0", "reinstall-required" },
        { "Varnok Camtrel XR", "application", "2.0.1", "2.0.1", "up-to-date" },
    };
    for (const auto& e : expected)
    {
        // Looked up by name, so this test does not fix the order of the listing.
        const auto p = productNamed (listing, e.name);
        ASSERT_TRUE (p.isObject()) << e.name;
        EXPECT_EQ (p["connection"].toString(), "wired");
        EXPECT_EQ (p["mode"].toString(), e.mode) << e.name;
        EXPECT_EQ (p["version"].toString(), e.version) << e.name;
        EXPECT_EQ (p["carried"].toString(), e.carried) << e.name;
        EXPECT_EQ (p["verdict"].toString(), e.verdict) << e.name;
        // The text form is the machine word with its hyphens turned into spaces:
        // "update-available" gives "update available". The columns below end with the same text.
        EXPECT_EQ (p["verdict_text"].toString(), juce::String (e.verdict).replace ("-", " ")) << e.name;
        EXPECT_TRUE (p["units"].isArray()) << e.name;
        // A wired product still carries an empty units array, while its radio_module stays void.
        // Readers may count the units of any product listed here without asking for its connection
        // first.
        EXPECT_EQ (p["units"].size(), 0) << e.name;
        EXPECT_TRUE (p["radio_module"].isVoid()) << e.name;
    }

    // The same facts, in columns for a person.
    rig.console.output.clear();
    // The text of the JSON run was cleared above because the line count that follows must cover
    // this run alone.
    ASSERT_EQ (rig.run (args ("list")), ExitCode::done);
    const auto lines = juce::StringArray::fromLines (rig.console.output.trimEnd());
    // One heading and three products make four lines. The trailing newline is trimmed first,
    // because fromLines would count an empty fifth line after it.
    ASSERT_EQ (lines.size(), 4) << rig.console.output;
    EXPECT_TRUE (lines[0].startsWith ("PRODUCT"));
    for (const auto& e : expected)
    {
        bool found = false;
        // All four facts must stand in the same line, with the name first and the verdict last.
        // The widths of the columns are left open, so they may change without breaking this test.
        for (const auto& l : lines)
            found = found
                    || (l.startsWith (e.name) && l.contains (e.mode) && l.contains (e.version)
                        && l.endsWith (juce::String (e.verdict).replace ("-", " ")));
        EXPECT_TRUE (found) << e.name << " in\n" << rig.console.output;
    }
}

TEST (CommandLineList, RadioModuleWithItsUnits)
{
    CliRig rig;
    rig.plugSkylet (0x115, 1);

    ASSERT_EQ (rig.run (args ("list --json")), ExitCode::done) << rig.console.errors;
    const auto skylet = productNamed (rig.json(), "Skylet");
    ASSERT_TRUE (skylet.isObject()) << rig.console.output;
    EXPECT_EQ (skylet["connection"].toString(), "wireless");
    EXPECT_EQ (skylet["mode"].toString(), "radio module");
    // The wireless version word is written in two parts, unlike the wired one: 0x115 reads 1.15,
    // not 1.1.5.
    EXPECT_EQ (skylet["version"].toString(), "1.15");
    EXPECT_EQ (skylet["carried"].toString(), "1.16");
    EXPECT_EQ (skylet["verdict"].toString(), "update-available");

    const auto units = skylet["units"];
    ASSERT_EQ (units.size(), 2) << rig.console.output;
    for (int i = 0; i < 2; ++i)
    {
        // The index must equal the unit's number, so the units have to be listed in ascending
        // order from 0.
        EXPECT_EQ ((int) units[i]["number"], i);
        EXPECT_TRUE (units[i]["name"].toString().isNotEmpty());
        EXPECT_EQ (units[i]["build"].toString(), "2023-06-01T12:00");   // the virtual units' build
        EXPECT_EQ (units[i]["status"].toString(), "present");
    }
    // Listing offered nothing: no unit was told to update.
    EXPECT_EQ (rig.skylet.skylet->completedUpdates(), 0);
    EXPECT_TRUE (rig.skylet.skylet->errors().empty());
}

TEST (CommandLineInfo, TheCarriedFirmwareWithSizeAndDigestOfEachImage)
{
    CliRig rig;
    ASSERT_EQ (rig.run (args ("info --json")), ExitCode::done) << rig.console.errors;
    const auto products = rig.json()["products"];
    const struct
    {
        const char* name;
        const char* connection;
        const char* version;
        std::vector<int> sizes;
    } expected[] {
        { "QZ-3", "wired", "1.3.0", { 0x4800 } },
        { "Brisko", "wired", "1.1.0", { 0x5C00 } },
        { "Varnok Camtrel XR", "wired", "2.0.1", { 0xB800 } },
        { "Skylet", "wireless", "1.16", { 0x8D800, 0x43800 } },
    };
    // The products are compared by position from here on, so this test does fix their order. It
    // must stop on a wrong count, as the loop runs over four entries whatever the listing holds.
    ASSERT_EQ (products.size(), 4) << rig.console.output;
    for (int i = 0; i < 4; ++i)
    {
        const auto& e = expected[i];
        EXPECT_EQ (products[i]["name"].toString(), e.name);
        EXPECT_EQ (products[i]["connection"].toString(), e.connection);
        EXPECT_EQ (products[i]["version"].toString(), e.version);
        const auto images = products[i]["images"];
        // Stops the test on a mismatch: the inner loop runs to the listing's image count and would
        // read past the end of sizes if the listing had more.
        ASSERT_EQ (images.size(), (int) e.sizes.size()) << e.name;
        for (int j = 0; j < images.size(); ++j)
        {
            EXPECT_EQ ((int) images[j]["size"], e.sizes[(size_t) j]) << e.name;
            const auto digest = images[j]["sha256"].toString();
            // A SHA-256 digest is 32 bytes, hence 64 hex digits, here in lower case. Only the form
            // is checked, so new firmware images need no new digests in this test, though their
            // sizes must be brought up to date.
            EXPECT_EQ (digest.length(), 64) << e.name;
            EXPECT_TRUE (digest.containsOnly ("0123456789abcdef")) << e.name;
        }
    }
    // The same in columns: one line per image.
    rig.console.output.clear();
    ASSERT_EQ (rig.run (args ("info")), ExitCode::done);
    // One heading, one line for each of the three wired products and two for the Skylet with its
    // two images: 1 + 3 + 2 = 6.
    EXPECT_EQ (juce::StringArray::fromLines (rig.console.output.trimEnd()).size(), 6) << rig.console.output;
}

//==============================================================================
TEST (CommandLineUpdate, OutcomesAndExitCodes)
{
    const struct
    {
        const char* what;
        const char* line;
        std::uint16_t runningWord;     // 0: nothing plugged
        // Left empty in the rows where the product behaves. An empty std::function throws when
        // called, which is why the loop tests it first.
        std::function<void (sim::VirtualWiredProduct&)> misbehave;
        int exitCode;
        const char* errorContains;
        // Whether the flash holds the complete carried image at the end, not whether the update
        // succeeded. The three rows that fail after the restart expect true: the write was
        // finished, and only the way the product returned was wrong.
        bool flashWritten;
    } cases[] {
        { "success", "update Brisko --yes", 0x0109, {}, ExitCode::done, "", true },
        { "any letter case", "update brisko --yes", 0x0109, {}, ExitCode::done, "", true },
        { "refused page", "update Brisko --yes", 0x0109,
          [] (sim::VirtualWiredProduct& p) { p.refuseEraseOf (3); }, ExitCode::failed,
          "Brisko: firmware update failed: the Brisko refused to erase page 3.", false },
        { "gone mid-write", "update Brisko --yes", 0x0109,
          [] (sim::VirtualWiredProduct& p) { p.vanishAt (sim::VirtualWiredProduct::Step::pageData, 5); },
          ExitCode::failed, "the Brisko was disconnected while it was being written. Plug it in again", false },
        { "back with its old version", "update Brisko --yes", 0x0109,
          [] (sim::VirtualWiredProduct& p) { p.setReturn (sim::VirtualWiredProduct::Return::withOldVersion); },
          ExitCode::failed, "the Brisko came back running 1.0.9, not 1.1.0.", true },
        { "back in its bootloader", "update Brisko --yes", 0x0109,
          [] (sim::VirtualWiredProduct& p) { p.setReturn (sim::VirtualWiredProduct::Return::inBootloader); },
          ExitCode::failed, "the Brisko came back in its bootloader after the write.", true },
        { "never back", "update Brisko --yes", 0x0109,
          [] (sim::VirtualWiredProduct& p) { p.setReturn (sim::VirtualWiredProduct::Return::never); },
          ExitCode::failed, "the Brisko did not come back after its restart.",
          true },
        { "already up to date", "update Brisko --yes", 0x0110, {}, ExitCode::nothingToDo, "", false },
        { "unknown product", "update Nothing --yes", 0x0109, {}, ExitCode::noProduct, "no product is called \"Nothing\"",
          false },
        { "product not attached", "update QZ-3 --yes", 0x0109, {}, ExitCode::noProduct, "no QZ-3 is attached", false },
        { "bad arguments", "update Brisko --yes --wait later", 0x0109, {}, ExitCode::usage, "whole number of seconds",
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row gets its own rig, so neither the console text nor a product's fault carries
        // over to the next one.
        CliRig rig;
        // Not back is known only once the read-back's limit has passed.
        rig.wiredTiming.readBackLimitMs = 300;
        // A Brisko is the one product on the bus in every row. The QZ-3 row counts on that: the
        // name is known, but no such product is attached, and that gives a message of its own
        // beside the one for an unknown name.
        auto product = rig.plugWired ("Brisko", c.runningWord);
        if (c.misbehave)
            c.misbehave (*product);

        EXPECT_EQ (rig.run (args (c.line)), c.exitCode) << rig.console.errors;
        EXPECT_TRUE (rig.console.errors.contains (c.errorContains)) << rig.console.errors;
        // Checked for the failures too, as a refusal or a usage error must leave no complete new
        // image behind.
        EXPECT_EQ (flashHoldsCarriedImage (*product, "Brisko"), c.flashWritten);

        if (c.exitCode == ExitCode::done)
        {
            EXPECT_TRUE (rig.console.output.contains ("Firmware update is now complete: the Brisko runs firmware 1.1.0."))
                << rig.console.output;
            EXPECT_TRUE (wiredtest::eventually (
                [&] { return product->mode() == sim::VirtualWiredProduct::Mode::application; }));
        }
        if (c.exitCode == ExitCode::nothingToDo)
            EXPECT_TRUE (rig.console.output.contains ("Brisko: runs 1.1.0, the carried version; nothing to do"));
    }
}

TEST (CommandLineUpdate, AProductThatMayNotBeOpenedPointsToTheUdevRules)
{
    CliRig rig;
    rig.plugWired ("Brisko", 0x0109);
    // The devices stay on the bus and only opening them fails. The command must tell this from an
    // empty bus, so both runs below expect the failed code and not noProduct.
    for (auto& device : rig.bus.devices())
        device->refuseOpens (EACCES);

    for (const auto* line : { "update Brisko --yes", "list" })
    {
        // Emptied for each command, since the check below wants exactly one line: the hint must
        // not be repeated, nor followed by a second message that nothing is attached.
        rig.console.errors.clear();
        EXPECT_EQ (rig.run (args (line)), ExitCode::failed) << line;
        const auto lines = juce::StringArray::fromLines (rig.console.errors.trimEnd());
        ASSERT_EQ (lines.size(), 1) << rig.console.errors;
        EXPECT_TRUE (lines[0].startsWith ("varnok-update: no access right to sim:hidraw")) << lines[0];
        EXPECT_TRUE (lines[0].contains ("install the udev rules (70-varnok-firmware-updater.rules")) << lines[0];
    }
}

TEST (CommandLineUpdate, ForceInstallsWhateverTheVersionsSay)
{
    CliRig rig;
    // 0x0120 is 1.2.0, above the carried 1.1.0. Without --force the run ends with nothingToDo, and
    // the same product on the same rig is then written back to 1.1.0 with it.
    auto product = rig.plugWired ("Brisko", 0x0120);   // newer than carried
    ASSERT_EQ (rig.run (args ("update Brisko --yes")), ExitCode::nothingToDo);
    EXPECT_TRUE (rig.console.output.contains ("newer than the carried 1.1.0"));

    ASSERT_EQ (rig.run (args ("update Brisko --yes --force")), ExitCode::done) << rig.console.errors;
    EXPECT_TRUE (flashHoldsCarriedImage (*product, "Brisko"));
}

TEST (CommandLineUpdate, AProductInItsBootloaderIsReinstalled)
{
    CliRig rig;
    auto product = rig.plugWired ("Varnok Camtrel XR", 0x0200, true);
    // The name is given without its leading "Varnok" and must still find the product. The quotes
    // keep its two words together as one argument.
    ASSERT_EQ (rig.run (args ("update \"Camtrel XR\" --yes")), ExitCode::done) << rig.console.errors;
    EXPECT_TRUE (flashHoldsCarriedImage (*product, "Varnok Camtrel XR"));
    EXPECT_TRUE (wiredtest::eventually ([&] { return product->mode() == sim::VirtualWiredProduct::Mode::application; }));
}

TEST (CommandLineUpdate, WithoutANameEveryProductThatNeedsItOneAfterTheOther)
{
    CliRig rig;
    auto brisko = rig.plugWired ("Brisko", 0x0109);
    auto qz3 = rig.plugWired ("QZ-3", CliRig::carriedWord ("QZ-3"));
    rig.plugSkylet (0x115);

    ASSERT_EQ (rig.run (args ("update --yes")), ExitCode::done) << rig.console.errors;
    EXPECT_TRUE (flashHoldsCarriedImage (*brisko, "Brisko"));
    EXPECT_TRUE (rig.console.output.contains ("QZ-3: runs 1.3.0, the carried version; nothing to do"));
    // The QZ-3 runs the carried version, so it may receive the few messages needed to read its
    // version but none of a write. The bound leaves a little room for how often it is looked at.
    EXPECT_TRUE (qz3->received().size() <= 4) << "the QZ-3 was only looked at";
    EXPECT_TRUE (rig.skylet.skylet->holdsExpectedImage());
    EXPECT_TRUE (rig.skylet.skylet->errors().empty());
    EXPECT_TRUE (rig.console.output.contains ("Firmware update is now complete: the Skylet runs firmware 1.16."));
    // The completion lines show the order of the updates: the wired Brisko is finished before the
    // Skylet, whose update follows in the same run.
    EXPECT_LT (rig.console.output.indexOf ("the Brisko runs"), rig.console.output.indexOf ("the Skylet runs"));
}

TEST (CommandLineUpdate, NothingNeedsAnUpdate)
{
    CliRig rig;
    rig.plugWired ("Brisko", CliRig::carriedWord ("Brisko"));
    // A product is attached but current, so the code is nothingToDo. noProduct is kept for a run
    // that finds no product to act on.
    EXPECT_EQ (rig.run (args ("update --yes")), ExitCode::nothingToDo) << rig.console.errors;
}

TEST (CommandLineUpdate, WirelessOutcomes)
{
    // Read for its link date. The forced row gives that date to the virtual unit, so that the unit
    // runs exactly the carried build even after the images are replaced.
    const auto image = sim::readFwuBank (varnok::resources::fwuImageA().data, varnok::resources::fwuImageA().size, true);
    const struct
    {
        const char* what;
        const char* line;
        // Changes the options before the device is made from them, so a fault is in place from the
        // first mail on.
        std::function<void (sim::VirtualSkylet::Options&)> setUp;
        int exitCode;
        // Text expected on either stream. The silent unit's message says "for a minute" even
        // though the limit is cut to half a second below: the wording does not follow the limit.
        const char* said;
    } cases[] {
        { "a unit that has no capability", "update Skylet --yes",
          [] (sim::VirtualSkylet::Options& o) { o.faults.statusOnUpdateRequest = 0x1E; }, ExitCode::failed,
          "Skylet: firmware update failed: the Skylet unit 0 reported \"No capability\" and was not updated. "
          "Switch the unit off and on" },
        { "a unit that falls silent", "update Skylet --yes",
          [] (sim::VirtualSkylet::Options& o) { o.faults.silentAfterBlocks = 2; }, ExitCode::failed,
          "the Skylet unit 0 made no progress for a minute." },
        { "forced onto a unit that runs the carried build", "update Skylet --yes --force",
          [&] (sim::VirtualSkylet::Options& o)
          {
              // Version and build both match the carried image here. For the Skylet even --force
              // then writes nothing, whereas a forced wired product is written whatever it runs.
              o.runningVersion = 0x116;
              o.runningBuild = image.linkDate;
          },
          ExitCode::nothingToDo, "Skylet: every unit already runs the carried build; nothing was written." },
        { "a unit that completes without verifying", "update Skylet --yes",
          [] (sim::VirtualSkylet::Options& o) { o.faults.completeWithoutVerifying = true; }, ExitCode::failed,
          "the Skylet unit 0 completed its update without verifying it." },
        { "a unit that falls back to its old build", "update Skylet --yes",
          [] (sim::VirtualSkylet::Options& o) { o.faults.keepOldBuildAfterUpdate = true; }, ExitCode::failed,
          "the Skylet unit 0 still runs build 20230601 12:00 after its update." },
        { "a verified unit never notified again", "update Skylet --yes",
          [] (sim::VirtualSkylet::Options& o) { o.faults.quietAfterUpdate = true; }, ExitCode::done,
          "Firmware update is now complete: the Skylet runs firmware 1.16." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CliRig rig;
        // A silent unit is given up after this long without progress.
        rig.wirelessManager.updateLimits.silenceMs = 500;
        // ... and a verified unit's build is waited for this long.
        rig.wirelessManager.updateLimits.readBackMs = 500;
        sim::VirtualSkylet::Options options;
        c.setUp (options);
        rig.plugSkylet (options);

        EXPECT_EQ (rig.run (args (c.line)), c.exitCode) << rig.console.errors;
        // Failures are told on the error stream and success on standard output. Joining the two
        // lets one column of the table serve both kinds of row.
        EXPECT_TRUE ((rig.console.errors + rig.console.output).contains (c.said))
            << rig.console.errors << rig.console.output;
    }
}

TEST (CommandLineUpdate, AskedOnATerminalAndDeclined)
{
    CliRig rig;
    auto product = rig.plugWired ("Brisko", 0x0109);
    // Input and error stream are terminals while terminalOutput is left as it was. The question
    // must still be asked, and on the error stream, so that it is seen when standard output goes
    // to a file.
    rig.console.terminalInput = true;
    rig.console.terminalError = true;
    rig.console.answers = { "n" };

    // Declining counts as failed, not as done, so a script can tell that the product was left on
    // its old firmware.
    EXPECT_EQ (rig.run (args ("update Brisko")), ExitCode::failed);
    // Asked where the person reads, whatever standard output is.
    EXPECT_TRUE (rig.console.errors.contains ("Brisko: 1.0.9 -> 1.1.0")) << rig.console.errors;
    EXPECT_TRUE (rig.console.errors.contains ("Go on? [y/N]"));
    EXPECT_FALSE (rig.console.output.contains ("Go on?"));
    EXPECT_TRUE (rig.console.errors.contains ("nothing was updated"));
    EXPECT_EQ (erasesReceived (*product), 0);

    // The declined run erased nothing, so the Brisko still runs 1.0.9 and there is an update left
    // to accept. The full word is taken here as "y" is elsewhere.
    rig.console.answers = { "yes" };
    EXPECT_EQ (rig.run (args ("update Brisko")), ExitCode::done) << rig.console.errors;
}

//==============================================================================
TEST (CommandLineProgress, ALogGetsALinePerPhaseAndPerTenPercent)
{
    CliRig rig;
    rig.plugWired ("Brisko", 0x0109);
    ASSERT_EQ (rig.run (args ("update Brisko --yes")), ExitCode::done) << rig.console.errors;

    // Which percentages a line is written for depends on when the loop
    // looks; never two lines for one tenth, and never a redraw.
    juce::StringArray phases;
    // Starts below zero so that a first line in the lowest tenth, such as 0 %, still counts as a
    // step up.
    int lastTenth = -1;
    for (const auto& line : juce::StringArray::fromLines (rig.console.output))
    {
        EXPECT_FALSE (line.contains ("\r"));
        // Lines without the product's prefix, such as the closing message, are no progress lines.
        if (! line.startsWith ("Brisko: "))
            continue;
        // Takes the word between the prefix and the next space: "Brisko: Done 100 %" gives "Done".
        const auto phase = line.fromFirstOccurrenceOf (": ", false, false).upToFirstOccurrenceOf (" ", false, false);
        // Repeated lines of one phase are gathered into one entry. A phase that came back after
        // another would be added a second time and fail the comparison at the end.
        if (phases.isEmpty() || phases[phases.size() - 1] != phase)
            phases.add (phase);
        if (phase == "Writing")
        {
            // 47 % gives tenth 4. A later line at 49 % would give 4 again and fail, while a jump
            // from 47 % to 72 % passes.
            const int tenth = line.fromFirstOccurrenceOf ("Writing ", false, false).getIntValue() / 10;
            EXPECT_GT (tenth, lastTenth) << line;
            lastTenth = tenth;
        }
    }
    phases.removeString ("Writing");     // seen or not, as the loop happens to look
    phases.removeString ("Finishing");
    EXPECT_EQ (phases.joinIntoString (" "), "Preparing Done") << rig.console.output;
    // The last digit of the time is left open, so any duration from 0:00 to 0:09 fits.
    EXPECT_TRUE (rig.console.output.contains ("Brisko: Done 100 % (0:0")) << rig.console.output;
}

TEST (CommandLineProgress, ATerminalGetsABarThatRedrawsInPlace)
{
    CliRig rig;
    rig.plugWired ("Brisko", 0x0109);
    rig.console.terminalOutput = true;
    ASSERT_EQ (rig.run (args ("update Brisko --yes")), ExitCode::done) << rig.console.errors;

    const auto& out = rig.console.output;
    // The redraws are parted by carriage returns only, so everything from the first one to the
    // first newline is the whole life of the bar in one string.
    const auto bar = out.fromFirstOccurrenceOf ("\rBrisko", true, false).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (bar.startsWith ("\rBrisko  Preparing  [------------------------------]")) << out;
    // "Done" is padded to the width of "Preparing", so the bar starts in the same column and the
    // shorter word leaves no rest of the longer one on the screen.
    EXPECT_TRUE (bar.contains ("\rBrisko  Done       [##############################] 100 %  0:0")) << out;
    EXPECT_TRUE (out.contains ("\nFirmware update is now complete")) << "the bar's line is ended first";
}

//==============================================================================
TEST (CommandLineInterruption, ARequestBeforeTheFirstEraseCancelsAndTheProductKeepsItsFirmware)
{
    CliRig rig;
    auto product = rig.plugWired ("Brisko", 0x0109);
    // A copy taken before the run, to be compared with the flash after it: a cancelled update must
    // leave every byte as it was.
    const auto before = product->flash();

    // The moment the update thread sees the bootloader it was sent to, a
    // request comes and the thread goes on only once it has been taken.
    std::atomic<bool> raised { false };
    rig.beforeEachProbe = [&]
    {
        // The order of the conditions matters. The exchange comes last, so probes made before the
        // update starts, or while the product is still in its application, do not use up the
        // single request. Later probes find the flag set and pass straight on.
        if (rig.wiredManager.state == DeviceManager::updating
            && product->mode() == sim::VirtualWiredProduct::Mode::bootloader && ! raised.exchange (true))
            EXPECT_TRUE (rig.console.interruptAndWait ([&] { return rig.wiredManager.updater->isCancelled(); }));
    };

    EXPECT_EQ (rig.run (args ("update Brisko --yes")), ExitCode::failed);
    // Shows that the request was really made, and that the run did not fail earlier for some other
    // cause.
    EXPECT_TRUE (raised);
    EXPECT_TRUE (rig.console.errors.contains ("Brisko: update cancelled before anything was written; it keeps its "
                                              "firmware."))
        << rig.console.errors;
    EXPECT_EQ (erasesReceived (*product), 0);
    EXPECT_EQ (product->flash(), before);
    // Sent back to the application it still has.
    EXPECT_TRUE (wiredtest::eventually ([&] { return product->mode() == sim::VirtualWiredProduct::Mode::application; }));
}

TEST (CommandLineInterruption, ARequestAtTheQuestionCancelsBeforeAnythingStarts)
{
    CliRig rig;
    auto product = rig.plugWired ("Brisko", 0x0109);
    rig.console.terminalInput = true;
    rig.console.terminalError = true;
    // The answer agrees to the update, so only the request raised when the question appears can be
    // the reason that nothing is written.
    rig.console.answers = { "y" };
    rig.console.interruptWhenOutputShows = { "Go on?" };

    EXPECT_EQ (rig.run (args ("update Brisko")), ExitCode::failed);
    EXPECT_TRUE (rig.console.errors.contains ("cancelled; nothing was written.")) << rig.console.errors;
    EXPECT_EQ (erasesReceived (*product), 0);
}

TEST (CommandLineInterruption, ARequestEndsAWaitForTheProduct)
{
    CliRig rig;
    int probes = 0;
    // No product is ever plugged in, so the command keeps probing. The third probe raises one
    // request, which must end the wait long before its 600 seconds are over.
    rig.beforeEachProbe = [&]
    {
        if (++probes == 3)
            ++rig.console.requests;
    };

    EXPECT_EQ (rig.run (args ("update Brisko --yes --wait 600")), ExitCode::failed);
    EXPECT_TRUE (rig.console.errors.contains ("cancelled; nothing was written.")) << rig.console.errors;
}

TEST (CommandLineInterruption, RequestsDuringTheWriteDoNotStopIt)
{
    CliRig rig;
    auto product = rig.plugWired ("Brisko", 0x0109);
    // Requests at the first erase and at the tenth page: the second changes
    // nothing either.
    int steps = 0;
    rig.beforeEachFlashStep = [&]
    {
        // With an erase and a write for each page, step 20 falls on the tenth page, 2 x 10. The
        // flash step is held until each request has been taken, so both are sure to fall within
        // the write.
        if (++steps == 1 || steps == 20)
            EXPECT_TRUE (rig.console.interruptAndWait());
    };

    EXPECT_EQ (rig.run (args ("update Brisko --yes")), ExitCode::done) << rig.console.errors;
    EXPECT_TRUE (rig.console.errors.contains ("The Brisko is being written: it must stay plugged in until the update "
                                              "ends. The update goes on."))
        << rig.console.errors;
    EXPECT_TRUE (flashHoldsCarriedImage (*product, "Brisko"));
}

TEST (CommandLineInterruption, ARequestDuringOneWriteLetsNoFurtherUpdateBegin)
{
    CliRig rig;
    auto brisko = rig.plugWired ("Brisko", 0x0109);
    // 0x0129 is 1.2.9, behind the carried 1.3.0, so both products need an update. The QZ-3 comes
    // first although it was plugged in second: the order does not follow the plugging.
    auto qz3 = rig.plugWired ("QZ-3", 0x0129);
    // At the first erase, which is the QZ-3's: the choice's order.
    std::atomic<bool> raised { false };
    rig.beforeEachFlashStep = [&]
    {
        if (! raised.exchange (true))
            EXPECT_TRUE (rig.console.interruptAndWait());
    };

    // The run counts as failed although the QZ-3 was completed, because a chosen product was left
    // without its update.
    EXPECT_EQ (rig.run (args ("update --yes")), ExitCode::failed);
    EXPECT_TRUE (flashHoldsCarriedImage (*qz3, "QZ-3"));
    EXPECT_EQ (erasesReceived (*brisko), 0);
    EXPECT_TRUE (rig.console.errors.contains ("Brisko: not updated: cancelled before its update began."))
        << rig.console.errors;
}

/** Makes the Skylet's mails pass through check before they go to the host. */
void watchSkyletMails (sim::VirtualSkyletOnHid& device,
                       std::function<void (std::uint16_t primitive)> check)
{
    // The sender is stored inside the virtual Skylet, so it holds the interface only weakly and
    // does not prolong its life. Once the interface is gone, mails are dropped.
    std::weak_ptr<sim::VirtualRadioHidInterface> hid = device.hid;
    device.skylet->setSender ([hid, check] (std::uint8_t taskId, const std::uint8_t* mail, std::size_t length)
    {
        // The primitive is the first two bytes, low byte first: 0x09 0x4F gives 0x4F09. A shorter
        // mail has none and is passed on unchecked. As check runs before the mail is sent, a check
        // that waits holds the mail back from the host.
        if (length >= 2)
            check ((std::uint16_t) (mail[0] | mail[1] << 8));
        if (auto interface = hid.lock())
            interface->sendMail (taskId, mail, length);
    });
}

TEST (CommandLineInterruption, WirelessRequestBeforeTheUnitWritesCancels)
{
    CliRig rig;
    auto& device = rig.plugSkylet (0x115);
    // The unit's first checksum request (its checking pass, before any
    // block is written) waits until the request has been taken.
    std::atomic<bool> raised { false };
    watchSkyletMails (device, [&] (std::uint16_t primitive)
    {
        const bool checksumRequest = primitive == 0x4F09 || primitive == 0x4F0D;
        // The type of mail is tested first, so other mails leave the flag alone and the one
        // request is spent on the first checksum request.
        if (checksumRequest && ! raised.exchange (true))
            EXPECT_TRUE (rig.console.interruptAndWait());
    });

    EXPECT_EQ (rig.run (args ("update Skylet --yes")), ExitCode::failed);
    EXPECT_TRUE (raised);
    EXPECT_TRUE (rig.console.errors.contains ("Skylet: update cancelled before anything was written"))
        << rig.console.errors;
    // No block was handed out, which bears out the message that nothing was written.
    EXPECT_EQ (device.skylet->blocksServed(), 0u);
    EXPECT_EQ (device.skylet->completedUpdates(), 0);
}

TEST (CommandLineInterruption, WirelessRequestWhileTheUnitWritesDoesNotStopIt)
{
    CliRig rig;
    auto& device = rig.plugSkylet (0x115);
    // The unit asks for its second block once the first was served: it is
    // writing, and goes on only once the request has been taken. (The
    // progress line may never show "Writing" on a loaded machine.)
    std::atomic<int> blockRequests { 0 };
    watchSkyletMails (device, [&] (std::uint16_t primitive)
    {
        if (primitive == API_FWU_GET_BLOCK_IND && ++blockRequests == 2)
            EXPECT_TRUE (rig.console.interruptAndWait());
    });

    EXPECT_EQ (rig.run (args ("update Skylet --yes")), ExitCode::done) << rig.console.errors;
    // Fewer than two block requests would mean that the interruption was never raised and the run
    // proved nothing about it.
    EXPECT_GE (blockRequests.load(), 2);
    EXPECT_TRUE (rig.console.errors.contains ("The Skylet unit is being written: the radio module must stay plugged "
                                              "in, and the unit switched on and near it, until the update ends."))
        << rig.console.errors;
    EXPECT_TRUE (device.skylet->holdsExpectedImage());
    EXPECT_TRUE (device.skylet->errors().empty());
}
} // namespace

// --demo as the program itself runs it: its own device managers, made after
// the demo's bus is chosen, and every product of the demo found.
TEST (CommandLineDemo, ListsItsVirtualProductsEachOneVersionBehind)
{
    wirelesstest::TempDirScope temporaryFolder;
    FakeConsole console;
    CommandLineUpdater::Options options;
    options.wiredTiming = quickWiredTiming();
    options.wirelessTiming.unitQuietMs = 300;

    // Built without the rig, so no simulated bus or manager is handed in, and --demo has to
    // provide both itself. Only the timings are shortened.
    ASSERT_EQ (CommandLineUpdater (console, options).run (args ("--demo list --json")), ExitCode::done)
        << console.errors;
    // The whole of standard output is parsed, so any other text written there in demo mode would
    // break the listing and fail the lookups below.
    const auto listing = juce::JSON::parse (console.output);
    for (const auto* name : { "QZ-3", "Brisko", "Varnok Camtrel XR", "Skylet" })
    {
        const auto p = productNamed (listing, name);
        ASSERT_TRUE (p.isObject()) << name << " in\n" << console.output << console.errors;
        EXPECT_EQ (p["verdict"].toString(), "update-available") << name;
    }
}
