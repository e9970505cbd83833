#pragma once
// Framework timers.
//
// The owner of a timer owns its storage; the framework only links it into
// the pending list. Time is counted in milliseconds of platform::tickCountMs()
// from the last GfTimerTick. The host calls GfTimerTick when GfTimerHook asks
// for it; expired timers call back with the framework lock released.
#include "rtx/gf/GfClassDescriptor.h"
#include "rtx/gf/GfList.h"

#include <cstdint>

struct GfTimer;

/** Called when the timer expires, without the framework lock. */
typedef void (*GfTimerCallback)(GfTimer* timer);

struct GfTimer
{
    GfListLink link;              // linked to itself while not pending
    std::uint32_t remaining;      // milliseconds, counted from the last tick
    char name[4];                 // exactly four characters, zero padded, not terminated
    GfTimerCallback callback;
    GfClassDescriptor* owner;     // its class name appears in timer trace lines
    std::uint32_t spare;          // 0
};

/** No timer pending. */
constexpr std::uint32_t GF_TIMER_NONE = 0xFFFFFFFFu;

/** Prepares a timer: not pending, at most four characters of name kept. */
void GfTimerInit(GfTimer* timer, GfClassDescriptor* owner, const char* name, GfTimerCallback callback);

/** (Re)starts the timer to expire ms milliseconds from now. */
void GfTimerStart(GfTimer* timer, std::uint32_t ms);

/** Takes the timer out of the pending list (or out of the expired timers of
    the tick under way, so that it is not called back). */
void GfTimerStop(GfTimer* timer);

/** True while the timer waits to expire. */
bool GfTimerIsPending(const GfTimer* timer);

/** Ages the pending timers, calls back the expired ones and reports the next
    due time to GfTimerHook. Does nothing while the framework is idle. */
void GfTimerTick();

/** Milliseconds from the last tick to the earliest expiry; GF_TIMER_NONE when
    none. The host's wait uses it as its time-out. */
std::uint32_t GfTimerNextDue();
