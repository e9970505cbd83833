#pragma once
// varnok-update's use of the wired device manager, the same one the wizard's
// pages use: watching a product to learn whether it is there, in which mode
// and with which version, and running its update with the manager's update
// thread while showing the progress.
#include "cli/Interruptions.h"
#include "cli/ProgressDisplay.h"
#include "usb/DeviceManager.h"

#include <functional>
#include <string>
#include <vector>

class WiredSession final : private DeviceManagerListener
{
public:
    /** Uses the wired device manager (the program's one), with this timing
        for its threads. */
    WiredSession (DeviceManager& manager, const HidDeviceThreadTiming& timing);
    /** Stops the manager's thread. */
    ~WiredSession() override;

    /** What a watch of a product found. */
    struct Look
    {
        bool present = false;
        bool inBootloader = false;
        VersionTriple device;
        VersionTriple carried;
    };

    /** Watches the product (a catalogue name) until it is present or waitMs
        have passed; at least the watch's first report is waited for. Gives
        up early once giveUp() holds. The interfaces in skipped (those of
        identical products beside the one to look at) are left alone. */
    Look look (const juce::String& productName, std::uint32_t waitMs,
               const std::function<bool()>& giveUp = [] { return false; },
               const std::vector<std::string>& skipped = {});

    struct Outcome
    {
        bool succeeded = false;
        bool cancelled = false;
        /** Why it failed, as the end of one line a person can act on. */
        juce::String why;
        /** The same in a few words, for a summary ("refused to erase page 3"). */
        juce::String brief;
        /** The version the product runs after a successful update. */
        VersionTriple version;
    };

    /** Runs the update of a product that look() found present. An
        interruption request cancels it while nothing has been erased;
        after that it is noted and the update goes on. */
    Outcome update (const juce::String& productName, ProgressDisplay& display, Interruptions& interruptions,
                    const std::vector<std::string>& skipped = {});

private:
    void deviceConnectionChanged (const juce::String& productName, bool connected) override;
    void explainFailure (const juce::String& productName, const std::vector<std::string>& skipped, Outcome& outcome);

    DeviceManager& manager;
    int reports = 0;
    bool connected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WiredSession)
};
