#include "rtx/gf/GfTimer.h"

#include "platform/Clock.h"
#include "rtx/gf/GfFramework.h"
#include "rtx/gf/GfLock.h"
#include "rtx/gf/GfPrivate.h"
#include "rtx/gf/GfTrace.h"

#include <cstring>

namespace
{
// Pending timers in the order in which they were started.
GfListLink pendingTimers = { &pendingTimers, &pendingTimers };
std::uint32_t lastTick = 0;
std::uint32_t nextDue = GF_TIMER_NONE;

GfTimer* timerOfLink(GfListLink* link) { return GF_CONTAINER_OF(link, GfTimer, link); }

void traceTimer(const char* action, const GfTimer* timer, std::uint32_t ms)
{
    if ((GfTraceFlags.output & TRACE_TIMERS) == 0)
        return;
    const char* owner = timer->owner != nullptr && timer->owner->className != nullptr ? timer->owner->className : "";
    GfTraceDebug("GFT: %s %s:%-*.*s %ums", action, owner, 4, 4, timer->name, ms);
}

void requestTick(std::uint32_t ms)
{
    if (GfTimerHook != nullptr)
        GfTimerHook(ms);
}
} // namespace

void GfTimerReset()
{
    GfLock();
    // Detach each timer, so that a timer left pending by the last run can be
    // stopped or started again without touching the emptied list.
    while (GfListLink* link = GfListFirst(&pendingTimers))
        GfListRemove(link);
    lastTick = platform::tickCountMs();
    nextDue = GF_TIMER_NONE;
    GfUnlock();
}

void GfTimerInit(GfTimer* timer, GfClassDescriptor* owner, const char* name, GfTimerCallback callback)
{
    GfListInit(&timer->link);
    timer->remaining = 0;
    std::memset(timer->name, 0, sizeof timer->name);
    for (std::size_t i = 0; name != nullptr && i < sizeof timer->name && name[i] != '\0'; ++i)
        timer->name[i] = name[i];
    timer->callback = callback;
    timer->owner = owner;
    timer->spare = 0;
}

void GfTimerStart(GfTimer* timer, std::uint32_t ms)
{
    GfLock();
    const std::uint32_t elapsed = platform::tickCountMs() - lastTick;
    traceTimer("Start", timer, ms);
    // Counted from the last tick; a sum past 32 bits would expire far too early.
    const std::uint64_t sum = static_cast<std::uint64_t>(ms) + elapsed;
    const std::uint32_t due = sum < GF_TIMER_NONE ? static_cast<std::uint32_t>(sum) : GF_TIMER_NONE - 1;
    timer->remaining = due;
    GfListRemove(&timer->link);
    GfListAppend(&pendingTimers, &timer->link);
    if (nextDue == 0)
        nextDue = GF_TIMER_NONE;
    if (due < nextDue)
    {
        nextDue = due;
        // Due times count from the last tick, the host's request counts from
        // now: after a quiet spell the two differ by the time since then.
        requestTick(due > elapsed ? due - elapsed : 0);
    }
    GfUnlock();
}

void GfTimerStop(GfTimer* timer)
{
    GfLock();
    traceTimer("Stop", timer, timer->remaining);
    GfListRemove(&timer->link);
    GfUnlock();
}

bool GfTimerIsPending(const GfTimer* timer) { return GfListIsLinked(&timer->link); }

std::uint32_t GfTimerNextDue()
{
    GfLock();
    const std::uint32_t due = nextDue;
    GfUnlock();
    return due;
}

void GfTimerTick()
{
    if (GfState() == GF_STATE_IDLE)
        return;
    const std::uint32_t now = platform::tickCountMs();
    GfLock();
    // Callbacks run without the lock, which is only possible when nobody
    // holds it across the tick.
    const std::uint8_t depth = GfLockDepth();
    if (depth != 1 && GfInvariantFailed != nullptr)
        GfInvariantFailed("timer tick called with the framework lock held");

    GfListLink expired = { &expired, &expired };
    const std::uint32_t elapsed = now - lastTick;
    if (elapsed != 0)
    {
        if ((GfTraceFlags.output & TRACE_TIMERS) != 0)
            GfTraceDebug("GFT: Elapsed %ums", elapsed);
        lastTick = now;
        nextDue = GF_TIMER_NONE;
        for (GfListLink* link = GfListFirst(&pendingTimers); link != nullptr;
             link = GfListNext(&pendingTimers, link))
        {
            GfTimer* timer = timerOfLink(link);
            if (timer->remaining == 0)
                continue;
            if (timer->remaining > elapsed)
            {
                timer->remaining -= elapsed;
                traceTimer("Dec", timer, timer->remaining);
                if (timer->remaining < nextDue)
                    nextDue = timer->remaining;
            }
            else
            {
                timer->remaining = 0;
            }
        }
        GfListLink* link = GfListFirst(&pendingTimers);
        while (link != nullptr)
        {
            GfListLink* following = GfListNext(&pendingTimers, link);
            if (timerOfLink(link)->remaining == 0)
            {
                GfListRemove(link);
                GfListAppend(&expired, link);
            }
            link = following;
        }
    }
    GfUnlock();

    for (;;)
    {
        GfLock();
        // A callback may have stopped or restarted a timer that still waits
        // here; it has then left this list and is not called back.
        GfListLink* link = GfListFirst(&expired);
        if (link == nullptr)
        {
            GfUnlock();
            break;
        }
        GfListRemove(link);
        GfTimer* timer = timerOfLink(link);
        traceTimer("Dispatch", timer, 0);
        GfUnlock();
        if (timer->callback != nullptr)
            timer->callback(timer);
        GfLock();
        GfLockRestoreDepth(depth);
        GfUnlock();
    }

    GfLock();
    requestTick(nextDue);
    GfUnlock();
}
