#pragma once
// Mails: how a mail is held together with its frame header, sent to the
// active driver and delivered from the driver to the component handlers.
//
// A mail buffer is one heap block: a GfMailHeader whose last six bytes are
// the EAI frame header, directly followed by the payload (the mail itself:
// 16-bit little-endian primitive, then the parameters). Header and payload
// together are the frame that goes on the wire. Components refer to a mail
// by its payload address.
#include "rtx/gf/GfClassDescriptor.h"
#include "rtx/gf/GfList.h"

#include <cstddef>
#include <cstdint>

struct GfMailHeader
{
    GfListLink link;                  // links to the buffer itself; free for the driver's use
    std::uint8_t sourceTask;          // shown in trace lines only
    std::uint8_t destinationTask;     // shown in trace lines and copied into the frame
    std::uint16_t length;             // payload bytes
    std::uint8_t frame[6];            // 0x10, (length+3)>>8, (length+3)&0xFF, seq<<4, 0x00, destination
    // the payload follows frame[] without a gap
};

/** Bytes of the frame header in front of the payload. */
constexpr std::size_t GF_MAIL_FRAME_HEADER_SIZE = 6;
/** Offset of the payload from the start of the buffer. */
constexpr std::size_t GF_MAIL_PAYLOAD_OFFSET = offsetof(GfMailHeader, frame) + GF_MAIL_FRAME_HEADER_SIZE;
/** First byte of every frame. */
constexpr std::uint8_t GF_FRAME_START = 0x10;
/** Largest payload whose frame length (payload + 3) still fits 16 bits. */
constexpr std::uint16_t GF_MAIL_MAX_PAYLOAD = 0xFFFF - 3;

/** Task ids used by the senders of this program. */
constexpr std::uint8_t GF_TASK_EAP = 0;  // destination of RTX_EAP_ mails
constexpr std::uint8_t GF_TASK_API = 1;  // destination of API_ mails
constexpr std::uint8_t GF_TASK_HOST = 2; // this program; also the destination traced for received mails

/** A new mail buffer with its header filled and the payload zeroed; returns
    the payload address, or nullptr when memory is short or length exceeds
    GF_MAIL_MAX_PAYLOAD. Every allocation advances the program-wide sequence. */
std::uint8_t* GfMailAlloc(std::uint8_t sourceTask, std::uint8_t destinationTask, std::uint16_t length);

/** Hands the mail to the active driver. The caller loses the buffer in every
    case: the driver keeps it or it is freed here. A mail sent while no driver
    is active is dropped silently. nullptr is ignored. */
void GfMailSend(std::uint8_t* payload);

/** Delivers a received mail to every handler registered for its primitive,
    in dispatch table order, under the framework lock. The mail stays owned
    by the caller and may be changed in place (byte order). A mail shorter
    than its primitive is dropped. */
void GfMailDeliver(std::uint8_t taskId, std::uint8_t* mail, std::uint16_t length);

/** Frees a mail buffer by its payload address (drivers that kept it). nullptr is ignored. */
void GfMailFree(std::uint8_t* payload);

/** Frees a mail buffer by its header. nullptr is ignored. */
void GfMailFreeBuffer(GfMailHeader* mail);

inline GfMailHeader* GfMailHeaderOf(std::uint8_t* payload)
{
    return reinterpret_cast<GfMailHeader*>(payload - GF_MAIL_PAYLOAD_OFFSET);
}
inline std::uint8_t* GfMailPayload(GfMailHeader* mail)
{
    return reinterpret_cast<std::uint8_t*>(mail) + GF_MAIL_PAYLOAD_OFFSET;
}
/** The complete frame: the six header bytes and the payload, GfMailFrameLength bytes. */
inline std::uint8_t* GfMailFrame(GfMailHeader* mail) { return mail->frame; }
inline std::size_t GfMailFrameLength(const GfMailHeader* mail)
{
    return GF_MAIL_FRAME_HEADER_SIZE + mail->length;
}

// ---------------------------------------------------------------------------
// Dispatch table: every component's handlers, sorted by primitive.

struct GfDispatchEntry
{
    std::uint16_t primitive;
    GfMailHandler handler;
    GfClassDescriptor* component;
};

/** The table built by GfInitialize (nullptr and 0 while not initialised). */
const GfDispatchEntry* GfDispatchTable();
std::uint16_t GfDispatchCount();
