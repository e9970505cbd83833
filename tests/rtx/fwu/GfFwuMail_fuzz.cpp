// The engine's mail handlers fed arbitrary mails from the device: a few
// steering bytes choose which primitive the rest is delivered as, so the
// handlers see every kind of truncated and oversized field, one after the
// other on a running engine with a file to serve from.
#include "rtx/fwu/GfApiTrace.h"
#include "rtx/fwu/GfFwu.h"
#include "rtx/gf/Gf.h"
#include "tests/rtx/fwu/FwuTestFiles.h"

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

/** A folder with the small container the engine serves; its search pattern. */
std::string makeFile()
{
    char pattern[] = "/tmp/fwu_mail_fuzz_XXXXXX";
    const char* dir = mkdtemp(pattern);
    std::string folder = dir != nullptr ? dir : "/tmp";
    fwutest::writeFile(folder + "/a.fwu", fwutest::fuzzServedContainer());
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
    // The counter outlives the framework; restarting it makes every run
    // number its transfers alike, so that a mail of the corpus names the same
    // transfer in every run (1 judges the notification, 2 is the update).
    GfFwu.transferCounter = 0;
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
        // Let many mails name the update made above.
        if (mail.size() >= 8 && (primitive == 0x4F07 || primitive == 0x4F09 || primitive == 0x4F0D) && (mail[7] & 1))
            memcpy(mail.data() + 4, "\x02\x00\x00\x00", 4);
        at += length;
        GfMailDeliver(1, mail.data(), static_cast<uint16_t>(mail.size()));
    }
    GfShutdown();
    return 0;
}
