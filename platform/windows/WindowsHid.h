#pragma once
// Internal to platform/windows/ (and its tests): what the Windows HID backend
// shows beyond platform/Hid.h.
#include "platform/Hid.h"
#include "platform/windows/Win32.h"

namespace platform
{
/** The hidden window of a monitor of the Windows backend, which receives the
    system's device-change notifications; null for another backend's
    monitor or before its thread has made the window. */
HWND notificationWindowOf(const HidMonitor& monitor);

/** The name under which the Windows backend registered a monitor's window
    class ("Notify%u"), empty when it has none. */
std::wstring notificationWindowClassOf(const HidMonitor& monitor);

/** The system's handle behind a handle of the Windows backend, for tests that
    play the system's part in a notification; INVALID_HANDLE_VALUE otherwise. */
HANDLE systemHandleOf(const HidHandle& handle);

/** How many calls are using a handle of the Windows backend just now (0 for
    another backend's), for tests that close a handle under a waiting call. */
int callsInProgressOn(const HidHandle& handle);
} // namespace platform
