#pragma once
// varnok-update: what it does for each command, on the wired and the
// wireless device managers that the wizard's pages use, with the version
// rules that they use. Runs on the message thread (the program's main
// thread), which it keeps turning while it waits.
#include "cli/AttachedInterfaces.h"
#include "cli/Console.h"
#include "cli/Invocation.h"
#include "cli/ProgressDisplay.h"
#include "cli/Reports.h"
#include "cli/WiredSession.h"
#include "cli/WirelessSession.h"
#include "sim/DemoFailure.h"
#include "usb/HidDeviceThread.h"

#include <optional>

class CommandLineUpdater final
{
public:
    struct Options
    {
        /** Timing of the wired device threads; the product's by default. */
        HidDeviceThreadTiming wiredTiming;
        WirelessSession::Timing wirelessTiming;
        /** The device managers; the program's own when null. */
        DeviceManager* wiredManager = nullptr;
        RTXDeviceManager* wirelessManager = nullptr;
        /** --demo: how its devices fail (VARNOK_DEMO_FAIL's case when not
            given) and whether they take as long as real ones. */
        std::optional<DemoFailure> demoFailure;
        bool demoAtRealPace = true;
    };

    CommandLineUpdater (Console& console, Options options);
    explicit CommandLineUpdater (Console& console) : CommandLineUpdater (console, Options {}) {}
    ~CommandLineUpdater();

    /** Runs the command line (the arguments behind the program's name) and
        returns the exit code (cli/ExitCode.h). */
    int run (const juce::StringArray& arguments);

private:
    struct Found;
    struct Sessions;
    struct Tally;

    int list (bool json);
    int update (const Invocation& invocation, Tally& tally);
    int info (bool json);
    int history (bool json);
    int report (const juce::String& fileName);
    /** The carried firmware, as info tells it. */
    std::vector<CarriedFirmware> carriedFirmware() const;
    /** Says once per run that the history could not be written. */
    void warnAboutHistory (const juce::String& warning);

    WiredSession& wiredSession();
    WirelessSession& wirelessSession();

    /** Looks for the products of these catalogue names, every attached one
        of each; withUnits also hears which units a radio module has. */
    std::vector<Found> lookFor (const juce::StringArray& names, std::uint32_t waitMs, bool withUnits);
    /** What list and report tell of every attached product, units included;
        nothing when a stop request arrived meanwhile (said, as failed). */
    std::optional<std::vector<ProductReport>> attachedProducts (const juce::StringArray& names);
    /** Looks again until what was found is accepted, or waitMs have passed. */
    std::vector<Found> lookUntil (const juce::StringArray& names, std::uint32_t waitMs,
                                  const std::function<bool (const std::vector<Found>&)>& accept);
    /** Whether no other program of ours holds the products' lock, once it
        has let go or at the latest after waitMs (by the program's clock);
        an interruption ends the wait. */
    bool otherProgramsLetGo (std::uint32_t waitMs);
    /** Says why an absent product could not be found when its interface is
        there but closed to this user; true if it did. */
    bool toldAboutAccess (const juce::StringArray& names);
    bool confirm (const std::vector<Found>& chosen);
    /** Updates one product; returns what became of it. */
    void updateOne (const Found& product, const juce::String& label, Tally& tally);

    void fail (const juce::String& line);
    /** The exit code once the writes are judged: an output that failed
        (other than by its reader going) makes it 1, said on standard error
        where that still takes it. */
    int finish (int code);

    Console& console;
    const Options options;
    Sessions* sessions = nullptr;
    ProgressDisplay::Style style = ProgressDisplay::Style::log;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandLineUpdater)
};
