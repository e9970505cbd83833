#pragma once
// Follows the units of one wireless update from the moment the pages ask for
// it until every unit it concerns has ended, and says how it ended.
//
// A unit is concerned once the update engine has judged it (up to date, no
// image for it, update pending) or is updating it; units that a module only
// lists in its status reports are not. A unit is still running while "Update
// pending" or "Update in progress". One that verified the whole image (100 %
// while "Verifying") then waits until it is notified again and its build
// can be read back: the build it was served makes it a success, any other a
// failure ("still runs build ..."); when no notification comes within
// readBackMs, its verified image alone makes it a success. A unit that
// reports its update complete without having verified it has failed. A unit
// judged up to date without being updated is up to date; any other status
// is a failure. The update ends:
//   - once no concerned unit runs or waits and one of them was updated:
//     complete when each updated unit succeeded and every other one was up
//     to date, else failed;
//   - when none was updated, once the judgements have been quiet for
//     settleMs (the module may notify its units one after the other): up to
//     date when every unit was, else failed;
//   - as failed, when no progress has been reported for silenceMs while a
//     unit runs or before any unit was judged (a unit waiting for its read
//     back is not running: its wait has its own limit).
//
// Plain data and logic: times are passed in (the program's millisecond tick
// count); the caller serialises the calls.
#include "wireless/RTXUpdateOutcome.h"

#include <cstdint>
#include <string>
#include <vector>

class RTXUpdateWatch
{
public:
    struct Limits
    {
        std::uint32_t silenceMs = 60000;
        std::uint32_t settleMs = 1000;
        std::uint32_t readBackMs = 60000;
    };

    /** An update was asked for: forgets every unit and starts the clocks. */
    void begin (std::uint32_t now);
    /** Nothing more will be decided (the module went away, the thread stopped). */
    void abandon();
    bool isWatching() const noexcept { return watching; }

    /** A unit's current status (FwuDeviceStatus) as the engine reported it,
        what became of its update (FwuUnitUpdate) and the build it reported
        last, as text ("20230601 12:00"; empty when it reported none). */
    void noteStatus (std::uint16_t deviceNr, std::uint8_t status, std::uint32_t now,
                     std::uint8_t update = 0, const std::string& build = {});
    /** A unit's progress (FwuProgressState and percentage). */
    void noteProgress (std::uint16_t deviceNr, std::uint8_t progressState, std::uint8_t percent, std::uint32_t now);

    /** The outcome once the update has ended, else none. Once it has ended
        the watch stops; the outcome is returned once. */
    RTXUpdateOutcome decide (std::uint32_t now, const Limits& limits);

    /** The last decision was made because no progress came: the units still
        count as updating for the engine, but nobody is waiting for them. */
    bool endedBySilence() const noexcept { return silenced; }

    /** What each concerned unit came to, for a trace line:
        "unit 0 verified, unit 1 No capability". */
    std::string describe() const;

    /** How a unit the update concerns failed. */
    enum class UnitFailure : std::uint8_t
    {
        completedWithoutVerifying, // reported its update complete without having verified the image
        runsOtherBuild,            // notified again after its update, running another build
        silent,                    // still running when no progress came for silenceMs
        status                     // ended with a status other than up to date (FwuDeviceStatus)
    };

    /** One unit that failed, as describe() words it. */
    struct FailedUnit
    {
        std::uint16_t deviceNr = 0;
        UnitFailure failure = UnitFailure::status;
        std::uint8_t status = 0; // its last status (FwuDeviceStatus)
        std::string build;       // the build it reported last; empty when none
    };

    /** The concerned units that failed, in the order they were first heard of. */
    std::vector<FailedUnit> failedUnits() const;

    /** Whether the unit has ended within this update, other than up to
        date: it must be offered no other update within it. */
    bool hasEnded (std::uint16_t deviceNr) const;

    /** Every unit the update concerns has succeeded, is up to date, or has
        verified its image and waits only for its build to be read back
        (at least one does). */
    bool isWaitingOnlyForReadBack() const;

    /** The module went away: no unit that verified its image can be read
        back any more, so each counts by its verified image alone. */
    void giveUpReadBack();

private:
    enum class UnitEnd
    {
        running,
        awaitingReadBack,
        verified,
        upToDate,
        failed
    };

    enum class ReadBack
    {
        none,
        served, // notified again with the build it was served
        other,  // notified again with another build
        gaveUp  // not notified again within the limit, or the module left
    };

    struct Unit
    {
        std::uint16_t deviceNr = 0;
        std::uint8_t status = 0;
        bool updated = false;        // was pending or in progress during this update
        bool verified = false;       // reached 100 % while verifying
        bool completed = false;      // reported its update complete
        bool silent = false;         // still running when the silence limit ended the update
        ReadBack readBack = ReadBack::none;
        std::uint32_t waitingSince = 0; // for its read back: since it verified or completed
        std::string build;           // the build it reported last
    };

    Unit* find (std::uint16_t deviceNr);
    const Unit* find (std::uint16_t deviceNr) const;
    static UnitEnd endOf (const Unit& unit);

    bool watching = false;
    bool silenced = false;
    std::uint32_t lastProgress = 0;
    std::uint32_t lastJudgement = 0;
    std::vector<Unit> units;
};
