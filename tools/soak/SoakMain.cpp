// varnok-soak [--wired N] [--wireless M] [--every K] [--warm-up W]
//             [--speed F] [--rss-band-kb B]
//
// Many updates in one process on the simulated bus, as a user who keeps the
// program open would run them: N wired updates (default 1000; the three
// products in turn, every tenth misbehaving in the next of the ways that
// fail an update) and M wireless ones (default 100, every tenth failing in
// the next way), one wireless after every N/M wired, through the device
// managers and the threads the pages use; of the well-behaved ones, every
// tenth misbehaves in a way the program copes with. The program's clock
// and the virtual devices' run F times faster than real time (default 50).
//
// Before the first update, every K updates (default 100) and after the last,
// with both paths idle, it writes down the open file descriptors, the
// threads, the resident memory and the live objects of the JUCE-style
// classes the paths make. It passes when every update ended as expected and,
// from the first checkpoint at or after W updates (the warm-up, default K)
// on, descriptors, threads and live objects stay exactly where they were and
// resident memory does not grow by more than B kB (default 2048). At the end
// it counts the updates of each way and how they ended. Under
// AddressSanitizer the memory is shown but not judged: the sanitizer holds
// freed memory back on purpose, and its leak check at exit judges instead.
#include "LiveObjects.h"
#include "Rounds.h"

#include "platform/Clock.h"
#include "platform/ProcessStats.h"
#include "platform/simulated/SimulatedHid.h"
#include "rtx/gf/GfTrace.h"
#include "usb/DeviceManager.h"
#include "wireless/RTXDeviceManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define SOAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_UNDER_ASAN 1
#endif
#endif

namespace
{
struct Options
{
    int wired = 1000;
    int wireless = 100;
    int every = 100;
    int warmUp = -1;
    unsigned speed = 50;
    long rssBandKb = 2048;
};

struct Checkpoint
{
    std::string label;
    int updates = 0;
    int wired = 0;
    int wireless = 0;
    platform::ProcessStats stats;
    std::vector<soak::LiveObjectCount> objects;
    double seconds = 0;
};

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return false;
        const long value = std::strtol(argv[++i], nullptr, 10);
        if (value < 0)
            return false;
        if (arg == "--wired")
            o.wired = static_cast<int>(value);
        else if (arg == "--wireless")
            o.wireless = static_cast<int>(value);
        else if (arg == "--every" && value > 0)
            o.every = static_cast<int>(value);
        else if (arg == "--warm-up")
            o.warmUp = static_cast<int>(value);
        else if (arg == "--speed" && value > 0)
            o.speed = static_cast<unsigned>(value);
        else if (arg == "--rss-band-kb")
            o.rssBandKb = value;
        else
            return false;
    }
    if (o.warmUp < 0)
        o.warmUp = o.every;
    return true;
}

void discardTrace(const char*, std::size_t) {}

/** Lets what the last round left behind settle: posted calls delivered,
    threads that were asked to end gone. */
void settle() { soak::pumpUntil([] { return false; }, 100); }

Checkpoint measure(const std::string& label, int wired, int wireless, double seconds)
{
    settle();
    return { label, wired + wireless, wired, wireless, platform::currentProcessStats(), soak::countLiveObjects(),
             seconds };
}

void print(const Checkpoint& c)
{
    std::printf("%-10s %7d %6d %8d %5d %7d %9lld %12d %8.1f\n", c.label.c_str(), c.updates, c.wired, c.wireless,
                c.stats.openFiles, c.stats.threads, static_cast<long long>(c.stats.residentKb),
                soak::totalOf(c.objects), c.seconds);
    std::fflush(stdout);
}

/** How the updates of one way went, for the summary. */
struct Tally
{
    std::string path;  // "wired" or "wireless"
    std::string way;
    bool expectedSuccess = true;
    int rounds = 0;
    int succeeded = 0;
    int asExpected = 0;
};

void count(std::vector<Tally>& tallies, const char* path, const soak::RoundResult& r)
{
    auto it = std::find_if(tallies.begin(), tallies.end(),
                           [&](const Tally& t) { return t.path == path && t.way == r.way; });
    if (it == tallies.end())
        it = tallies.insert(tallies.end(), Tally{ path, r.way, r.expectedSuccess });
    ++it->rounds;
    it->succeeded += r.succeeded ? 1 : 0;
    it->asExpected += r.asExpected ? 1 : 0;
}

void printTallies(const std::vector<Tally>& tallies)
{
    std::printf("%-9s %-40s %-8s %7s %9s %6s %11s\n", "path", "way", "expected", "updates", "succeeded", "failed",
                "as_expected");
    for (const auto& t : tallies)
        std::printf("%-9s %-40s %-8s %7d %9d %6d %11d\n", t.path.c_str(), t.way.c_str(),
                    t.expectedSuccess ? "success" : "failure", t.rounds, t.succeeded, t.rounds - t.succeeded,
                    t.asExpected);
}

juce::JUCEApplicationBase* noApplication() { return nullptr; }
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
    {
        std::fprintf(stderr,
                     "usage: %s [--wired N] [--wireless M] [--every K] [--warm-up W] [--speed F] [--rss-band-kb B]\n",
                     argv[0]);
        return 2;
    }
#ifdef SOAK_UNDER_ASAN
    const bool judgeMemory = false;
#else
    const bool judgeMemory = true;
#endif

    juce::JUCEApplicationBase::createInstance = &noApplication;
    int failures = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        GfTraceSink = &discardTrace;  // thousands of updates' trace lines say nothing here
        platform::SimulatedHidBus bus;
        platform::ScopedHidBackend selected(bus);
        platform::SpedUpClock clock(options.speed);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto elapsed = [&] { return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0; };

        std::printf("soak: %d wired and %d wireless updates, clock %ux, checkpoint every %d, warm-up %d\n",
                    options.wired, options.wireless, options.speed, options.every, options.warmUp);
        std::printf("%-10s %7s %6s %8s %5s %7s %9s %12s %8s\n", "", "updates", "wired", "wireless", "fds", "threads",
                    "rss_kb", "juce_objects", "seconds");
        std::vector<Checkpoint> checkpoints{ measure("before", 0, 0, 0) };
        print(checkpoints.back());

        const int total = options.wired + options.wireless;
        int wired = 0, wireless = 0, wiredFailing = 0, wirelessFailing = 0;
        std::vector<Tally> tallies;
        for (int n = 0; n < total; ++n)
        {
            // Wireless rounds spread evenly among the wired ones.
            const bool wirelessTurn = wireless < options.wireless
                                      && (wired >= options.wired
                                          || static_cast<long>(wireless + 1) * total
                                                 <= static_cast<long>(n + 1) * options.wireless);
            soak::RoundResult result;
            if (wirelessTurn)
            {
                const bool failing = wireless % 10 == 9;
                result = soak::runWirelessRound(bus, wireless, failing, wirelessFailing);
                count(tallies, "wireless", result);
                wirelessFailing += failing ? 1 : 0;
                ++wireless;
            }
            else
            {
                const bool failing = wired % 10 == 9;
                result = soak::runWiredRound(bus, wired, failing, wiredFailing);
                count(tallies, "wired", result);
                wiredFailing += failing ? 1 : 0;
                ++wired;
            }
            if (!result.asExpected)
            {
                ++failures;
                std::printf("update %d (%s): expected %s, %s\n", n + 1, result.what.c_str(),
                            result.expectedSuccess ? "success" : "failure", result.problem.c_str());
            }
            if ((n + 1) % options.every == 0 && n + 1 < total)
            {
                checkpoints.push_back(measure("update", wired, wireless, elapsed()));
                print(checkpoints.back());
            }
        }
        checkpoints.push_back(measure("after", wired, wireless, elapsed()));
        print(checkpoints.back());
        std::stable_sort(tallies.begin(), tallies.end(), [](const Tally& a, const Tally& b) { return a.path < b.path; });
        printTallies(tallies);
        std::printf("live objects after:");
        for (const auto& o : checkpoints.back().objects)
            if (o.count != 0)
                std::printf(" %s %d", o.className.c_str(), o.count);
        std::printf("\n");

        // Judged from the first checkpoint after the warm-up on.
        const Checkpoint* reference = nullptr;
        for (const auto& c : checkpoints)
            if (reference == nullptr && c.updates >= options.warmUp && c.updates > 0)
                reference = &c;
        if (reference == nullptr)
        {
            std::printf("soak: no checkpoint after the warm-up of %d updates; nothing judged\n", options.warmUp);
            ++failures;
        }
        else
        {
            long rssGrowth = 0;
            for (const auto& c : checkpoints)
            {
                if (c.updates < reference->updates)
                    continue;
                rssGrowth = std::max<long>(rssGrowth, static_cast<long>(c.stats.residentKb - reference->stats.residentKb));
                auto judge = [&](const char* what, long now, long then) {
                    if (now != then)
                    {
                        ++failures;
                        std::printf("soak: %s went from %ld to %ld between updates %d and %d\n", what, then, now,
                                    reference->updates, c.updates);
                    }
                };
                judge("open file descriptors", c.stats.openFiles, reference->stats.openFiles);
                judge("threads", c.stats.threads, reference->stats.threads);
                for (std::size_t i = 0; i < c.objects.size(); ++i)
                    judge(("live " + c.objects[i].className + " objects").c_str(), c.objects[i].count,
                          reference->objects[i].count);
            }
            std::printf("soak: resident memory grew by %ld kB after the warm-up (band %ld kB%s)\n", rssGrowth,
                        options.rssBandKb, judgeMemory ? "" : ", not judged under AddressSanitizer");
            if (judgeMemory && rssGrowth > options.rssBandKb)
                ++failures;
            if (!soak::liveObjectsCounted())
                std::printf("soak: this build keeps no JUCE leak counters; live objects were not counted\n");
        }
        std::printf("soak: %s (%d problems) after %d wired and %d wireless updates in %.1f s\n",
                    failures == 0 ? "PASS" : "FAIL", failures, wired, wireless, elapsed());
        // The managers go before the bus they use.
        DeviceManager::deleteInstance();
        RTXDeviceManager::deleteInstance();
    }
    return failures == 0 ? 0 : 1;
}
