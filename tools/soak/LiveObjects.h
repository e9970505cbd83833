#pragma once
// How many objects of the JUCE-style classes that the two update paths make
// are alive now, read from JUCE's own leak counters (one per class, kept
// only in builds with JUCE's leak detector, that is debug builds).
#include <string>
#include <vector>

namespace soak
{
struct LiveObjectCount
{
    std::string className;
    int count = 0;
};

/** False in builds without JUCE's leak detector: every count is then 0. */
bool liveObjectsCounted();

/** The count of every watched class, in a fixed order. */
std::vector<LiveObjectCount> countLiveObjects();

int totalOf(const std::vector<LiveObjectCount>& counts);
} // namespace soak
