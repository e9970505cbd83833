#pragma once
// The framework lock: one recursive lock with an 8-bit depth counter.
//
// Mail handlers and component entries run with it held and may call back
// into the framework on the same thread. Timer callbacks run with it
// released. The depth counter lets the framework check that a handler or a
// callback returns the lock as it found it; a mismatch is a programming error
// that stops a debug build and is repaired in a release build.
#include <cstdint>

/** Takes the lock (recursively) and counts the depth. */
void GfLock();

/** Counts down and releases once. A release at depth 0 is an error and is ignored. */
void GfUnlock();

/** Depth of the lock; meaningful to the thread that holds it. */
std::uint8_t GfLockDepth();

/** Brings the depth back to expected after a call that should have left it
    there (the caller holds the lock at that depth): loud in debug builds,
    repaired in release builds. */
void GfLockRestoreDepth(std::uint8_t expected);

/** Called when a caller has broken one of the framework's invariants (a
    handler returned with the lock held, a release at depth 0, a second
    GfInitialize). The default stops a debug build through assert() and does
    nothing in a release build; the framework repairs what it can either way.
    Tests may install their own to observe the repair. */
typedef void (*GfInvariantFailedFn)(const char* what);
extern GfInvariantFailedFn GfInvariantFailed;
void GfInvariantFailedDefault(const char* what);
