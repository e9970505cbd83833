// The .fwu loader fed arbitrary file contents: the header check, the range
// record walk and reading by address must stay inside the file and never
// allocate by a size the file claims.
#include "rtx/fwu/FwuFiles.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        char pattern[] = "/tmp/fwu_fuzz_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    const std::string path = dir + "/input.fwu";
    // Odd first bytes: the input as it is. Even: with a good magic and header
    // checksum, so that the range records behind the header are reached.
    std::vector<uint8_t> bytes(data, data + size);
    if (size >= FWU_HEADER_SIZE && (data[3] & 1) == 0)
    {
        memcpy(bytes.data(), "FWU", 3);
        FwuSealHeader(bytes.data());
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);

    FwuFileSet set;
    FwuFileSetInit(&set);
    FwuPathAdd(&set, (dir + "/*.fwu").c_str());
    FwuRescan(&set, nullptr, nullptr);
    if (GfListLink* link = GfListFirst(&set.files))
    {
        FwuFile* file = GF_CONTAINER_OF(link, FwuFile, link);
        if (FwuFileLoadRanges(file))
        {
            uint8_t buffer[0x1000];
            for (GfListLink* ranges : { &file->loRanges, &file->hiRanges })
            {
                const uint32_t total = FwuRangesTotal(ranges);
                uint32_t address = size > 8 ? data[size - 1] * 0x100u : 0;
                for (int i = 0; i < 8; ++i)
                {
                    uint32_t length = sizeof buffer;
                    const uint32_t position = FwuReadByAddress(file, ranges, &address, buffer, &length);
                    if (position > total || length > sizeof buffer)
                        __builtin_trap();
                    address += length + 1;
                }
            }
        }
    }
    FwuFilesClear(&set, nullptr, nullptr);
    FwuPathRemove(&set, nullptr);
    return 0;
}
