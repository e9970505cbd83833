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

void RTXUpdateWatch::noteStatus (std::uint16_t deviceNr, std::uint8_t status, std::uint32_t now)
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

        units.push_back ({ deviceNr, status, false, false, false });
        unit = &units.back();
    }

    unit->status = status;
    unit->updated = unit->updated || isRunning (status);

    if (isJudgement (status))
        lastJudgement = now;
}

void RTXUpdateWatch::noteProgress (std::uint16_t deviceNr, std::uint8_t progressState, std::uint8_t percent,
                                  std::uint32_t now)
{
    if (! watching)
        return;

    lastProgress = now;

    if (progressState == FWU_PROGRESS_VERIFYING && percent == 100)
        if (auto* unit = find (deviceNr))
            unit->verified = true;
}

RTXUpdateWatch::UnitEnd RTXUpdateWatch::endOf (const Unit& unit)
{
    // Once verified, what the unit reports as it restarts with its new
    // build changes nothing.
    if (unit.verified)
        return UnitEnd::verified;
    if (unit.silent)
        return UnitEnd::failed;
    if (isRunning (unit.status))
        return UnitEnd::running;
    if (unit.status == FWU_STATUS_UP_TO_DATE && ! unit.updated)
        return UnitEnd::upToDate;
    return UnitEnd::failed;
}

RTXUpdateOutcome RTXUpdateWatch::decide (std::uint32_t now, const Limits& limits)
{
    if (! watching)
        return RTXUpdateOutcome::none;

    const bool anyRunning = std::any_of (units.begin(), units.end(),
                                         [] (const Unit& u) { return endOf (u) == UnitEnd::running; });

    if ((anyRunning || units.empty()) && now - lastProgress >= limits.silenceMs)
    {
        for (auto& unit : units)
            unit.silent = endOf (unit) == UnitEnd::running;

        silenced = true;
        watching = false;
        return RTXUpdateOutcome::failed;
    }

    if (anyRunning || units.empty())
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

    return anyUpdated ? RTXUpdateOutcome::complete : RTXUpdateOutcome::upToDate;
}

std::string RTXUpdateWatch::describe() const
{
    std::string text;

    for (const auto& unit : units)
    {
        char line[80];
        const auto end = endOf (unit);
        const char* what = end == UnitEnd::verified ? "verified"
                           : unit.silent            ? "silent"
                                                    : FwuStatusText (unit.status);
        std::snprintf (line, sizeof line, "%sunit %X %s", text.empty() ? "" : ", ", (unsigned) unit.deviceNr, what);
        text += line;
    }

    return text.empty() ? "no unit" : text;
}
