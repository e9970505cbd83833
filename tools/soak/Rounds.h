#pragma once
// One update of the soak, driven as the pages drive it: through the device
// managers (the singletons the pages use) and the threads they start, with
// a virtual device on the simulated bus that is plugged in for the round
// and taken away after it.
#include "platform/simulated/SimulatedHid.h"

#include <functional>
#include <string>
#include <vector>

namespace soak
{
struct RoundResult
{
    std::string what;      // the product and the way it behaved
    std::string way;       // the way alone, as the summary counts it
    bool expectedSuccess = true;
    bool succeeded = false;
    bool asExpected = false;
    std::string problem;   // why the outcome was not the expected one
};

/** How many ways the wired product misbehaves in the soak; round n of the
    failing ones uses way n modulo this. */
int wiredFailureKinds();
int wirelessFailureKinds();

/** Wired update number `index` (0-based): the three products in turn; with
    failing, the product misbehaves in way `failureKind`. */
RoundResult runWiredRound(platform::SimulatedHidBus& bus, int index, bool failing, int failureKind);

/** Wireless update number `index`, the two carried containers in turn. */
RoundResult runWirelessRound(platform::SimulatedHidBus& bus, int index, bool failing, int failureKind);

/** The way a round behaves: with failing, the next of the failing ways;
    else every tenth round the next of the ways the program copes with, and
    otherwise well behaved. */
template <typename Way>
const Way& chooseWay(const std::vector<Way>& failingWays, const std::vector<Way>& copedWithWays,
                     const Way& wellBehaved, int index, bool failing, int failureKind)
{
    if (failing)
        return failingWays[static_cast<std::size_t>(failureKind) % failingWays.size()];
    if (index % 10 == 4 && !copedWithWays.empty())
        return copedWithWays[static_cast<std::size_t>(index / 10) % copedWithWays.size()];
    return wellBehaved;
}

/** Runs the message loop until condition holds or limitMs of real time passed. */
bool pumpUntil(const std::function<bool()>& condition, int limitMs);
} // namespace soak
