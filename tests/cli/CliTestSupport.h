#pragma once
// varnok-update run in process against the simulated bus: a console that
// keeps what the program says and delivers interruption requests where a
// test wants them, and a rig of virtual products selected as the HID
// backend, with a temporary folder of its own for the radio side's images.
#include "cli/CommandLineUpdater.h"
#include "cli/Console.h"
#include "platform/simulated/SimulatedHid.h"
#include "resources/FwuImages.h"
#include "sim/PacedHidBackend.h"
#include "sim/VirtualSkylet.h"
#include "sim/VirtualWiredProduct.h"
#include "usb/FirmwareUpdaterFactory.h"
#include "usb/HidDevice.h"
#include "usb/WiredTestRig.h"
#include "wireless/WirelessTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace clitest
{
class FakeConsole final : public Console
{
public:
    juce::String output, errors;
    bool terminalOutput = false;
    bool terminalInput = false;
    bool terminalError = false;
    /** The width of the terminal on standard output; 0: none told. */
    int columns = 0;
    /** Lines that readLine() gives in turn; then the end of the input. */
    juce::StringArray answers;

    /** Each time the output or the errors come to contain one of these
        texts (in turn), one interruption request arrives. */
    juce::StringArray interruptWhenOutputShows;
    std::atomic<int> requests { 0 };

    /** Standard output fails from the first write whose text contains this
        (every write when it is empty), as a full disk (or, readerGone, a
        pipe whose reader has gone) makes it fail. */
    std::optional<juce::String> failOutputAt;
    /** From any thread: standard output fails from now on. */
    std::atomic<bool> outputBroken { false };
    bool failureIsReaderGone = false;
    /** Standard error fails from its first write. */
    bool failErrors = false;

    /** From any thread: one request arrives, and this waits (a few seconds
        at most) until the program has looked at the requests and then
        until done() holds. */
    bool interruptAndWait (const std::function<bool()>& done = [] { return true; })
    {
        const int target = ++requests;
        return wiredtest::eventually ([&] { return seen.load() >= target && done(); }, std::chrono::seconds (10));
    }

    void out (const juce::String& text) override
    {
        if (streamFailed (standardOutput))
            return;
        if (outputBroken || (failOutputAt.has_value() && text.contains (*failOutputAt)))
        {
            noteWriteFailure ({ failureIsReaderGone, standardOutput,
                                failureIsReaderGone ? "Broken pipe" : "No space left on device" });
            return;
        }
        output += text;
        interruptOnShow();
    }
    void err (const juce::String& text) override
    {
        if (streamFailed (standardError))
            return;
        if (failErrors)
        {
            noteWriteFailure ({ false, standardError, "No space left on device" });
            return;
        }
        errors += text;
        interruptOnShow();
    }
    bool outputIsTerminal() const override { return terminalOutput; }
    bool inputIsTerminal() const override { return terminalInput; }
    bool errorIsTerminal() const override { return terminalError; }
    int outputColumns() override { return columns; }
    Answer readLine (juce::String& line) override
    {
        if (answers.isEmpty())
            return Answer::endOfInput;
        line = answers[0];
        answers.remove (0);
        return Answer::line;
    }
    int interruptions() override
    {
        const int now = requests.load();
        seen = now;
        return now;
    }

private:
    void interruptOnShow()
    {
        while (! interruptWhenOutputShows.isEmpty()
               && (output + errors).contains (interruptWhenOutputShows[0]))
        {
            ++requests;
            interruptWhenOutputShows.remove (0);
        }
    }

    std::atomic<int> seen { 0 };
};

/** A command line as a shell splits it: quoted words stay one. */
inline juce::StringArray args (const juce::String& line)
{
    auto words = juce::StringArray::fromTokens (line, " ", "\"");
    for (auto& w : words)
        w = w.unquoted();
    return words;
}

inline bool flashHoldsCarriedImage (const sim::VirtualWiredProduct& product, const juce::String& name)
{
    const auto updater = createFirmwareUpdater (name);
    return product.flashEquals (updater->image, updater->imageSize);
}

inline int erasesReceived (const sim::VirtualWiredProduct& product)
{
    int count = 0;
    for (const auto& r : product.received())
        if (r.reportId == 2 && r.command == 'E')
            ++count;
    return count;
}

/** The wired threads' timing, without the product's long waits. */
inline HidDeviceThreadTiming quickWiredTiming()
{
    HidDeviceThreadTiming t;
    t.passMs = 10;
    t.bootloaderSettleMs = 20;
    t.bootloaderArrivalLimitMs = 10000;
    t.productArrivalLimitMs = 10000;
    t.readBackLimitMs = 10000;
    return t;
}

class CliRig
{
public:
    CliRig() = default;

    ~CliRig()
    {
        // Handles that the wired path keeps between searches belong to this bus.
        for (auto& d : openHidDevices())
            d.close();
        openHidDevices().clear();
        if (skylet.hid != nullptr)
            bus.unplug (*skylet.hid);
        for (auto& p : products)
            p->unplug();
    }

    /** A wired product of a catalogue name running versionWord, plugged in. */
    std::shared_ptr<sim::VirtualWiredProduct> plugWired (const std::string& name, std::uint16_t versionWord,
                                                         bool inBootloader = false)
    {
        auto p = sim::VirtualWiredProduct::createForProduct (bus, name, versionWord);
        if (inBootloader)
            p->startInBootloader();
        p->plugIn();
        products.push_back (p);
        return p;
    }

    /** Runs on the wired device thread before each of its looks at the bus,
        and before each erase command or page of data it sends. Set before run(). */
    std::function<void()> beforeEachProbe, beforeEachFlashStep;

    /** The carried version word of a wired product. */
    static std::uint16_t carriedWord (const juce::String& name)
    {
        return encodeVersionWord (createFirmwareUpdater (name)->imageVersion);
    }

    /** A radio module whose first unit runs runningVersion; plugged in. */
    sim::VirtualSkyletOnHid& plugSkylet (std::uint16_t runningVersion = 0x115, std::uint16_t furtherUnits = 0)
    {
        sim::VirtualSkylet::Options options;
        options.runningVersion = runningVersion;
        options.furtherUnits = furtherUnits;
        return plugSkylet (options);
    }

    sim::VirtualSkyletOnHid& plugSkylet (const sim::VirtualSkylet::Options& options)
    {
        const auto image = varnok::resources::fwuImageA();
        skylet = sim::makeVirtualSkyletOnHid (image.data, image.size, options);
        bus.plug (skylet.hid);
        return skylet;
    }

    /** Runs varnok-update with these arguments; returns its exit code. */
    int run (const juce::StringArray& arguments)
    {
        CommandLineUpdater::Options options;
        options.wiredTiming = wiredTiming;
        options.wirelessTiming.unitQuietMs = 300;
        options.wiredManager = &wiredManager;
        options.wirelessManager = &wirelessManager;
        return CommandLineUpdater (console, options).run (arguments);
    }

    /** The JSON of the last run's output. */
    juce::var json() const { return juce::JSON::parse (console.output); }

    FakeConsole console;
    HidDeviceThreadTiming wiredTiming = quickWiredTiming();
    wirelesstest::TempDirScope temporaryFolder;
    platform::SimulatedHidBus bus;
    sim::PacedHidBackend backend { bus,
                                   [this]
                                   {
                                       if (beforeEachFlashStep)
                                           beforeEachFlashStep();
                                   },
                                   [this]
                                   {
                                       if (beforeEachProbe)
                                           beforeEachProbe();
                                   } };
    platform::ScopedHidBackend selection { backend };
    DeviceManager wiredManager;
    /** Made after the temporary folder, where it writes its images. */
    RTXDeviceManager wirelessManager;
    std::vector<std::shared_ptr<sim::VirtualWiredProduct>> products;
    sim::VirtualSkyletOnHid skylet;
};
} // namespace clitest
