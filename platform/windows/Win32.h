#pragma once
// Internal to platform/windows/: the Windows headers, and the conversions
// every part of the Windows backend needs.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/Event.h"

#include <string>

namespace platform
{
/** The event object behind an Event. */
inline HANDLE win32Handle(const Event& event) { return reinterpret_cast<HANDLE>(event.nativeHandle()); }

/** UTF-8 to the system's UTF-16 and back; invalid input gives an empty text. */
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);

/** Paths as the rest of the program keeps them: separators as '/'. The
    system takes both, and the program joins names with '/'. */
std::string portablePath(const std::wstring& systemPath);

/** The errno value that stands for a Win32 error code (EIO when none fits). */
int errnoFromWin32(DWORD error);
} // namespace platform
