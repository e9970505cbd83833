#pragma once
// The console program's message loop. The device managers hand their news
// to the message thread, which here is the program's main thread: every
// wait of the program runs the loop in short slices until what it waits
// for has happened.
#include <cstdint>
#include <functional>

namespace MessagePump
{
/** No limit for runUntil. */
constexpr std::uint32_t noLimit = 0xFFFFFFFFu;

/** Runs the message loop until done() holds or limitMs of real time have
    passed, calling eachSlice (if given) after every slice of about 20 ms.
    Returns whether done() holds. */
bool runUntil (const std::function<bool()>& done, std::uint32_t limitMs,
               const std::function<void()>& eachSlice = {});
} // namespace MessagePump
