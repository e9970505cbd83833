// Received mails are device input: delivery, byte order conversion and the
// raw and decoded trace lines must hold for any bytes of any length.
//
// Input: byte 0 chooses trace switches and the driver's byte order, byte 1
// is the task id, the rest is the mail.
#include "rtx/gf/Gf.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// Being volatile, it keeps the compiler from dropping the reads that feed it, and those reads are
// what a sanitizer checks.
volatile std::uint32_t sink = 0;

void discardLine(const char* text, std::size_t length) { sink = sink + static_cast<std::uint32_t>(length) + text[0]; }

// Sums every byte after the two-byte primitive, so a length larger than the mail leads to a read
// past its buffer. A mail of two bytes or fewer skips the loop.
void readsParameters(GfClassDescriptor*, const std::uint8_t* mail, std::uint16_t length)
{
    std::uint32_t sum = 0;
    for (std::uint16_t i = 2; i < length; ++i)
        sum += mail[i];
    sink = sink + sum;
}

// Reads the last byte of the frame to test the reported length. Returning 1 leaves the buffer to
// the framework; 0 would make it this driver's to free, and every input would leak one.
std::uint8_t dropFrame(GfClassDescriptor*, GfMailHeader* mail)
{
    const std::uint8_t* frame = GfMailFrame(mail);
    sink = sink + frame[GfMailFrameLength(mail) - 1];
    return 1;
}

// Needs four bytes, the primitive and one 16-bit word, and leaves shorter mails alone. Swapping is
// its own inverse, so the direction does not matter.
void swapFirstWord(GfClassDescriptor*, std::uint8_t* mail, std::uint16_t length, std::uint8_t)
{
    if (length >= 4)
    {
        const std::uint8_t t = mail[2];
        mail[2] = mail[3];
        mail[3] = t;
    }
}

// Gives three different outcomes depending on the mail: not found when there is no parameter byte,
// cancelled for 0xCC, and text otherwise.
RsStatusType decodeFirstByte(GfClassDescriptor*, char* text, std::size_t room, std::uint32_t* colour, std::uint8_t,
                             std::uint8_t, const std::uint8_t* mail, std::uint16_t length, std::uint8_t)
{
    *colour = 0x008080;
    if (length < 3)
        return RSS_NOT_FOUND;
    if (mail[2] == 0xCC)
        return RSS_CANCELLED;
    // The status name is looked up for any byte value, so numbers without a known status are tried
    // too.
    GfTextAppend(text, room, 0, ": First=%X %s ", mail[2], GfStatusName(mail[2]));
    return RSS_SUCCESS;
}

const GfPrimitiveRange ranges[] = { { 0x4000, 0x6FFF }, { 0xF000, 0xF0FF } };
const GfPrimitiveName names[] = { { 0x0000, "ZERO" }, { 0x4F00, "API_FWU_ENABLE_REQ" }, { 0x4F01, "" },
                                  { 0xF067, "RTX_EAP_HW_TEST_CFM" }, { 0xFFFF, "LAST" } };
// The first entry has primitive 0 and a real handler, so only the null handler can mark the end.
// 0x4F01 appears twice so that one mail runs two handlers.
const GfMailHandlerEntry handlers[] = { { 0x0000, &readsParameters }, { 0x4F01, &readsParameters },
                                        { 0x4F01, &readsParameters }, { 0xF067, &readsParameters },
                                        { 0xFFFF, &readsParameters }, { 0, nullptr } };

// The counts 2 and 5 must match the lengths of ranges and names.
GfTraceClass apiTrace = { { GF_BASE_TRACE, GF_TRACE_BASE_VERSION, sizeof(GfTraceClass), "FuzzTrace", 1,
                            sizeof(GfTraceClass), nullptr, nullptr, 0, {} },
                          &swapFirstWord, &decodeFirstByte, 2, ranges, 5, names };
GfComponentClass component = { { GF_BASE_COMPONENT, GF_COMPONENT_BASE_VERSION, sizeof(GfComponentClass),
                                 "FuzzComponent", 1, sizeof(GfComponentClass), nullptr, nullptr, 0, {} },
                               nullptr, nullptr, handlers, nullptr, 0 };
GfDriverClass driver = { { GF_BASE_DRIVER, GF_DRIVER_BASE_VERSION, sizeof(GfDriverClass), "FuzzDriver", 1,
                           sizeof(GfDriverClass), nullptr, nullptr, 0, {} },
                         0, &dropFrame, { nullptr, nullptr }, "", GF_ANY_DEVICE_ID, nullptr, nullptr };
GfClassDescriptor* const registry[] = { &apiTrace.common, &component.common, &driver.common, nullptr };

// Returns a value only so that it can initialise a static. The sink is set first, so that lines
// printed while initialising are discarded too.
bool start()
{
    GfTraceSink = &discardLine;
    GfSetRegistry(registry);
    GfInitialize();
    GfDriverPresence(&driver, GF_DEVICE_PRESENT);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The framework is started once per process and keeps its state between inputs; only the
    // switches and the byte order are set anew for each.
    static const bool started = start();
    (void)started;
    // Testing for fewer than 2 first keeps the subtraction from wrapping. The upper limit makes
    // the mail length fit 16 bits.
    if (size < 2 || size - 2 > 0xFFFF)
        return 0;
    GfTraceFlags.output = static_cast<std::uint8_t>(data[0] & (TRACE_MAIL_RAW | TRACE_MAIL_DECODED | TRACE_HTML_ECHO));
    GfTraceFlags.stamp = data[0] & 0x02 ? TRACE_DELTA_TIME : 0;
    driver.byteOrderMismatch = data[0] & 0x80 ? 1 : 0;
    const std::uint8_t task = data[1];
    const auto length = static_cast<std::uint16_t>(size - 2);

    // An exact-size copy, so that reading past the mail is caught.
    auto* mail = static_cast<std::uint8_t*>(std::malloc(length == 0 ? 1 : length));
    // An empty mail still gets one byte, because malloc may return null for size 0, and that would
    // look like a failed allocation.
    if (mail == nullptr)
        return 0;
    std::memcpy(mail, data + 2, length);
    GfMailDeliver(task, mail, length);
    std::free(mail);

    // The same bytes are also sent. Allocation returns null when the payload is too long for the
    // frame header, and then this half is skipped.
    if (std::uint8_t* sent = GfMailAlloc(2, task, length))
    {
        std::memcpy(sent, data + 2, length);
        GfMailSend(sent);
    }
    return 0;
}
