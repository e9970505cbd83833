/*
 * Takes the classes of the registry through their whole life: it sorts them into three lists by
 * kind, runs their init entries, starts and stops the components as a driver reports its device
 * present or absent, and runs their exit entries at shutdown. The registry is read during
 * GfInitialize, so GfSetRegistry has to come first. The framework state decides what an event may
 * do: a device starts the components only from the waiting state, and the sequence timer acts only
 * in the starting state. The lists, the start position and the single timer are shared by all
 * these paths and change under the framework lock.
 */
#include "rtx/gf/GfFramework.h"

#include "rtx/gf/GfLock.h"
#include "rtx/gf/GfPrivate.h"
#include "rtx/gf/GfTimer.h"
#include "rtx/gf/GfTrace.h"

#include <atomic>
#include <cstring>

namespace
{
void noStateHook(std::uint32_t) {}
void noTimerHook(std::uint32_t) {}
void noAddWaitEvent(GfEventHandle, GfEventCallback) {}
void noRemoveWaitEvent(GfEventHandle) {}
} // namespace

GfStateHookFn GfStateHook = &noStateHook;
GfTimerHookFn GfTimerHook = &noTimerHook;
GfAddWaitEventHookFn GfAddWaitEventHook = &noAddWaitEvent;
GfRemoveWaitEventHookFn GfRemoveWaitEventHook = &noRemoveWaitEvent;

namespace
{
// A table ends at its null entry, so this one makes the registry loops run zero times when no
// table has been set.
GfClassDescriptor* const emptyRegistry[] = { nullptr };
GfClassDescriptor* const* registry = emptyRegistry;

GfListLink traceList = { &traceList, &traceList };
GfListLink componentList = { &componentList, &componentList };
GfListLink driverList = { &driverList, &driverList };

// Written under the lock; read without it by GfTimerTick and GfShutdown.
std::atomic<std::uint32_t> frameworkState{ GF_STATE_IDLE };
GfDriverClass* activeDriver = nullptr;
// The component whose start is under way; nullptr for none, the list head
// once the sequence has passed the last component.
GfListLink* startPosition = nullptr;

// The start sequence's timer. Its owner stands for the sequence in timer
// lines and is no registered class.
GfClassDescriptor sequenceOwner = { GF_BASE_COMPONENT, GF_COMPONENT_BASE_VERSION, sizeof(GfComponentClass),
                                    "GfSeq", 0x100, sizeof(GfClassDescriptor), nullptr, nullptr, 0,
                                    { nullptr, nullptr } };
GfTimer sequenceTimer;
// Stays true across a shutdown, so the timer is set up once per process.
bool sequenceTimerReady = false;

constexpr std::uint32_t kPendingStartTimeoutMs = 30000;
constexpr std::uint32_t kRetryDelayMs = 5000;
constexpr std::uint32_t kResetRetryDelayMs = 1;

// Keeps a null pointer from reaching a %s conversion.
const char* textOf(const char* text) { return text != nullptr ? text : ""; }
const char* nameOf(const GfClassDescriptor* d) { return textOf(d->className); }

bool sequenceLines() { return (GfTraceFlags.classes & TRACE_SEQUENCE) != 0; }
bool detailLines() { return (GfTraceFlags.output & TRACE_COMPONENT_DETAIL) != 0; }
bool deviceLines() { return (GfTraceFlags.classes & TRACE_DEVICE) != 0; }

void callStateHook(std::uint32_t state)
{
    if (GfStateHook != nullptr)
        GfStateHook(state);
}

// The new state is stored before the hook runs, so a hook that calls GfState sees it. Callers hold
// the lock, and so the hook runs under it.
void setState(std::uint32_t state)
{
    frameworkState.store(state);
    callStateHook(state);
}

GfComponentClass* componentAt(GfListLink* link) { return GfAsComponent(GfClassOfLink(link)); }

bool sameText(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

/** Inserts after the last element of no greater order: a stable sort by order. */
void insertByOrder(GfListLink* head, GfClassDescriptor* d)
{
    GfListLink* position = head;
    // Walks back from the tail past greater orders only. With orders 1, 3, 3 in the list, a new 3
    // stops at once and goes last, while a new 2 passes both 3s and lands after the 1. Equal
    // orders therefore keep their registry order.
    while (position->prev != head && GfClassOfLink(position->prev)->order > d->order)
        position = position->prev;
    GfListInsertBefore(position, &d->link);
}

void sequenceExpired(GfTimer*);

void prepareSequenceTimer()
{
    if (!sequenceTimerReady)
    {
        GfTimerInit(&sequenceTimer, &sequenceOwner, "SEQ", &sequenceExpired);
        sequenceTimerReady = true;
    }
}

// Goes through the entire component list in ascending order, not just the part that has started,
// so a stop entry must cope with a component whose start never ran.
void runStopSequence()
{
    if (sequenceLines())
        GfTraceInfo("Running stop sequence.");
    for (GfListLink* link = GfListFirst(&componentList); link != nullptr; link = GfListNext(&componentList, link))
    {
        GfComponentClass* component = componentAt(link);
        if (component->stop != nullptr)
        {
            if (detailLines())
                GfTraceInfo("Stopping %s.", nameOf(&component->common));
            component->stop(&component->common);
        }
        if (component->notify != nullptr)
            component->notify(&component->common, RSS_STALLED);
    }
    if (sequenceLines())
        GfTraceInfo("Stop completed.");
}

void handleStartFailure(GfComponentClass* component, RsStatusType status)
{
    // The start position stays on this component, which tells sequenceExpired that the timer is a
    // start time-out and not a retry delay.
    if (status == RSS_PENDING)
    {
        if (detailLines())
            GfTraceInfo("Start %s returned 0x%X=%s.", nameOf(&component->common), status, GfStatusName(status));
        GfTimerStart(&sequenceTimer, kPendingStartTimeoutMs);
        return;
    }
    if (sequenceLines())
        GfTraceInfo("Start %s returned 0x%X=%s.", nameOf(&component->common), status, GfStatusName(status));
    runStopSequence();
    // A null position makes the next expiry begin again at the first component. The state remains
    // starting during the delay; otherwise the expiry would be ignored.
    startPosition = nullptr;
    GfTimerStart(&sequenceTimer, status == RSS_RESET ? kResetRetryDelayMs : kRetryDelayMs);
}

/** Starts the components from the start position on; lock held, state 3. */
void runStartSequence()
{
    prepareSequenceTimer();
    for (;;)
    {
        if (startPosition == nullptr)
        {
            // With an empty list this is the list head itself, so the sequence completes at once.
            startPosition = componentList.next;
            if (sequenceLines())
                GfTraceInfo("Running start sequence.");
        }
        else
        {
            startPosition = startPosition->next;
        }
        // Ends the time-out or delay that belonged to the previous position before the next
        // component is started.
        GfTimerStop(&sequenceTimer);
        if (startPosition == &componentList)
        {
            startPosition = nullptr;
            if (sequenceLines())
                GfTraceInfo("Start completed.");
            setState(GF_STATE_RUNNING);
            return;
        }
        GfComponentClass* component = componentAt(startPosition);
        if (detailLines())
            GfTraceInfo("Starting %s.", nameOf(&component->common));
        const RsStatusType status =
            component->start != nullptr ? component->start(&component->common) : RsStatusType{ RSS_SUCCESS };
        if (status != RSS_SUCCESS)
        {
            handleStartFailure(component, status);
            return;
        }
        if (detailLines())
            GfTraceInfo("Start %s returned 0x%X=%s.", nameOf(&component->common), 0u, GfStatusName(RSS_SUCCESS));
        // Each component hears of its success before the next one in order is started.
        if (component->notify != nullptr)
            component->notify(&component->common, RSS_SUCCESS);
    }
}

void sequenceExpired(GfTimer*)
{
    GfLock();
    // An expiry that waited for the lock while the device went away finds another state here and
    // does nothing.
    if (frameworkState.load() == GF_STATE_STARTING)
    {
        // A position that is set means a pending start ran out of time. After 30000 ms everything
        // is stopped, and a further 5000 ms later the null position leads to a fresh start
        // sequence.
        if (startPosition != nullptr)
        {
            GfTraceInfo("Error: Start timeout for %s.", nameOf(GfClassOfLink(startPosition)));
            runStopSequence();
            startPosition = nullptr;
            GfTimerStart(&sequenceTimer, kRetryDelayMs);
        }
        else
        {
            runStartSequence();
        }
    }
    GfUnlock();
}

bool anyConverter()
{
    for (GfListLink* link = GfListFirst(&traceList); link != nullptr; link = GfListNext(&traceList, link))
        if (GfAsTrace(GfClassOfLink(link))->convert != nullptr)
            return true;
    return false;
}

// Needs two passes: clearing each link just before its insertion would wipe the link of a class
// already in a list and hide the duplicate.
void registerClasses()
{
    // Links left from an earlier run mean nothing now; a link that is set
    // below marks a descriptor listed twice.
    for (GfClassDescriptor* const* entry = registry; *entry != nullptr; ++entry)
        (*entry)->link = { nullptr, nullptr };

    for (GfClassDescriptor* const* entry = registry; *entry != nullptr; ++entry)
    {
        GfClassDescriptor* d = *entry;
        if (d->link.next != nullptr)
        {
            if (GfInvariantFailed != nullptr)
                GfInvariantFailed("class listed twice in the registry");
            continue;
        }
        // Makes the link non-null even for a class whose base is unknown, so a second listing of
        // it is noticed too. Such a class ends up in no list and none of its entries run.
        GfListInit(&d->link);
        if (sameText(d->className, GF_BASE_TRACE) || sameText(d->className, GF_BASE_COMPONENT)
            || sameText(d->className, GF_BASE_DRIVER))
            GfTraceInfo("Error: Derived class uses name of base class \"%s\"", nameOf(d));

        if (sameText(d->baseName, GF_BASE_TRACE))
            insertByOrder(&traceList, d);
        else if (sameText(d->baseName, GF_BASE_COMPONENT))
            insertByOrder(&componentList, d);
        else if (sameText(d->baseName, GF_BASE_DRIVER))
            insertByOrder(&driverList, d);
        else
            GfTraceInfo("Error: Unknown base class \"%s\" for derived class \"%s\"", textOf(d->baseName), nameOf(d));
    }
}

void runInitEntries(GfListLink* head)
{
    for (GfListLink* link = GfListFirst(head); link != nullptr; link = GfListNext(head, link))
    {
        GfClassDescriptor* d = GfClassOfLink(link);
        if (d->init != nullptr)
            d->init(d);
    }
}

void runExitEntries(GfListLink* head)
{
    // Each class is unlinked before its exit entry runs, so the loop takes the new first element
    // every time and leaves the list empty.
    while (GfListLink* link = GfListFirst(head))
    {
        GfListRemove(link);
        GfClassDescriptor* d = GfClassOfLink(link);
        if (d->exit != nullptr)
            d->exit(d);
    }
}
} // namespace

std::uint32_t GfState() { return frameworkState.load(); }

void GfSetRegistry(GfClassDescriptor* const* table) { registry = table != nullptr ? table : emptyRegistry; }
GfClassDescriptor* const* GfRegistry() { return registry; }

GfListLink* GfTraceList() { return &traceList; }
GfListLink* GfComponentList() { return &componentList; }
GfListLink* GfDriverList() { return &driverList; }

GfDriverClass* GfActiveDriver() { return activeDriver; }

void GfInitialize()
{
    GfLock();
    if (frameworkState.load() != GF_STATE_IDLE)
    {
        // Unlocks first, so the invariant hook is not called under the lock taken here.
        GfUnlock();
        if (GfInvariantFailed != nullptr)
            GfInvariantFailed("GfInitialize while initialised");
        return;
    }
    GfTimerReset();
    GfListInit(&traceList);
    GfListInit(&componentList);
    GfListInit(&driverList);
    activeDriver = nullptr;
    startPosition = nullptr;
    registerClasses();
    GfDispatchBuild();

    setState(GF_STATE_INITIALISING);
    runInitEntries(&traceList);
    runInitEntries(&componentList);
    // Set before the drivers' init entries run, because a device reported present in an earlier
    // state would not start the components.
    setState(GF_STATE_WAITING);
    if (GfListIsEmpty(&driverList))
        GfTraceInfo("Error: No target interface driver found.");
    else
        runInitEntries(&driverList);
    GfUnlock();
}

void GfShutdown()
{
    if (frameworkState.load() == GF_STATE_IDLE)
        return;
    GfLock();
    // Read again because the state may have changed between the unlocked test and taking the lock.
    const std::uint32_t state = frameworkState.load();
    if (state == GF_STATE_STARTING || state == GF_STATE_RUNNING)
        runStopSequence();
    setState(GF_STATE_SHUTTING_DOWN);
    // Trace classes go last, so they are still registered while components and drivers exit.
    runExitEntries(&componentList);
    runExitEntries(&driverList);
    runExitEntries(&traceList);
    GfDispatchFree();
    activeDriver = nullptr;
    startPosition = nullptr;
    setState(GF_STATE_IDLE);
    GfTraceClose();
    GfUnlock();
}

void GfDriverPresence(GfDriverClass* driver, std::uint8_t event)
{
    if (driver == nullptr)
        return;
    GfLock();
    prepareSequenceTimer();
    switch (event)
    {
    case GF_DEVICE_PRESENT:
        // The first driver with a device keeps its place until it reports absence; another
        // driver's device is ignored meanwhile.
        if (activeDriver != nullptr && activeDriver != driver)
            break;
        if (deviceLines())
            GfTraceInfo("%s device present.", nameOf(&driver->common));
        activeDriver = driver;
        if (driver->byteOrderMismatch != 0 && !anyConverter())
        {
            GfTraceInfo("Device endian mismatch.");
            // The driver stays active but nothing is started, and the state remains waiting.
            break;
        }
        // A repeated report from the active driver while starting or running does not restart the
        // sequence.
        if (frameworkState.load() == GF_STATE_WAITING)
        {
            startPosition = nullptr;
            setState(GF_STATE_STARTING);
            runStartSequence();
        }
        break;
    case GF_DEVICE_ABSENT:
        if (driver != activeDriver)
            break;
        if (deviceLines())
            GfTraceInfo("%s device absent.", nameOf(&driver->common));
        if (frameworkState.load() == GF_STATE_STARTING || frameworkState.load() == GF_STATE_RUNNING)
        {
            // Cancels a start time-out or retry that would otherwise still be due after the device
            // has gone.
            GfTimerStop(&sequenceTimer);
            runStopSequence();
            setState(GF_STATE_WAITING);
        }
        // Cleared only after the stop sequence, so GfActiveDriver still returns the driver while
        // components stop.
        activeDriver = nullptr;
        break;
    case GF_DEVICE_REANNOUNCE:
        // Repeats the hook call for a listener that missed it; the state itself does not change.
        if (frameworkState.load() == GF_STATE_WAITING)
            callStateHook(GF_STATE_WAITING);
        break;
    default:
        break;
    }
    GfUnlock();
}
