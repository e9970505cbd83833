#pragma once
// Waitable events for the program's threads, and a wait on several at once.
//
// An event is signalled or not. A manual-reset event stays signalled until
// reset(); an auto-reset event is taken back by the one wait that reports it,
// so exactly one waiter sees each signal (several signals before a wait count
// as one). Events are the system's own waitable objects, so a wait can also
// include a HID handle becoming readable (HidHandle::readReport takes stop
// events).
//
// Time-outs are real time: a ManualClock does not shorten them. Code that
// must be tested without real waits takes its limits as parameters.
#include <cstdint>

namespace platform
{
/** A time-out that never expires. */
constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

/** The most events one waitAny() accepts. */
constexpr int kMaxWaitEvents = 12;

/** waitAny() results other than an index. */
constexpr int kWaitTimedOut = -1;
constexpr int kWaitFailed = -2;

class Event final
{
public:
    enum class Reset
    {
        manual,
        automatic
    };

    /** Creates the event; valid() tells whether the system gave one. */
    explicit Event(Reset mode, bool initiallySignalled = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    bool valid() const { return handle != kNoNativeHandle; }
    Reset resetMode() const { return mode; }

    /** Makes the event signalled. Any thread; safe while others wait. */
    void signal();
    /** Makes the event non-signalled. */
    void reset();
    /** Whether it is signalled now; never takes an auto-reset signal. */
    bool isSignalled() const;
    /** Waits for this event alone: true if it was signalled within the limit. */
    bool wait(std::uint32_t timeoutMs);

    /** For the platform layer only: the system's object behind the event (a
        descriptor or a handle, as the backend keeps it). */
    std::intptr_t nativeHandle() const { return handle; }

    /** What nativeHandle() is when the system gave no object. */
    static constexpr std::intptr_t kNoNativeHandle = -1;

private:
    std::intptr_t handle = kNoNativeHandle;
    Reset mode;
};

/** Waits until one of the events is signalled or the time-out passes.
    Returns the index of the signalled event (the lowest when several are;
    an auto-reset one is taken back), kWaitTimedOut, or kWaitFailed when
    count is not 1..kMaxWaitEvents or an event is invalid. Destroying an
    event while another thread waits on it is a caller's fault that this
    cannot catch: the wait may sleep on until another event or its limit. */
int waitAny(Event* const* events, int count, std::uint32_t timeoutMs);
} // namespace platform
