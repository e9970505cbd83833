#pragma once
// Follows the units of one wireless update from the moment the pages ask for
// it until every unit it concerns has ended, and says how it ended.
//
// A unit is concerned once the update engine has judged it (up to date, no
// image for it, update pending) or is updating it; units that a module only
// lists in its status reports are not. A unit has ended when it verified the
// whole image (100 % while "Verifying"), was judged up to date without being
// updated, or reached any other status; it is still running while "Update
// pending" or "Update in progress". The update ends:
//   - once no concerned unit runs and one of them was updated: complete when
//     each updated unit verified and every other one was up to date, else
//     failed;
//   - when none was updated, once the judgements have been quiet for
//     settleMs (the module may notify its units one after the other): up to
//     date when every unit was, else failed;
//   - as failed, when no progress has been reported for silenceMs while a
//     unit runs or before any unit was judged.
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
    };

    /** An update was asked for: forgets every unit and starts the clocks. */
    void begin (std::uint32_t now);
    /** Nothing more will be decided (the module went away, the thread stopped). */
    void abandon();
    bool isWatching() const noexcept { return watching; }

    /** A unit's current status (FwuDeviceStatus) as the engine reported it. */
    void noteStatus (std::uint16_t deviceNr, std::uint8_t status, std::uint32_t now);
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

private:
    enum class UnitEnd
    {
        running,
        verified,
        upToDate,
        failed
    };

    struct Unit
    {
        std::uint16_t deviceNr;
        std::uint8_t status;
        bool updated;   // was pending or in progress during this update
        bool verified;  // reached 100 % while verifying
        bool silent;    // still running when the silence limit ended the update
    };

    Unit* find (std::uint16_t deviceNr);
    static UnitEnd endOf (const Unit& unit);

    bool watching = false;
    bool silenced = false;
    std::uint32_t lastProgress = 0;
    std::uint32_t lastJudgement = 0;
    std::vector<Unit> units;
};
