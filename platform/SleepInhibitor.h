#pragma once
// Holding off the system's sleep, shutdown and idle action while an update
// writes a product's flash: a laptop that suspends half-way (its lid closed,
// its idle timer run out) resets the bus, and a shutdown cuts the product's
// power; either leaves the product half-written.
//
// Linux asks logind for a blocking inhibitor lock over the system bus; the
// lock is the descriptor logind returns, so a program that dies releases it.
// Windows keeps the system awake with the thread's execution state and, for
// the window program, gives its window a reason to block shutdown and makes
// it refuse the end of the session. Neither is ever a reason to fail an
// update: a system that cannot or will not hold off sleep only costs a
// warning.
#include <cstdint>
#include <memory>
#include <string>

namespace platform
{
/** One inhibition the system granted; destroying it releases it. */
class SleepInhibition
{
public:
    virtual ~SleepInhibition() = default;

protected:
    SleepInhibition() = default;
    SleepInhibition(const SleepInhibition&) = delete;
    SleepInhibition& operator=(const SleepInhibition&) = delete;
};

class SleepInhibitorBackend
{
public:
    virtual ~SleepInhibitorBackend() = default;

    /** Asks the system to hold off sleep, shutdown and idle for as long as
        the returned object lives: who names the program, why says what it
        is doing, as the system shows them to a person who tries. Null when
        the system cannot or will not; failure then says why in a few words.
        Take and release on the same thread, the thread of the window given
        to setShutdownBlockWindow() when there is one: Windows keeps both
        the execution state and the window's block per thread. */
    virtual std::unique_ptr<SleepInhibition> inhibit(const std::string& who, const std::string& why,
                                                     std::string& failure) = 0;

protected:
    SleepInhibitorBackend() = default;
    SleepInhibitorBackend(const SleepInhibitorBackend&) = delete;
    SleepInhibitorBackend& operator=(const SleepInhibitorBackend&) = delete;
};

/** The system's backend (logind on Linux, the execution state on Windows). */
SleepInhibitorBackend& systemSleepInhibitorBackend();

/** The backend the program uses; the system's unless another was selected. */
SleepInhibitorBackend& sleepInhibitorBackend();

/** Selects a backend for its lifetime and restores the earlier one after. */
class ScopedSleepInhibitorBackend final
{
public:
    explicit ScopedSleepInhibitorBackend(SleepInhibitorBackend& backend);
    ~ScopedSleepInhibitorBackend();
    ScopedSleepInhibitorBackend(const ScopedSleepInhibitorBackend&) = delete;
    ScopedSleepInhibitorBackend& operator=(const ScopedSleepInhibitorBackend&) = delete;

private:
    SleepInhibitorBackend* previous;
};

/** The window program's main window, as the system's handle (0: none).
    While an inhibition is held on Windows, the window tells the system why
    it blocks shutdown and refuses the end of the session. Nothing on Linux,
    where the inhibitor lock covers logging out and shutting down alike. */
void setShutdownBlockWindow(std::intptr_t nativeWindow);
std::intptr_t shutdownBlockWindow();
} // namespace platform
