#pragma once
// varnok-update: what it does for each command, on the wired and the
// wireless device managers that the wizard's pages use, with the version
// rules that they use. Runs on the message thread (the program's main
// thread), which it keeps turning while it waits.
#include "cli/Console.h"
#include "cli/Invocation.h"
#include "cli/Reports.h"
#include "cli/WiredSession.h"
#include "cli/WirelessSession.h"
#include "usb/HidDeviceThread.h"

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

    int list (bool json);
    int update (const Invocation& invocation);
    int info (bool json);

    WiredSession& wiredSession();
    WirelessSession& wirelessSession();

    /** Looks for the products of these catalogue names; withUnits also
        hears which units a radio module has. */
    std::vector<Found> lookFor (const juce::StringArray& names, std::uint32_t waitMs, bool withUnits);
    /** Looks again until one of them is there or waitMs have passed. */
    std::vector<Found> lookUntilAny (const juce::StringArray& names, std::uint32_t waitMs);
    /** Says why an absent product could not be found when its interface is
        there but closed to this user; true if it did. */
    bool toldAboutAccess (const juce::StringArray& names);
    bool confirm (const std::vector<Found>& chosen);
    void fail (const juce::String& line);

    Console& console;
    const Options options;
    Sessions* sessions = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandLineUpdater)
};
