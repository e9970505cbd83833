// The engine's mail handlers fed arbitrary mails from the device: a few
// steering bytes choose which primitive the rest is delivered as, so the
// handlers see every kind of truncated and oversized field, one after the
// other on a running engine with a file to serve from.
#include "rtx/fwu/GfApiTrace.h"
#include "rtx/fwu/GfFwu.h"
#include "rtx/gf/Gf.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
uint8_t dropMail(GfClassDescriptor*, GfMailHeader*) { return 1; }

GfDriverClass fuzzDriver = { { GF_BASE_DRIVER, GF_DRIVER_BASE_VERSION, sizeof(GfDriverClass), "FuzzDriver", 0x100,
                               sizeof(GfDriverClass), nullptr, nullptr, 0, {} },
                             0, dropMail, { nullptr, nullptr }, "", GF_ANY_DEVICE_ID, nullptr, nullptr };
GfClassDescriptor* registry[] = { &fuzzDriver.common, &GfApiTrace.common, &GfFwu.component.common, nullptr };

void quiet(const char*, size_t) {}

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

/** A small valid file whose hi image fits unit (0x0D9A007F, 0x80000, 0x60000). */
std::string makeFile()
{
    char pattern[] = "/tmp/fwu_mail_fuzz_XXXXXX";
    const char* dir = mkdtemp(pattern);
    std::string folder = dir != nullptr ? dir : "/tmp";
    std::vector<uint8_t> f(64, 0);
    memcpy(f.data(), "FWU", 3);
    put32(f, 32 + 4, 0x80000);
    put32(f, 32 + 8, 0x60000);
    put32(f, 32 + 12, 0x0D9A007F);
    f[32 + 16] = 0x23;
    put32(f, 32 + 24, 2);
    auto crc = [](const uint8_t* d, size_t n) {
        uint16_t c = 0xFFFF;
        for (size_t i = 0; i < n; ++i)
        {
            c ^= static_cast<uint16_t>(d[i] << 8);
            for (int b = 0; b < 8; ++b)
                c = (c & 0x8000) ? static_cast<uint16_t>((c << 1) ^ 0x1021) : static_cast<uint16_t>(c << 1);
        }
        return c;
    };
    const uint16_t h = crc(f.data(), 60);
    f[60] = static_cast<uint8_t>(h);
    f[61] = static_cast<uint8_t>(h >> 8);
    const uint32_t ranges[2][2] = { { 0x80000, 0x1003 }, { 0x90000, 0x20 } };
    for (const auto& r : ranges)
    {
        const size_t at = f.size();
        f.resize(at + 12 + r[1] + r[1] % 4, 0);
        put32(f, at, r[0]);
        put32(f, at + 4, r[1]);
        for (uint32_t i = 0; i < r[1]; ++i)
            f[at + 8 + i] = static_cast<uint8_t>(i * 7);
        const uint16_t c = crc(f.data() + at, 8 + r[1]);
        f[at + 8 + r[1] + r[1] % 4] = static_cast<uint8_t>(c);
        f[at + 9 + r[1] + r[1] % 4] = static_cast<uint8_t>(c >> 8);
    }
    FILE* out = fopen((folder + "/a.fwu").c_str(), "wb");
    if (out != nullptr)
    {
        fwrite(f.data(), 1, f.size(), out);
        fclose(out);
    }
    return folder + "/*.fwu";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string pattern = makeFile();
    GfTraceSink = quiet;
    GfTraceFlags.output = TRACE_MAIL_DECODED;  // the decoder reads the same mails
    GfSetRegistry(registry);
    GfInitialize();
    GfDriverPresence(&fuzzDriver, GF_DEVICE_PRESENT);
    GfFwu.CmdAddPath(&GfFwu, pattern.c_str());
    GfFwu.CmdEnable(&GfFwu, 1);

    // A unit that wants an update, so that block and checksum requests have a transfer.
    uint8_t notify[27] = { 0x02, 0x4F, 1, 1, 0, 0x7F, 0x00, 0x9A, 0x0D, 0, 0, 0, 0, 1, 0x22, 0, 0, 0, 0,
                           0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x06, 0x00 };
    GfMailDeliver(1, notify, sizeof notify);
    uint8_t update[26];
    update[0] = 0x05;
    update[1] = 0x4F;
    memcpy(update + 2, notify + 3, 24);
    GfMailDeliver(1, update, sizeof update);

    static const uint16_t primitives[] = { 0x4F01, 0x4F02, 0x4F05, 0x4F07, 0x4F09, 0x4F0B,
                                           0x4F0C, 0x4F0D, 0x4F11, 0xF0F4, 0x4F00, 0x4F13 };
    // Each piece: a selector byte, a length byte, then that many parameter bytes.
    size_t at = 0;
    while (at + 2 <= size)
    {
        const uint16_t primitive = primitives[data[at] % (sizeof primitives / sizeof primitives[0])];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        std::vector<uint8_t> mail(2 + length);
        mail[0] = static_cast<uint8_t>(primitive);
        mail[1] = static_cast<uint8_t>(primitive >> 8);
        if (length > 0)
            memcpy(mail.data() + 2, data + at, length);
        // Context 1 is the transfer made above; let many mails name it.
        if (mail.size() >= 8 && (primitive == 0x4F07 || primitive == 0x4F09 || primitive == 0x4F0D) && (mail[7] & 1))
            memcpy(mail.data() + 4, "\x02\x00\x00\x00", 4);
        at += length;
        GfMailDeliver(1, mail.data(), static_cast<uint16_t>(mail.size()));
    }
    GfShutdown();
    return 0;
}
