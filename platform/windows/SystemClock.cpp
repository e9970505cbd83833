/*
 * Reads the system's clocks and converts between Windows file times, 100 ns units since 1601, and
 * the 1970-based times the callers use.
 */
#include "platform/SystemClock.h"

#include "platform/windows/Win32.h"

namespace platform
{
namespace
{
// 369 years with 89 leap days are 134774 days, or 11644473600 seconds, times 10000000.
constexpr std::int64_t kFileTimeTo1970 = 116444736000000000LL;  // 100 ns units from 1601 to 1970

using PreciseTimeFn = VOID(WINAPI*)(LPFILETIME);

/** GetSystemTimePreciseAsFileTime where the system has it (Windows 8 on),
    else the coarser GetSystemTimeAsFileTime. Looked up once. */
PreciseTimeFn wallClockFunction()
{
    static const PreciseTimeFn fn = [] {
        if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll"))
            if (FARPROC p = ::GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime"))
                return reinterpret_cast<PreciseTimeFn>(reinterpret_cast<void*>(p));
        return static_cast<PreciseTimeFn>(&::GetSystemTimeAsFileTime);
    }();
    return fn;
}
} // namespace

// Wraps to 0 after about 49.7 days, so take differences in unsigned 32-bit arithmetic.
std::uint32_t systemTickCountMs() { return static_cast<std::uint32_t>(::GetTickCount()); }

std::int64_t systemWallClockMicros()
{
    FILETIME ft{};
    wallClockFunction()(&ft);
    const std::int64_t ticks = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // Ten units make a microsecond; the division drops the rest.
    return (ticks - kFileTimeTo1970) / 10;
}

bool systemLocalTime(std::int64_t secondsSince1970, LocalTime& out)
{
    if (secondsSince1970 < 0)
        return false;  // before 1970 is never a time stamp of this program
    // Second 0 gives 0x019DB1DED53E8000, split below into high 0x019DB1DE and low 0xD53E8000.
    const std::int64_t ticks = secondsSince1970 * 10000000LL + kFileTimeTo1970;
    FILETIME utc{ static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32) };
    SYSTEMTIME universal{}, local{};
    // The null zone means the zone currently set on the system.
    if (!::FileTimeToSystemTime(&utc, &universal) || !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
        return false;
    out = { local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, 0 };
    return true;
}

void systemSleepMs(std::uint32_t ms) { ::Sleep(ms); }
} // namespace platform
