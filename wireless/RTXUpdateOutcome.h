#pragma once
// How a wireless update that the pages asked for ended, once every unit it
// concerned has ended.
#include <cstdint>

enum class RTXUpdateOutcome : std::uint8_t
{
    none,     // no update asked for, or one still running
    complete, // every unit that was updated verified the whole image
    failed,   // a unit refused, went away, reported a fault or fell silent
    upToDate  // every unit already ran the offered build: nothing was updated
};

/** "running", "complete", "failed", "up to date". */
const char* rtxUpdateOutcomeText (RTXUpdateOutcome outcome);
