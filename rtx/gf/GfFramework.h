#pragma once
// The component framework: registry, start/stop sequencing, driver presence
// and the host hooks.
//
// Every class of the radio side is a static record (GfClassDescriptor.h)
// listed in one registry table. GfInitialize registers and initialises them
// and waits for a driver to report a device; the functional components are
// then started one after the other, stopped when the device goes away, and
// everything is shut down by GfShutdown.
#include "rtx/gf/GfClassDescriptor.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// States

constexpr std::uint32_t GF_STATE_IDLE = 0;          // not initialised, or shut down
constexpr std::uint32_t GF_STATE_INITIALISING = 1;  // init entries of traces and components run
constexpr std::uint32_t GF_STATE_WAITING = 2;       // initialised; no device is started
constexpr std::uint32_t GF_STATE_STARTING = 3;      // the start sequence runs or will be retried
constexpr std::uint32_t GF_STATE_RUNNING = 4;       // every component has started
constexpr std::uint32_t GF_STATE_SHUTTING_DOWN = 5; // exit entries run

/** The current framework state. */
std::uint32_t GfState();

// ---------------------------------------------------------------------------
// Registry

/** Points the framework at the registry table that the next GfInitialize
    registers: descriptor pointers ending with nullptr. The table must outlive
    the run. Start value: an empty table.

    The program's table belongs to the radio host, the only room that sees
    every class; a new class is added to it and to nothing else:

        GfClassDescriptor* const registry[] = {
            &GfWinHidDriver.common,            // the HID transport
            &GfApiTrace.common,                // names and texts of API mails
            &GfFwu.component.common,           // the firmware-update engine
            &TarnUpdater.common,               // the host's own component
            nullptr };
        GfSetRegistry(registry);               // before GfInitialize

    Order inside each kind comes from the order fields; the table's order
    only breaks ties. Tests install tables of their own. */
void GfSetRegistry(GfClassDescriptor* const* registry);
GfClassDescriptor* const* GfRegistry();

// ---------------------------------------------------------------------------
// Lifecycle

/** Registers the classes of the registry, builds the dispatch table, runs the
    init entries and leaves the framework waiting for a device. */
void GfInitialize();

/** Stops started components, runs every exit entry, returns to idle. Does
    nothing while idle. */
void GfShutdown();

/** Driver presence events. */
constexpr std::uint8_t GF_DEVICE_ABSENT = 0;      // the driver's device is gone
constexpr std::uint8_t GF_DEVICE_PRESENT = 1;     // a device is attached and ready for mails
constexpr std::uint8_t GF_DEVICE_REANNOUNCE = 2;  // looking finished: announce waiting again

/** Called by a driver when its device comes or goes (or to re-announce). */
void GfDriverPresence(GfDriverClass* driver, std::uint8_t event);

/** The driver whose device is attached, or nullptr. */
GfDriverClass* GfActiveDriver();

// ---------------------------------------------------------------------------
// Kind lists (for the trace and mail code; read with the lock held)

/** Heads of the trace, component and driver lists, in order of the order field. */
GfListLink* GfTraceList();
GfListLink* GfComponentList();
GfListLink* GfDriverList();

/** The descriptor that embeds a kind-list link. */
inline GfClassDescriptor* GfClassOfLink(GfListLink* link)
{
    return GF_CONTAINER_OF(link, GfClassDescriptor, link);
}

// ---------------------------------------------------------------------------
// Host hooks. The host replaces them before GfInitialize; nullptr counts as a
// hook that does nothing.

/** Called with the framework lock held after every change of state (and for a
    re-announce in GF_STATE_WAITING). Must not wait for a thread that needs the lock. */
typedef void (*GfStateHookFn)(std::uint32_t newState);
extern GfStateHookFn GfStateHook;

/** Asks the host to call GfTimerTick: GF_TIMER_NONE cancels, 0 means as soon as
    possible, any other value after that many milliseconds. Every call replaces
    the previous request. Called with the framework lock held. */
typedef void (*GfTimerHookFn)(std::uint32_t ms);
extern GfTimerHookFn GfTimerHook;

/** Event hand-over: an event object of the platform layer, signalled on some
    thread; the host waits on it, resets it and runs its callback on the
    message thread. */
typedef void* GfEventHandle;
/** Runs on the message thread: (event, a reserved word that is always 0, context word). */
typedef void (*GfEventCallback)(GfEventHandle event, std::uintptr_t reserved, std::uintptr_t context);
/** Registers an event with its callback (at most 10 at a time; more are dropped). */
typedef void (*GfAddWaitEventHookFn)(GfEventHandle event, GfEventCallback callback);
/** Unregisters the first registration of the event. */
typedef void (*GfRemoveWaitEventHookFn)(GfEventHandle event);
extern GfAddWaitEventHookFn GfAddWaitEventHook;
extern GfRemoveWaitEventHookFn GfRemoveWaitEventHook;
