#pragma once
// Requests from outside to stop the program (Ctrl-C at a terminal, a
// termination request from the system or a service manager, the terminal
// going away), counted instead of ending the program: a program that is in
// the middle of writing a device's flash must decide for itself what such a
// request may still stop.
//
// While a watch lives, those requests no longer end the process, and an
// output whose reader has gone (a pipe into a program that was stopped)
// makes writes fail instead of ending it.
#include <cstdint>

namespace platform
{
class InterruptionWatch final
{
public:
    /** Takes the requests over from now on. Make it before any thread is
        started, so that every thread leaves them to the watch. Only one
        watch may live at a time. */
    InterruptionWatch();
    /** Gives the requests back to the system's default handling. */
    ~InterruptionWatch();
    InterruptionWatch(const InterruptionWatch&) = delete;
    InterruptionWatch& operator=(const InterruptionWatch&) = delete;

    /** Whether the requests could be taken over. */
    bool valid() const { return handle != kNoNativeHandle; }

    /** How many requests have arrived since the watch was made. */
    int count();

    /** For the platform layer only: the system's object that a wait sees
        signalled while a request is waiting to be counted. */
    std::intptr_t nativeHandle() const { return handle; }
    static constexpr std::intptr_t kNoNativeHandle = -1;

private:
    std::intptr_t handle = kNoNativeHandle;
    int received = 0;
};

/** The kinds of request the system delivers. */
enum class InterruptionRequest
{
    interrupt,  // Ctrl-C
    terminate,  // a service manager or a supervisor ends the program
    hangUp      // the terminal or the remote session went away
};

/** Sends this process one request, as the system would deliver it from
    outside: for programs that test their own handling of a request at an
    exact point of their run. */
void requestInterruption(InterruptionRequest request);
} // namespace platform
