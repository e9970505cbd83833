#pragma once
// Rebuilding EAI frames from the frame bytes of HID input reports.
//
// A frame is 0x10, a big-endian length L of the bytes after it, a sequence
// byte, 0x00, a task id and the mail: L + 3 bytes in all. Every frame begins
// with the first frame byte of a report; what follows the end of a frame
// inside its last report is discarded. The bytes come from the device, so
// the head is checked before anything relies on it.
#include <cstddef>
#include <cstdint>

/** First byte of every frame (called DLE in messages). */
constexpr std::uint8_t WINHID_FRAME_START = 0x10;
/** Frame length limits: L of 5 (a mail of just a primitive) to 1029. */
constexpr std::uint16_t WINHID_FRAME_MIN_L = 5;
constexpr std::uint16_t WINHID_FRAME_MAX_L = 1029;
/** Bytes of the longest frame. */
constexpr std::size_t WINHID_FRAME_MAX = WINHID_FRAME_MAX_L + 3;
/** Offset of the task id and of the mail inside a frame. */
constexpr std::size_t WINHID_FRAME_TASK = 5;
constexpr std::size_t WINHID_FRAME_MAIL = 6;

struct WinHidAssembly
{
    std::uint8_t buffer[WINHID_FRAME_MAX];
    std::uint16_t stored;  // bytes in buffer
    bool inProgress;       // a checked head is in buffer and its frame is not complete
};

enum WinHidAssemblyResult
{
    WINHID_FRAME_INCOMPLETE, // more reports are needed
    WINHID_FRAME_COMPLETE,   // buffer holds a whole frame: task id, mail of WinHidFrameL() - 3 bytes
    WINHID_FRAME_BAD_DLE,    // buffer[0] is not the start byte
    WINHID_FRAME_BAD_SIZE    // WinHidFrameL() is out of range
};

/** Empties the buffer: the next report starts a new frame. */
void WinHidAssemblyReset(WinHidAssembly* assembly);

/** Takes the frame bytes of one report (the report without its id byte), as
    many as fit. After anything but WINHID_FRAME_INCOMPLETE the caller reads
    what it needs and resets. */
WinHidAssemblyResult WinHidAssemble(WinHidAssembly* assembly, const std::uint8_t* bytes, std::size_t count);

/** L of the frame head in the buffer (needs three stored bytes). */
inline std::uint16_t WinHidFrameL(const WinHidAssembly* assembly)
{
    return static_cast<std::uint16_t>((assembly->buffer[1] << 8) | assembly->buffer[2]);
}
