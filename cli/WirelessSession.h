#pragma once
// varnok-update's use of the wireless device manager, the same one the
// wizard's wireless pages use: looking for a radio module and its version,
// hearing which units it has, and running the update while showing how far
// each pass of the unit has got.
#include "cli/Interruptions.h"
#include "cli/ProgressDisplay.h"
#include "wireless/RTXDeviceManager.h"

#include <functional>
#include <vector>

class WirelessSession final : private RTXDeviceManagerListener
{
public:
    struct Timing
    {
        /** How long a search may take at most before no module counts as
            found (a module that is there answers well before). */
        std::uint32_t searchLimitMs = 8000;
        /** Units are taken as all heard of when none has been reported for
            this long, or at the limit below. */
        std::uint32_t unitQuietMs = 600;
        std::uint32_t unitLimitMs = 5000;
    };

    /** Uses the wireless device manager (the program's one). */
    WirelessSession (RTXDeviceManager& manager, const Timing& timing);
    /** Stops the manager's worker thread. */
    ~WirelessSession() override;

    struct Look
    {
        bool present = false;
        int version = 0;   // the module's version word
        int latest = 0;    // the carried one
    };

    /** Starts the radio side and looks for a module: until one has answered
        its version query, until the first search found none and waitMs have
        passed, or until the search limit. */
    Look look (std::uint32_t waitMs, const std::function<bool()>& giveUp = [] { return false; });

    /** The units of the module found, as the update engine hears of them
        while it has nothing to offer. */
    std::vector<RTXDeviceManager::Unit> listUnits (const std::function<bool()>& giveUp = [] { return false; });

    struct Outcome
    {
        bool succeeded = false;
        bool cancelled = false;
        /** Every unit already ran the carried build: nothing was written. */
        bool nothingToDo = false;
        juce::String why;
        /** The same in a few words, for a summary ("no capability"). */
        juce::String brief;
    };

    /** Runs the update until the manager says it has ended for every unit
        it concerned. An interruption request cancels it while no unit has
        written anything; after that it is noted and the update goes on. */
    Outcome update (const juce::String& productName, ProgressDisplay& display, Interruptions& interruptions);

private:
    void rtxConnectionChanged (bool connected) override;
    void rtxProgressChanged (int percent) override;
    void rtxUpdateEnded (RTXUpdateOutcome outcome) override;

    RTXDeviceManager& manager;
    const Timing timing;
    bool connected = false;
    int waitingReports = 0;
    int percent = -1;
    RTXUpdateOutcome ended = RTXUpdateOutcome::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WirelessSession)
};
