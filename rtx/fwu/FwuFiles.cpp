/*
 * Keeps the pattern and file lists and serves image bytes by flash address. FwuRescan turns
 * patterns into file records and loads their headers; FwuFileLoadRanges then fills a record's lo
 * and hi lists through FwuWalkRanges, and FwuReadByAddress maps addresses onto those lists.
 * Reloading a header empties the range lists, so ranges have to be loaded again after a rescan
 * before addresses can be served. The records share one lazily opened stream per file, and its
 * position is set before each read.
 */
#include "rtx/fwu/FwuFiles.h"

#include "platform/FileSearch.h"
#include "rtx/fwu/FwuNames.h"
#include "rtx/fwu/FwuTrace.h"

#include <stdlib.h>
#include <string.h>

namespace
{
char* copyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(malloc(length + 1));
    if (copy != nullptr)
    {
        memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

// Leaves the head as a valid empty list, ready to be filled again. Each link is removed before its
// record is freed, because the link lives inside that memory.
void freeRanges(GfListLink* head)
{
    while (GfListLink* link = GfListFirst(head))
    {
        GfListRemove(link);
        free(GF_CONTAINER_OF(link, FwuRange, link));
    }
}

void closeStream(FwuFile* file)
{
    if (file->stream != nullptr)
    {
        fclose(file->stream);
        file->stream = nullptr;
    }
}

// Reuses a stream that is already open, wherever its position stands, so callers must seek before
// reading.
int openStream(FwuFile* file)
{
    if (file->stream == nullptr)
        file->stream = platform::openFileForReading(file->path);
    return file->stream != nullptr;
}

// The callback runs first, while the path, header and range lists are still intact for it to
// inspect.
void freeFile(FwuFile* file, FwuFileRemovedFn removed, void* context)
{
    if (removed != nullptr)
        removed(context, file);
    GfListRemove(&file->link);
    closeStream(file);
    freeRanges(&file->loRanges);
    freeRanges(&file->hiRanges);
    free(file->path);
    free(file);
}

FwuFile* findFile(FwuFileSet* set, const char* path)
{
    for (GfListLink* link = GfListFirst(&set->files); link != nullptr; link = GfListNext(&set->files, link))
    {
        FwuFile* file = GF_CONTAINER_OF(link, FwuFile, link);
        if (strcmp(file->path, path) == 0)
            return file;
    }
    return nullptr;
}

struct SearchContext
{
    FwuFileSet* set;
    const char* pattern;
    // Number of leading pattern bytes that onFound puts in front of each found name to form the
    // full path.
    size_t prefixLength;
};

// Runs once per name found. A path that is already listed, perhaps through another overlapping
// pattern, is only marked as seen, which keeps its place in the list and avoids a second record.
void onFound(void* context, const char* name)
{
    SearchContext* search = static_cast<SearchContext*>(context);
    const size_t nameLength = strlen(name);
    char* path = static_cast<char*>(malloc(search->prefixLength + nameLength + 1));
    if (path == nullptr)
        return;
    memcpy(path, search->pattern, search->prefixLength);
    memcpy(path + search->prefixLength, name, nameLength + 1);
    FwuTrace("FWU:   Found: %s", path);

    FwuFile* file = findFile(search->set, path);
    if (file != nullptr)
    {
        free(path);
        file->seen = 1;
        return;
    }
    // Zeroed memory matters here: headerLoaded 0 forces the first read, and a null stream tells
    // closeStream there is nothing to close.
    file = static_cast<FwuFile*>(calloc(1, sizeof(FwuFile)));
    if (file == nullptr)
    {
        free(path);
        return;
    }
    // The record takes over the path buffer, which freeFile releases.
    file->path = path;
    file->seen = 1;
    GfListInit(&file->loRanges);
    GfListInit(&file->hiRanges);
    GfListAppend(&search->set->files, &file->link);
}

int readAt(void* context, uint64_t offset, uint8_t* buffer, size_t count)
{
    FILE* stream = static_cast<FILE*>(context);
    if (offset > static_cast<uint64_t>(0x7FFFFFFFFFFFFFFFll) || fseek(stream, static_cast<long>(offset), SEEK_SET) != 0)
        return 0;
    // A short read counts as failure, so a file under 64 bytes never yields a header.
    return fread(buffer, 1, count, stream) == count;
}

// Visitor for FwuWalkRanges. Returning 0 on a mismatch ends the walk with a checksum error, while
// running out of memory ends it as refused. Ranges appended before that stay in the lists until
// FwuFileLoadRanges clears them.
int appendRange(void* context, FwuImageKind kind, uint32_t, uint32_t address, uint32_t size, uint64_t dataOffset,
                uint16_t storedCrc, uint16_t computedCrc)
{
    if (storedCrc != computedCrc)
        return 0;
    FwuFile* file = static_cast<FwuFile*>(context);
    FwuRange* range = static_cast<FwuRange*>(malloc(sizeof(FwuRange)));
    if (range == nullptr)
        return 0;
    range->address = address;
    range->size = size;
    range->dataOffset = dataOffset;
    GfListAppend(kind == FWU_IMAGE_LO ? &file->loRanges : &file->hiRanges, &range->link);
    return 1;
}

void traceImage(const char* which, const uint8_t* header, FwuImageKind kind)
{
    FwuImageDescriptor d;
    FwuDecodeDescriptor(header, kind, &d);
    // The date is packed decimal, so hexadecimal output shows it directly: bytes 23 11 14 10 25
    // (hex) print as 20231114 10:25.
    FwuTrace("FWU:   %s: DeviceId=%X %s LD=20%02X%02X%02X %02X:%02X Offset=%X Start=%X Size=%X", which, d.deviceId,
             FwuDeviceName(d.deviceId), d.linkDate[0], d.linkDate[1], d.linkDate[2], d.linkDate[3], d.linkDate[4],
             d.offset, d.start, d.size);
}
} // namespace

void FwuFileSetInit(FwuFileSet* set)
{
    GfListInit(&set->paths);
    GfListInit(&set->files);
}

size_t FwuListCount(GfListLink* head)
{
    size_t count = 0;
    for (GfListLink* link = GfListFirst(head); link != nullptr; link = GfListNext(head, link))
        ++count;
    return count;
}

// A null pattern adds nothing and still returns 0.
int FwuPathAdd(FwuFileSet* set, const char* pattern)
{
    if (pattern == nullptr)
        return 0;
    for (GfListLink* link = GfListFirst(&set->paths); link != nullptr; link = GfListNext(&set->paths, link))
        if (strcmp(GF_CONTAINER_OF(link, FwuPath, link)->pattern, pattern) == 0)
            return 0;
    FwuPath* path = static_cast<FwuPath*>(malloc(sizeof(FwuPath)));
    if (path == nullptr)
        return 1;
    path->pattern = copyText(pattern, strlen(pattern));
    if (path->pattern == nullptr)
    {
        free(path);
        return 1;
    }
    GfListAppend(&set->paths, &path->link);
    return 0;
}

// Records found through the pattern stay listed until the next FwuRescan no longer finds them.
void FwuPathRemove(FwuFileSet* set, const char* pattern)
{
    GfListLink* link = GfListFirst(&set->paths);
    while (link != nullptr)
    {
        // Fetched now because link may be freed below.
        GfListLink* next = GfListNext(&set->paths, link);
        FwuPath* path = GF_CONTAINER_OF(link, FwuPath, link);
        if (pattern == nullptr || strcmp(path->pattern, pattern) == 0)
        {
            GfListRemove(link);
            free(path->pattern);
            free(path);
        }
        link = next;
    }
}

void FwuFilesClear(FwuFileSet* set, FwuFileRemovedFn removed, void* context)
{
    while (GfListLink* link = GfListFirst(&set->files))
        freeFile(GF_CONTAINER_OF(link, FwuFile, link), removed, context);
}

// Works as mark and sweep: clear every seen mark, let the searches set it again, drop what stayed
// unmarked, then load the headers of the rest. Surviving records keep their address, so pointers
// to them remain valid across a rescan.
void FwuRescan(FwuFileSet* set, FwuFileRemovedFn removed, void* context)
{
    for (GfListLink* link = GfListFirst(&set->files); link != nullptr; link = GfListNext(&set->files, link))
        GF_CONTAINER_OF(link, FwuFile, link)->seen = 0;

    for (GfListLink* link = GfListFirst(&set->paths); link != nullptr; link = GfListNext(&set->paths, link))
    {
        const char* pattern = GF_CONTAINER_OF(link, FwuPath, link)->pattern;
        FwuTrace("FWU: Searching %s", pattern);
        SearchContext search = { set, pattern, platform::fileSearchPrefixLength(pattern) };
        platform::findFiles(pattern, onFound, &search);
    }

    GfListLink* link = GfListFirst(&set->files);
    while (link != nullptr)
    {
        GfListLink* next = GfListNext(&set->files, link);
        FwuFile* file = GF_CONTAINER_OF(link, FwuFile, link);
        if (!file->seen)
        {
            freeFile(file, removed, context);
        }
        else
        {
            // A file that can still be looked at may have been replaced since
            // it was read: read its header and ranges again on next use.
            int64_t modified = 0;
            // Only success counts; the time itself is not compared, so unchanged files are read
            // again too. If the time cannot be obtained, the header copy already held stays in
            // use.
            if (platform::fileModificationTime(file->path, modified))
                file->headerLoaded = 0;
        }
        link = next;
    }

    link = GfListFirst(&set->files);
    while (link != nullptr)
    {
        GfListLink* next = GfListNext(&set->files, link);
        FwuFile* file = GF_CONTAINER_OF(link, FwuFile, link);
        const uint8_t* header = FwuFileLoadHeader(file);
        if (header == nullptr)
        {
            freeFile(file, removed, context);
        }
        else
        {
            FwuTrace("FWU: File: %s", file->path);
            traceImage("lo", header, FWU_IMAGE_LO);
            traceImage("hi", header, FWU_IMAGE_HI);
        }
        link = next;
    }
}

// The returned pointer refers to the record's own copy and lives only as long as the record. Magic
// and checksum are tested on every call, so a bad header that was loaded keeps giving nullptr
// without another read.
const uint8_t* FwuFileLoadHeader(FwuFile* file)
{
    if (!file->headerLoaded)
    {
        freeRanges(&file->loRanges);
        freeRanges(&file->hiRanges);
        // A stream kept open from earlier reads may show a file that has since
        // been replaced (or stale buffered bytes of it): start afresh.
        closeStream(file);
        if (!openStream(file))
            return nullptr;
        // Read into a local buffer first, so a failed read leaves the record's header and
        // headerLoaded as they were.
        uint8_t header[FWU_HEADER_SIZE];
        if (!readAt(file->stream, 0, header, sizeof header))
            return nullptr;
        closeStream(file);
        memcpy(file->header, header, sizeof header);
        file->headerLoaded = 1;
    }
    if (!FwuHeaderMagicOk(file->header) || !FwuHeaderChecksumOk(file->header))
        return nullptr;
    return file->header;
}

int FwuFileLoadRanges(FwuFile* file)
{
    // Emptied even when the header is already loaded; otherwise a second call would append every
    // range twice.
    freeRanges(&file->loRanges);
    freeRanges(&file->hiRanges);
    const uint8_t* header = FwuFileLoadHeader(file);
    // Loading the header closes the stream, so it is opened again here. After success it stays
    // open for FwuReadByAddress.
    if (header == nullptr || !openStream(file))
        return 0;

    // The records are checked against the file's real size, so that a
    // damaged count or size fails here instead of reading past the end.
    long size = -1;
    if (fseek(file->stream, 0, SEEK_END) == 0)
        size = ftell(file->stream);
    if (size < 0)
        return 0;
    const FwuRangeWalk walk =
        FwuWalkRanges(header, static_cast<uint64_t>(size), readAt, file->stream, appendRange, file);
    if (walk.error != FWU_RANGES_OK)
    {
        freeRanges(&file->loRanges);
        freeRanges(&file->hiRanges);
        return 0;
    }
    return 1;
}

// The sum cannot wrap for a list filled by FwuFileLoadRanges, as the walk rejects images whose
// sizes exceed 32 bits.
uint32_t FwuRangesTotal(GfListLink* ranges)
{
    uint32_t total = 0;
    for (GfListLink* link = GfListFirst(ranges); link != nullptr; link = GfListNext(ranges, link))
        total += GF_CONTAINER_OF(link, FwuRange, link)->size;
    return total;
}

// Tries ranges in list order, which is file order and is not sorted by address. Take ranges 0x1000
// size 0x100 and 0x2000 size 0x80. A request for 0x20 bytes at 0x10F0 is cut to 0x10 and returns
// 0xF0; one at 0x1800 moves to 0x2000 and returns 0x100; one at 0x3000 gets address 0, length 0
// and returns the total, 0x180.
uint32_t FwuReadByAddress(FwuFile* file, GfListLink* ranges, uint32_t* address, uint8_t* buffer, uint32_t* length)
{
    uint32_t passed = 0;
    for (GfListLink* link = GfListFirst(ranges); link != nullptr; link = GfListNext(ranges, link))
    {
        const FwuRange* range = GF_CONTAINER_OF(link, FwuRange, link);
        uint32_t skip;
        if (*address <= range->address)
        {
            *address = range->address;
            skip = 0;
        }
        else if (*address - range->address < range->size)
        {
            skip = *address - range->address;
        }
        else
        {
            passed += range->size;
            continue;
        }
        const uint32_t available = range->size - skip;
        if (*length > available)
            *length = available;

        // A failed read leaves zeros, never stale memory, in what is sent.
        size_t got = 0;
        if (*length > 0 && openStream(file)
            && fseek(file->stream, static_cast<long>(range->dataOffset + skip), SEEK_SET) == 0)
            got = fread(buffer, 1, *length, file->stream);
        if (got < *length)
            memset(buffer + got, 0, *length - got);
        return passed + skip;
    }
    *address = 0;
    *length = 0;
    return passed;
}
