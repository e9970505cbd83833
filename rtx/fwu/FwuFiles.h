#pragma once
// Search patterns and .fwu file records of the firmware-update engine.
//
// The engine keeps a list of wildcard patterns; a rescan searches them and
// keeps one record per file found, in order of first discovery, with a copy
// of its checked header. When a unit starts an update, the chosen file's
// range records are read and checked, and from then on image bytes are read
// from the file by device flash address. Files are never read whole.
//
// Nothing here takes the framework lock: the engine's entries hold it.
#include "rtx/fwu/FwuContainer.h"
#include "rtx/gf/GfList.h"

#include <stdint.h>
#include <stdio.h>

/** One search pattern: a directory and a name with "*" and "?". */
typedef struct FwuPath
{
    GfListLink link;    /* first: in the pattern list */
    char* pattern;      /* owned, unique byte for byte within the list */
} FwuPath;

/** One contiguous piece of an image inside its file. */
typedef struct FwuRange
{
    GfListLink link;     /* first: in the file's lo or hi list */
    uint32_t address;    /* device flash address of the first byte */
    uint32_t size;
    uint64_t dataOffset; /* file offset of the first data byte */
} FwuRange;

/** One .fwu file found by a search. */
typedef struct FwuFile
{
    GfListLink link;                 /* first: in the file list */
    char* path;                      /* owned; compared byte for byte */
    uint8_t seen;                    /* found by the latest search */
    uint8_t headerLoaded;            /* header holds the file's first 64 bytes */
    uint8_t header[FWU_HEADER_SIZE];
    GfListLink loRanges;             /* FwuRange records, empty until loaded */
    GfListLink hiRanges;
    FILE* stream;                    /* "rb", opened on first need */
} FwuFile;

/** Patterns and file records, owned together. */
typedef struct FwuFileSet
{
    GfListLink paths;  /* FwuPath */
    GfListLink files;  /* FwuFile */
} FwuFileSet;

/** Told before a file record is freed, so that whatever uses it lets go. */
typedef void (*FwuFileRemovedFn)(void* context, FwuFile* file);

/** Makes both lists empty (no freeing). */
void FwuFileSetInit(FwuFileSet* set);

/** Appends a copy of pattern unless a byte-identical one is listed. Returns
    0 when it is listed afterwards, non-zero when memory ran out. */
int FwuPathAdd(FwuFileSet* set, const char* pattern);

/** Removes the byte-identical pattern; a null pattern removes them all. */
void FwuPathRemove(FwuFileSet* set, const char* pattern);

/** Searches every pattern, keeps the records of the files found, drops the
    rest and every file whose header does not load, and traces the files. */
void FwuRescan(FwuFileSet* set, FwuFileRemovedFn removed, void* context);

/** Drops every file record (telling removed first). */
void FwuFilesClear(FwuFileSet* set, FwuFileRemovedFn removed, void* context);

/** The checked 64 header bytes, or nullptr when the file cannot be read,
    is shorter, lacks the magic or fails the header checksum. */
const uint8_t* FwuFileLoadHeader(FwuFile* file);

/** Reads and checks every range record of both images into the range lists.
    Returns non-zero on success; on failure both lists are empty. */
int FwuFileLoadRanges(FwuFile* file);

/** Serves a request of *length bytes at *address from an image's range list:
    a request in a gap before a range moves up to that range's start, a
    request is clipped at the end of its range, and one past the last range
    becomes address 0, length 0. buffer receives the served bytes (it holds at
    least the requested length). Returns the offset of the served address
    within the image's ranges laid end to end. */
uint32_t FwuReadByAddress(FwuFile* file, GfListLink* ranges, uint32_t* address, uint8_t* buffer, uint32_t* length);

/** Sum of the sizes of a range list. */
uint32_t FwuRangesTotal(GfListLink* ranges);

/** Number of entries in a list (for the engine and the tests). */
size_t FwuListCount(GfListLink* head);
