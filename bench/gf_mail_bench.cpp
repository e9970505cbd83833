// Cost of moving a mail through the framework and of tracing it.
//
//   BM_SendAndDeliverBlockMail: GfMailAlloc + GfMailSend of a 4096-byte block
//     mail through a driver that drops it, then GfMailDeliver of a 4096-byte
//     mail to one handler; default trace switches (no mail lines).
//   BM_DecodedMailLine: one decoded mail line (name lookup in a 240-entry
//     table, a formatter's text, the parameter bytes) into a sink that
//     discards it.
//   BM_InfoLineToNullDevice: one info line with the default switches, written
//     and flushed like standard output, to /dev/null.
#include <benchmark/benchmark.h>

#include "rtx/gf/Gf.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
volatile std::uint32_t consumed = 0;

std::uint8_t dropFrame(GfClassDescriptor*, GfMailHeader* mail)
{
    consumed = consumed + GfMailFrame(mail)[3];
    return 1; // the sender frees
}

void handleBlock(GfClassDescriptor*, const std::uint8_t* mail, std::uint16_t length)
{
    consumed = consumed + mail[length - 1];
}

RsStatusType formatShort(GfClassDescriptor*, char* text, std::size_t room, std::uint32_t* colour, std::uint8_t,
                         std::uint8_t, const std::uint8_t* mail, std::uint16_t length, std::uint8_t)
{
    *colour = 0x008080;
    if (length < 14)
        return RSS_NOT_FOUND;
    std::uint32_t address = 0;
    std::memcpy(&address, mail + 8, 4);
    GfTextAppend(text, room, 0, ": #%X Ctx=%X Adr=%X:%X ", mail[2] | (mail[3] << 8), mail[4], address, 4096u);
    return RSS_SUCCESS;
}

void discardLine(const char* text, std::size_t length) { consumed = consumed + static_cast<std::uint32_t>(length) + text[0]; }

std::FILE* nullDevice = nullptr;
void writeToNullDevice(const char* text, std::size_t length)
{
    std::fwrite(text, 1, length, nullDevice);
    std::fflush(nullDevice);
}

const GfMailHandlerEntry handlers[] = { { 0x4F08, &handleBlock }, { 0, nullptr } };
const GfPrimitiveRange apiRange[] = { { 0x4000, 0x6FFF } };
std::vector<GfPrimitiveName> names;
std::vector<std::string> nameTexts;

GfTraceClass apiTrace = { { GF_BASE_TRACE, GF_TRACE_BASE_VERSION, sizeof(GfTraceClass), "BenchTrace", 1,
                            sizeof(GfTraceClass), nullptr, nullptr, 4, {} },
                          nullptr, &formatShort, 1, apiRange, 0, nullptr };
GfComponentClass component = { { GF_BASE_COMPONENT, GF_COMPONENT_BASE_VERSION, sizeof(GfComponentClass),
                                 "BenchComponent", 1, sizeof(GfComponentClass), nullptr, nullptr, 4, {} },
                               nullptr, nullptr, handlers, nullptr, 0 };
GfDriverClass driver = { { GF_BASE_DRIVER, GF_DRIVER_BASE_VERSION, sizeof(GfDriverClass), "BenchDriver", 1,
                           sizeof(GfDriverClass), nullptr, nullptr, 0, {} },
                         0, &dropFrame, { nullptr, nullptr }, "", GF_ANY_DEVICE_ID, nullptr, nullptr };
GfClassDescriptor* const registry[] = { &apiTrace.common, &component.common, &driver.common, nullptr };

struct Framework
{
    Framework()
    {
        // 240 names spread over the primitive space, sorted, like the API table.
        for (unsigned i = 0; i < 240; ++i)
            nameTexts.push_back("API_NAME_" + std::to_string(i));
        for (unsigned i = 0; i < 240; ++i)
            names.push_back({ static_cast<std::uint16_t>(0x4000 + i * 0x40 + (i == 60 ? 8 : 0)), nameTexts[i].c_str() });
        apiTrace.names = names.data();
        apiTrace.nameCount = static_cast<std::uint32_t>(names.size());
        nullDevice = std::fopen("/dev/null", "w");
        GfTraceSink = &discardLine; // the start lines
        GfSetRegistry(registry);
        GfInitialize();
        GfDriverPresence(&driver, GF_DEVICE_PRESENT);
    }
};

void ensureFramework()
{
    static Framework framework;
    (void)framework;
}

void BM_SendAndDeliverBlockMail(benchmark::State& state)
{
    ensureFramework();
    GfTraceFlags = { 0x00, 0x00, 0xFF, 0xFF };
    GfTraceSink = &discardLine;
    std::vector<std::uint8_t> received(4096, 0xA5);
    received[0] = 0x08;
    received[1] = 0x4F;
    for (auto _ : state)
    {
        std::uint8_t* mail = GfMailAlloc(2, 1, 4096);
        mail[0] = 0x08;
        mail[1] = 0x4F;
        GfMailSend(mail);
        GfMailDeliver(1, received.data(), 4096);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendAndDeliverBlockMail);

void BM_DecodedMailLine(benchmark::State& state)
{
    ensureFramework();
    GfTraceFlags = { TRACE_MAIL_DECODED, 0x00, 0xFF, 0xFF };
    GfTraceSink = &discardLine;
    std::vector<std::uint8_t> mail(static_cast<std::size_t>(state.range(0)), 0x11);
    mail[0] = 0x08; // 0x4F08, the 61st name
    mail[1] = 0x4F;
    for (auto _ : state)
        GfTraceMail(2, 1, mail.data(), static_cast<std::uint16_t>(mail.size()), GF_MAIL_SENT);
    GfTraceFlags = { 0x00, 0x00, 0xFF, 0xFF };
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodedMailLine)->Arg(22);

void BM_InfoLineToNullDevice(benchmark::State& state)
{
    ensureFramework();
    GfTraceFlags = { 0x00, 0x00, 0xFF, 0xFF };
    GfTraceSink = &writeToNullDevice;
    for (auto _ : state)
        GfTraceInfo("Start %s returned 0x%X=%s.", "GfFwu", 0u, "RSS_SUCCESS");
    GfTraceSink = &discardLine;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InfoLineToNullDevice);
} // namespace
