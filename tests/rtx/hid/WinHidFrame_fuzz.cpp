// Frame reassembly fed with reports from the device, as the receive handler
// does it: the first input byte is the input report length, the rest are
// reports of that length (report id first) one after the other.
#include "rtx/hid/WinHidFrame.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t reportLength = data[0] < 2 ? 2 : data[0];
    ++data;
    --size;

    static WinHidAssembly assembly;
    WinHidAssemblyReset(&assembly);
    unsigned checksum = 0;
    for (std::size_t at = 0; at + reportLength <= size; at += reportLength)
    {
        const std::uint8_t* report = data + at;
        switch (WinHidAssemble(&assembly, report + 1, reportLength - 1))
        {
        case WINHID_FRAME_INCOMPLETE:
            if (assembly.stored > WINHID_FRAME_MAX)
                std::abort();
            break;
        case WINHID_FRAME_BAD_DLE:
            if (assembly.buffer[0] == WINHID_FRAME_START)
                std::abort();
            WinHidAssemblyReset(&assembly);
            break;
        case WINHID_FRAME_BAD_SIZE:
        {
            const std::uint16_t l = WinHidFrameL(&assembly);
            if (l >= WINHID_FRAME_MIN_L && l <= WINHID_FRAME_MAX_L)
                std::abort();
            WinHidAssemblyReset(&assembly);
            break;
        }
        case WINHID_FRAME_COMPLETE:
        {
            const std::uint16_t l = WinHidFrameL(&assembly);
            if (assembly.buffer[0] != WINHID_FRAME_START || l < WINHID_FRAME_MIN_L || l > WINHID_FRAME_MAX_L
                || assembly.stored < l + 3u)
                std::abort();
            // Read the whole mail as a handler would.
            const std::uint8_t* mail = assembly.buffer + WINHID_FRAME_MAIL;
            for (std::size_t i = 0; i < l - 3u; ++i)
                checksum += mail[i];
            checksum += assembly.buffer[WINHID_FRAME_TASK];
            WinHidAssemblyReset(&assembly);
            break;
        }
        }
    }
    volatile unsigned sink = checksum;
    (void)sink;
    return 0;
}
