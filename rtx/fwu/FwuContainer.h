#pragma once
// The .fwu container: a 64-byte header with two image descriptors ("lo" and
// "hi", the same firmware linked for two flash ranges of a unit), followed by
// the range records of the lo image and then those of the hi image.
//
// This file knows the byte layout only; it holds no state and does no I/O of
// its own, so the engine, the command-line tool and the fuzzers share one
// reading of the format. Everything read here comes from a file that may be
// damaged or hostile: every length is checked against the file's size before
// it is used, and all arithmetic on its fields is done in 64 bits.
#include <stddef.h>
#include <stdint.h>

#define FWU_HEADER_SIZE 64u
#define FWU_DESCRIPTOR_SIZE 28u
#define FWU_LINK_DATE_SIZE 5u
#define FWU_RANGE_HEAD_SIZE 8u
/** Header bytes covered by the header checksum (0 to 59). */
#define FWU_HEADER_CRC_SPAN 60u
/** Range checks read the data through a buffer of this size. */
#define FWU_RANGE_CHECK_CHUNK 512u

typedef enum FwuImageKind
{
    FWU_IMAGE_LO = 0,
    FWU_IMAGE_HI = 1
} FwuImageKind;

/** One image descriptor of the header, decoded. */
typedef struct FwuImageDescriptor
{
    uint32_t offset;                          /* printed only */
    uint32_t start;                           /* flash range the image is built for */
    uint32_t size;
    uint32_t deviceId;                        /* module type */
    uint8_t linkDate[FWU_LINK_DATE_SIZE];     /* packed BCD: yy mm dd hh mm */
    uint32_t rangeCount;                      /* range records of this image */
} FwuImageDescriptor;

/** Little-endian field access of device and file data. */
static inline uint16_t FwuGetLe16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static inline uint32_t FwuGetLe32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
static inline void FwuPutLe16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
static inline void FwuPutLe32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

/** Decodes the lo or hi descriptor of a 64-byte header. */
void FwuDecodeDescriptor(const uint8_t* header, FwuImageKind kind, FwuImageDescriptor* out);

/** Writes a descriptor into its place in a 64-byte header. */
void FwuEncodeDescriptor(uint8_t* header, FwuImageKind kind, const FwuImageDescriptor* descriptor);

/** Magic "FWU" present. */
int FwuHeaderMagicOk(const uint8_t* header);

/** Stored header checksum equals the checksum over bytes 0 to 59. */
int FwuHeaderChecksumOk(const uint8_t* header);

/** Stores the header checksum over bytes 0 to 59 at offset 60. */
void FwuSealHeader(uint8_t* header);

/** Filler bytes between a record's data and its checksum: Size mod 4 (not
    the padding to the next multiple of four). */
static inline uint32_t FwuRecordFiller(uint32_t size) { return size % 4u; }

/** Bytes a record of the given data size occupies in the file. */
static inline uint64_t FwuRecordLength(uint32_t size)
{
    return 12u + (uint64_t)size + FwuRecordFiller(size);
}

/** Reads count bytes at offset; returns non-zero on success. */
typedef int (*FwuReadAtFn)(void* context, uint64_t offset, uint8_t* buffer, size_t count);

/** Called once per range record that lies wholly inside the file, in file
    order, after its data were check-summed: storedCrc is the record's
    checksum, computedCrc the one of its head and data. Returns non-zero to go
    on with the next record. */
typedef int (*FwuRangeVisitFn)(void* context, FwuImageKind kind, uint32_t index, uint32_t address,
                               uint32_t size, uint64_t dataOffset, uint16_t storedCrc, uint16_t computedCrc);

/** Why a walk over the range records stopped short. */
typedef enum FwuRangeError
{
    FWU_RANGES_OK = 0,
    FWU_RANGES_READ_FAILED,       /* the reader failed */
    FWU_RANGES_PAST_END,          /* a record or the record count runs past the end of the file */
    FWU_RANGES_ADDRESS_OVERFLOW,  /* Address + Size does not fit in 32 bits */
    FWU_RANGES_TOTAL_OVERFLOW,    /* the sizes of one image add up past 32 bits */
    FWU_RANGES_CHECKSUM,          /* a record checksum differs */
    FWU_RANGES_REFUSED            /* the visitor asked to stop */
} FwuRangeError;

/** Result of a walk: the error and, when it is not OK, the record it concerns. */
typedef struct FwuRangeWalk
{
    FwuRangeError error;
    FwuImageKind kind;        /* image of the failing record */
    uint32_t index;           /* index of the failing record within its image */
    uint64_t offset;          /* file offset of the failing record */
    uint64_t end;             /* file offset after the last record (on success) */
} FwuRangeWalk;

/** Walks and checks every range record of both images of a file whose
    header is given, lo records from offset 64, then hi records. Each record
    must lie wholly inside fileSize; its data is check-summed in chunks of at
    most 512 bytes, and then it is handed to the visitor (or, without a
    visitor, the walk goes on only while checksums agree). A broken layout, a
    failed read or a visitor that declines ends the walk. The result names the
    first failure; a checksum that differs counts as a failure even when the
    visitor chose to go on. */
FwuRangeWalk FwuWalkRanges(const uint8_t* header, uint64_t fileSize, FwuReadAtFn read, void* readContext,
                           FwuRangeVisitFn visit, void* visitContext);

/** Short text for a walk error, for tools and trace lines. */
const char* FwuRangeErrorText(FwuRangeError error);
