/*
 * Collects report bytes in one buffer until a whole frame is there. WinHidAssemble appends, checks
 * the head once, then compares the stored count with the length the head gives; inProgress
 * remembers between calls that the check has passed.
 */
#include "rtx/hid/WinHidFrame.h"

#include <cstring>

void WinHidAssemblyReset(WinHidAssembly* assembly)
{
    assembly->stored = 0;
    assembly->inProgress = false;
}

WinHidAssemblyResult WinHidAssemble(WinHidAssembly* assembly, const std::uint8_t* bytes, std::size_t count)
{
    const std::size_t room = WINHID_FRAME_MAX - assembly->stored;
    const std::size_t taken = count < room ? count : room;
    if (taken != 0)
        std::memcpy(assembly->buffer + assembly->stored, bytes, taken);
    assembly->stored = static_cast<std::uint16_t>(assembly->stored + taken);

    if (!assembly->inProgress)
    {
        if (assembly->stored == 0)
            return WINHID_FRAME_INCOMPLETE;
        if (assembly->buffer[0] != WINHID_FRAME_START)
            return WINHID_FRAME_BAD_DLE;
        // Reports too short to hold the length are an interface's own
        // business; the head is checked once its length has come in.
        if (assembly->stored < 3)
            return WINHID_FRAME_INCOMPLETE;
        const std::uint16_t l = WinHidFrameL(assembly);
        if (l < WINHID_FRAME_MIN_L || l > WINHID_FRAME_MAX_L)
            return WINHID_FRAME_BAD_SIZE;
        assembly->inProgress = true;
    }
    // With L = 100 a frame takes 103 bytes: after one report of 63 bytes it is incomplete; after
    // the second, 126 are stored, it is complete and the last 23 are ignored.
    if (assembly->stored < WinHidFrameL(assembly) + 3u)
        return WINHID_FRAME_INCOMPLETE;
    assembly->inProgress = false;
    return WINHID_FRAME_COMPLETE;
}
