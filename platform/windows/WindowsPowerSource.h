#pragma once
// Internal to platform/windows/: the power watch's window, for the tests,
// which send it what the system would.
#include "platform/PowerSource.h"
#include "platform/windows/Win32.h"

namespace platform
{
/** The hidden top-level window of a watch made by the system's power
    backend (top-level, as the system broadcasts power changes only to
    those); null for any other watch. */
HWND powerWatchWindow(PowerWatch& watch);
} // namespace platform
