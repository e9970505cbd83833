// Cost of serving a whole update of the larger carried image to the virtual
// radio module (blocks of 4096 bytes, multi-checksums), and of a rescan with
// header and range checks of both carried files.
#include "resources/FwuImages.h"
#include "rtx/fwu/FwuContainer.h"
#include "rtx/fwu/FwuFiles.h"
#include "rtx/fwu/GfApiTrace.h"
#include "rtx/fwu/GfFwu.h"
#include "rtx/gf/Gf.h"
#include "sim/VirtualRadioModule.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace
{
// Points at the unit of the current iteration and is null the rest of the time. The driver hook
// has no other way to reach it, because the framework hands it only a class descriptor and a mail.
sim::VirtualRadioModule* module = nullptr;

uint8_t toModule(GfClassDescriptor*, GfMailHeader* mail)
{
    // Mail sent while no unit is attached, for instance when the engine is switched off after an
    // update, is dropped but still reported as sent.
    if (module != nullptr)
        module->receiveFromHost(GfMailPayload(mail), mail->length);
    return 1;
}

GfDriverClass benchDriver = { { GF_BASE_DRIVER, GF_DRIVER_BASE_VERSION, sizeof(GfDriverClass), "BenchDriver", 0x100,
                                sizeof(GfDriverClass), nullptr, nullptr, 0, {} },
                              0, toModule, { nullptr, nullptr }, "", GF_ANY_DEVICE_ID, nullptr, nullptr };
GfClassDescriptor* registry[] = { &benchDriver.common, &GfApiTrace.common, &GfFwu.component.common, nullptr };

void quiet(const char*, size_t) {}

std::string scratchFolder()
{
    // mkdtemp overwrites the X characters in place, so this must be a writable array. The returned
    // pointer refers to it, and the conversion to std::string copies the name before the array
    // goes away.
    char pattern[] = "/tmp/fwu_bench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir != nullptr ? dir : "/tmp";
}

void writeBlob(const std::string& path, varnok::resources::Blob blob)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    fwrite(blob.data, 1, blob.size, f);
    fclose(f);
}

/** The hi image of a carried container, as the unit expects it. */
sim::VirtualRadioModule::Unit unitFor(varnok::resources::Blob blob, uint64_t& imageBytes)
{
    FwuImageDescriptor hi;
    FwuDecodeDescriptor(blob.data, FWU_IMAGE_HI, &hi);
    sim::VirtualRadioModule::Unit unit;
    unit.deviceNr = 1;
    unit.deviceId = hi.deviceId;
    unit.linkDate = { 0x23, 0x06, 0x02, 0x09, 0x12 };
    std::copy(hi.linkDate, hi.linkDate + 5, unit.expectedLinkDate.begin());
    unit.rangeStart = hi.start;
    unit.rangeSize = hi.size;
    FwuImageDescriptor lo;
    FwuDecodeDescriptor(blob.data, FWU_IMAGE_LO, &lo);
    // Skip the lo records, then take the hi ones.
    size_t at = FWU_HEADER_SIZE;
    imageBytes = 0;
    // One index runs over both images: with 2 lo and 3 hi records, i = 0 and 1 are passed over and
    // 2 to 4 are kept. Even a skipped record has its size read, since that gives the way to the
    // next one.
    for (uint32_t i = 0; i < lo.rangeCount + hi.rangeCount; ++i)
    {
        const uint32_t address = FwuGetLe32(blob.data + at);
        const uint32_t size = FwuGetLe32(blob.data + at + 4);
        if (i >= lo.rangeCount)
        {
            // A record is a 4-byte address, a 4-byte size and then the data, hence the offset of
            // 8.
            unit.expectedImage.push_back({ address, std::vector<uint8_t>(blob.data + at + 8, blob.data + at + 8 + size) });
            imageBytes += size;
        }
        at += static_cast<size_t>(FwuRecordLength(size));
    }
    return unit;
}
} // namespace

static void BM_WholeUpdateOfCarriedImageA(benchmark::State& state)
{
    const std::string folder = scratchFolder();
    writeBlob(folder + "/a.fwu", varnok::resources::fwuImageA());
    const std::string pattern = folder + "/*.fwu";
    uint64_t imageBytes = 0;
    const sim::VirtualRadioModule::Unit unit = unitFor(varnok::resources::fwuImageA(), imageBytes);

    // Silenced before GfInitialize so that start lines don't reach standard output either.
    GfTraceSink = quiet;
    GfSetRegistry(registry);
    GfInitialize();
    GfDriverPresence(&benchDriver, GF_DEVICE_PRESENT);
    GfFwu.CmdAddPath(&GfFwu, pattern.c_str());

    for (auto _ : state)
    {
        // A new unit for each iteration starts with no completed updates, which the check for
        // exactly 1 below relies on. Building it, with its copy of the expected image, is part of
        // the measured time.
        sim::VirtualRadioModule m({ unit });
        m.setSender([](uint8_t task, const uint8_t* mail, size_t length) {
            std::vector<uint8_t> copy(mail, mail + length);
            GfMailDeliver(task, copy.data(), static_cast<uint16_t>(copy.size()));
        });
        // Set before the engine is enabled, or mail it sends from within CmdEnable would be lost.
        module = &m;
        GfFwu.CmdEnable(&GfFwu, 1);
        // The result is checked as soon as this returns, so the whole exchange has to take place
        // inside the call.
        m.run();
        // Cleared before the engine is disabled and before m goes out of scope, so no late mail
        // reaches a destroyed unit.
        module = nullptr;
        if (m.completedUpdates() != 1 || !m.errors().empty())
            state.SkipWithError("the update did not complete cleanly");
        GfFwu.CmdEnable(&GfFwu, 0);
    }
    // Counts only the data of the hi records, without record headers or the lo image.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * imageBytes));
    state.counters["image_bytes"] = static_cast<double>(imageBytes);
    GfShutdown();
    // Restored only after GfShutdown, which keeps shutdown lines out of the output too.
    GfTraceSink = &GfTraceStandardOutput;
    unlink((folder + "/a.fwu").c_str());
    rmdir(folder.c_str());
}
BENCHMARK(BM_WholeUpdateOfCarriedImageA)->Unit(benchmark::kMillisecond);

static void BM_RescanWithChecksOfBothCarriedFiles(benchmark::State& state)
{
    const std::string folder = scratchFolder();
    writeBlob(folder + "/a.fwu", varnok::resources::fwuImageA());
    writeBlob(folder + "/b.fwu", varnok::resources::fwuImageB());
    GfTraceSink = quiet;
    FwuFileSet set;
    FwuFileSetInit(&set);
    FwuPathAdd(&set, (folder + "/*.fwu").c_str());
    for (auto _ : state)
    {
        FwuRescan(&set, nullptr, nullptr);
        int loaded = 0;
        // The list links sit inside the FwuFile objects, so GF_CONTAINER_OF steps back from a link
        // to its file. The sum must come to 2, one for each carried file.
        for (GfListLink* l = GfListFirst(&set.files); l != nullptr; l = GfListNext(&set.files, l))
            loaded += FwuFileLoadRanges(GF_CONTAINER_OF(l, FwuFile, link));
        if (loaded != 2)
            state.SkipWithError("the carried files did not load");
    }
    FwuFilesClear(&set, nullptr, nullptr);
    FwuPathRemove(&set, nullptr);
    GfTraceSink = &GfTraceStandardOutput;
    // rmdir removes only an empty folder, so both files go first.
    unlink((folder + "/a.fwu").c_str());
    unlink((folder + "/b.fwu").c_str());
    rmdir(folder.c_str());
}
BENCHMARK(BM_RescanWithChecksOfBothCarriedFiles)->Unit(benchmark::kMillisecond);
