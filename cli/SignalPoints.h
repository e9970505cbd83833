#pragma once
// A stop signal must be taken at every moment of a run, and no test can hit
// a moment by timing. For the tests that run varnok-update as a process,
// VARNOK_UPDATE_TEST_SIGNAL="<request>@<point>" (request INT, TERM or HUP)
// makes the program send itself that request, as a supervisor would, when
// it reaches the named point. Unset, every point does nothing.
//
// The points, in the order a run passes them:
//   start        main's first step, once the requests are taken over
//   initialised  the message loop is set up
//   parsed       the command line has been read
//   devices      the demo's devices are plugged in (or would be)
//   found        the products to update have been found
//   asked        the question is answered (or --yes skipped it)
//   preparing    a product's update is about to start
//   bootloader   (--demo) a wired product restarted into its bootloader
//                for its update, before anything is erased
//   checking     (--demo) the Skylet unit checks what it holds, before it
//                is served any block
// The last two are on a device's thread: it goes on only once the run has
// acted on the request (or after ten seconds).

namespace signalpoints
{
/** The program has reached this point, on its main thread. */
void reached (const char* point);

/** The same on another thread, which waits until actedOn() follows. */
void reachedAndAwait (const char* point);

/** The run has decided what the request stops. */
void actedOn();

/** Whether the environment names this point. */
bool named (const char* point);
} // namespace signalpoints
