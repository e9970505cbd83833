#include "wireless/RTXUpdateWatch.h"

#include "rtx/fwu/FwuNames.h"
#include "rtx/fwu/GfFwu.h"

#include <algorithm>
#include <cstdio>

const char* rtxUpdateOutcomeText (RTXUpdateOutcome outcome)
{
    switch (outcome)
    {
        case RTXUpdateOutcome::complete: return "complete";
        case RTXUpdateOutcome::failed: return "failed";
        case RTXUpdateOutcome::upToDate: return "up to date";
        case RTXUpdateOutcome::none: break;
    }
    return "running";
}

namespace
{
// A pending unit counts as running too, so one still waiting for its turn keeps the update open.
bool isRunning (std::uint8_t status)
{
    return status == FWU_STATUS_UPDATE_PENDING || status == FWU_STATUS_UPDATE_IN_PROGRESS;
}

/** A status that only a judgement of the engine gives: the unit is one the update concerns. */
bool isJudgement (std::uint8_t status)
{
    return status == FWU_STATUS_UP_TO_DATE || status == FWU_STATUS_NO_FILES_FOUND
           || status == FWU_STATUS_NO_FILES_MATCHING || isRunning (status);
}
} // namespace

void RTXUpdateWatch::begin (std::uint32_t now)
{
    watching = true;
    silenced = false;
    // Both clocks start here, so the silence limit also ends an update in which no unit is ever
    // heard of.
    lastProgress = now;
    lastJudgement = now;
    units.clear();
}

void RTXUpdateWatch::abandon()
{
    watching = false;
    units.clear();
}

RTXUpdateWatch::Unit* RTXUpdateWatch::find (std::uint16_t deviceNr)
{
    for (auto& unit : units)
        if (unit.deviceNr == deviceNr)
            return &unit;
    return nullptr;
}

const RTXUpdateWatch::Unit* RTXUpdateWatch::find (std::uint16_t deviceNr) const
{
    // The other overload only searches, so casting const away modifies nothing.
    return const_cast<RTXUpdateWatch*> (this)->find (deviceNr);
}

void RTXUpdateWatch::noteStatus (std::uint16_t deviceNr, std::uint8_t status, std::uint32_t now, std::uint8_t update,
                                 const std::string& build)
{
    if (! watching)
        return;

    auto* unit = find (deviceNr);

    if (unit == nullptr)
    {
        // A slot the module merely lists (empty, or another kind of unit)
        // is no unit of this update.
        if (! isJudgement (status))
            return;

        units.emplace_back();
        unit = &units.back();
        unit->deviceNr = deviceNr;
    }

    unit->status = status;
    // Stays set once the unit has been pending or in progress: if it later reports up to date
    // without having verified, endOf() calls that a failure, not upToDate.
    unit->updated = unit->updated || isRunning (status);

    if (! build.empty())
        unit->build = build;

    switch (update)
    {
        case FWU_UPDATE_COMPLETED:
            // Its read back is waited for from its completion on.
            if (! unit->completed)
                unit->waitingSince = now;
            unit->completed = true;
            break;
        case FWU_UPDATE_RUNS_SERVED:
        case FWU_UPDATE_RUNS_OTHER:
            unit->completed = true;
            // A unit that was once found on another build stays failed: it
            // did not start what it wrote, whatever it says later.
            if (unit->readBack != ReadBack::other)
                unit->readBack = update == FWU_UPDATE_RUNS_SERVED ? ReadBack::served : ReadBack::other;
            break;
        default: break;
    }

    if (isJudgement (status))
        lastJudgement = now;
}

void RTXUpdateWatch::noteProgress (std::uint16_t deviceNr, std::uint8_t progressState, std::uint8_t percent,
                                  std::uint32_t now)
{
    if (! watching)
        return;

    // Progress of any unit restarts the silence clock, even of one not listed here, so a pending
    // unit is not given up while another is being written. Status reports do not restart it.
    lastProgress = now;

    if (progressState == FWU_PROGRESS_VERIFYING && percent == 100)
        if (auto* unit = find (deviceNr); unit != nullptr && ! unit->verified)
        {
            unit->verified = true;
            unit->waitingSince = now;
        }
}

// The order of the checks carries the rules: each test overrules the ones below it. A verified
// unit therefore stays verified when its status changes during the restart, and a read back that
// was given up still counts as verified.
RTXUpdateWatch::UnitEnd RTXUpdateWatch::endOf (const Unit& unit)
{
    // What the unit runs after its update outweighs what it verified: it
    // wrote the image, but did not start it.
    if (unit.readBack == ReadBack::other)
        return UnitEnd::failed;
    if (unit.completed && ! unit.verified)
        return UnitEnd::failed;
    // Once verified, what the unit reports as it restarts (it may even
    // leave for a moment) changes nothing but its build.
    if (unit.verified)
        return unit.readBack == ReadBack::none ? UnitEnd::awaitingReadBack : UnitEnd::verified;
    if (unit.silent)
        return UnitEnd::failed;
    if (isRunning (unit.status))
        return UnitEnd::running;
    if (unit.status == FWU_STATUS_UP_TO_DATE && ! unit.updated)
        return UnitEnd::upToDate;
    return UnitEnd::failed;
}

// Times are compared by unsigned subtraction, which survives the wrap of the millisecond clock:
// from 0xFFFFFFF0 to 0x10 gives 32 ms.
RTXUpdateOutcome RTXUpdateWatch::decide (std::uint32_t now, const Limits& limits)
{
    if (! watching)
        return RTXUpdateOutcome::none;

    for (auto& unit : units)
        if (endOf (unit) == UnitEnd::awaitingReadBack && now - unit.waitingSince >= limits.readBackMs)
            unit.readBack = ReadBack::gaveUp;

    const auto anyEndsIn = [this] (UnitEnd end)
    { return std::any_of (units.begin(), units.end(), [end] (const Unit& u) { return endOf (u) == end; }); };
    const bool anyRunning = anyEndsIn (UnitEnd::running);

    if ((anyRunning || units.empty()) && now - lastProgress >= limits.silenceMs)
    {
        for (auto& unit : units)
        {
            // This pass ends the watch, so no later one could time out these read backs; the units
            // are closed as verified even though the update as a whole fails.
            if (endOf (unit) == UnitEnd::awaitingReadBack)
                unit.readBack = ReadBack::gaveUp;
            unit.silent = endOf (unit) == UnitEnd::running;
        }

        silenced = true;
        watching = false;
        return RTXUpdateOutcome::failed;
    }

    if (anyRunning || anyEndsIn (UnitEnd::awaitingReadBack) || units.empty())
        return RTXUpdateOutcome::none;

    const bool anyUpdated = std::any_of (units.begin(), units.end(), [] (const Unit& u) { return u.updated; });

    // Without an update under way, a unit notified a moment later could
    // still need one.
    if (! anyUpdated && now - lastJudgement < limits.settleMs)
        return RTXUpdateOutcome::none;

    watching = false;
    const bool allWell = std::all_of (units.begin(), units.end(), [] (const Unit& u)
                                      { return endOf (u) == UnitEnd::verified || endOf (u) == UnitEnd::upToDate; });

    if (! allWell)
        return RTXUpdateOutcome::failed;

    // One verified unit beside others already up to date makes the update complete; upToDate means
    // that no unit was ever pending or in progress.
    return anyUpdated ? RTXUpdateOutcome::complete : RTXUpdateOutcome::upToDate;
}

// False for a unit that was up to date from the start or still awaits its read back, and for every
// unit once the watch is closed.
bool RTXUpdateWatch::hasEnded (std::uint16_t deviceNr) const
{
    const auto* unit = find (deviceNr);
    return watching && unit != nullptr && (endOf (*unit) == UnitEnd::verified || endOf (*unit) == UnitEnd::failed);
}

// A single failed or running unit makes this false, as does having no unit that waits.
bool RTXUpdateWatch::isWaitingOnlyForReadBack() const
{
    const auto waits = [] (const Unit& u) { return endOf (u) == UnitEnd::awaitingReadBack; };
    const auto isWell = [waits] (const Unit& u)
    { return waits (u) || endOf (u) == UnitEnd::verified || endOf (u) == UnitEnd::upToDate; };
    return watching && std::any_of (units.begin(), units.end(), waits) && std::all_of (units.begin(), units.end(), isWell);
}

// Only marks the units; the watch stays open until the next decide(). Until then a late report of
// another build still turns a unit into a failure.
void RTXUpdateWatch::giveUpReadBack()
{
    for (auto& unit : units)
        if (endOf (unit) == UnitEnd::awaitingReadBack)
            unit.readBack = ReadBack::gaveUp;
}

std::vector<RTXUpdateWatch::FailedUnit> RTXUpdateWatch::failedUnits() const
{
    std::vector<FailedUnit> failed;

    for (const auto& unit : units)
    {
        if (endOf (unit) != UnitEnd::failed)
            continue;

        FailedUnit f;
        f.deviceNr = unit.deviceNr;
        f.status = unit.status;
        f.build = unit.build;
        // In the order describe() tells them.
        if (unit.completed && ! unit.verified)
            f.failure = UnitFailure::completedWithoutVerifying;
        else if (unit.readBack == ReadBack::other)
            f.failure = UnitFailure::runsOtherBuild;
        else if (unit.silent)
            f.failure = UnitFailure::silent;
        else
            f.failure = UnitFailure::status;
        failed.push_back (f);
    }

    return failed;
}

std::string RTXUpdateWatch::describe() const
{
    std::string text;

    for (const auto& unit : units)
    {
        std::string what;

        const std::string runs = unit.build.empty() ? "still runs another build" : "still runs build " + unit.build;

        // Tested before the plain read back case, so a unit that neither verified nor started the
        // served build has both facts named.
        if (unit.completed && ! unit.verified)
            what = "completed without verifying" + (unit.readBack == ReadBack::other ? " and " + runs : std::string());
        else if (unit.readBack == ReadBack::other)
            what = runs;
        else if (unit.verified && unit.readBack == ReadBack::gaveUp)
            what = "verified (its build could not be read back)";
        else if (unit.verified && unit.readBack == ReadBack::none)
            what = "verified, its build not yet read back";
        else if (unit.verified)
            what = "verified";
        else if (unit.silent)
            what = "silent";
        else
            what = FwuStatusText (unit.status);

        char number[16];
        // The number is printed in hexadecimal, so unit 10 reads "unit A"; the longest text, "unit
        // FFFF ", fits the buffer.
        std::snprintf (number, sizeof number, "unit %X ", (unsigned) unit.deviceNr);
        text += (text.empty() ? "" : ", ") + std::string (number) + what;
    }

    return text.empty() ? "no unit" : text;
}
