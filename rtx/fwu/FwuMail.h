#pragma once
// The firmware-update mails: primitives, layouts, the send operations of the
// mails the engine sends and the readers of the mails it handles.
//
// A mail is a 16-bit little-endian primitive followed by packed little-endian
// parameters. Received mails come from the device: every reader checks the
// delivered length before it reads a field and refuses a mail shorter than
// its fixed part or than the variable part its count announces.
#include "rtx/fwu/FwuContainer.h"

#include <stddef.h>
#include <stdint.h>

// ---------------------------------------------------------------------------
// Primitives

#define API_FWU_ENABLE_REQ 0x4F00
#define API_FWU_ENABLE_CFM 0x4F01
#define API_FWU_DEVICE_NOTIFY_IND 0x4F02
#define API_FWU_UPDATE_REQ 0x4F03
#define API_FWU_UPDATE_CFM 0x4F04
#define API_FWU_UPDATE_IND 0x4F05
#define API_FWU_UPDATE_RES 0x4F06
#define API_FWU_GET_BLOCK_IND 0x4F07
#define API_FWU_GET_BLOCK_RES 0x4F08
#define API_FWU_GET_CRC_IND 0x4F09
#define API_FWU_GET_CRC_RES 0x4F0A
#define API_FWU_COMPLETE_IND 0x4F0B
#define API_FWU_STATUS_IND 0x4F0C
#define API_FWU_MULTI_CRC_IND 0x4F0D
#define API_FWU_MULTI_CRC_RES 0x4F0E
#define API_FWU_SET_FEATURES_REQ 0x4F10
#define API_FWU_SET_FEATURES_CFM 0x4F11
#define API_FWU_GET_FEATURES_REQ 0x4F12
#define API_FWU_GET_FEATURES_CFM 0x4F13
#define RTX_EAP_TARGET_RESET_IND 0xF0F4

// ---------------------------------------------------------------------------
// Lengths of the fixed parts (primitive included)

#define FWU_ENABLE_REQ_LENGTH 4u
#define FWU_ENABLE_CFM_LENGTH 3u
#define FWU_DEVICE_NOTIFY_IND_LENGTH 27u
#define FWU_UPDATE_REQ_LENGTH 5u
#define FWU_UPDATE_CFM_LENGTH 5u
#define FWU_UPDATE_IND_LENGTH 26u
#define FWU_UPDATE_RES_LENGTH 17u       /* + 8 per range */
#define FWU_GET_BLOCK_IND_LENGTH 16u    /* also API_FWU_GET_CRC_IND */
#define FWU_GET_BLOCK_RES_LENGTH 16u    /* + data */
#define FWU_GET_CRC_RES_LENGTH 18u
#define FWU_COMPLETE_IND_LENGTH 6u
#define FWU_STATUS_IND_LENGTH 5u        /* + 1 per status */
#define FWU_MULTI_CRC_IND_LENGTH 13u    /* + 2 per size */
#define FWU_MULTI_CRC_RES_LENGTH 13u    /* + 4 per entry */
#define FWU_SET_FEATURES_REQ_LENGTH 3u
#define FWU_SET_FEATURES_CFM_LENGTH 4u
#define FWU_GET_FEATURES_REQ_LENGTH 2u
#define FWU_GET_FEATURES_CFM_LENGTH 4u

/** FwuMode values. Bit 0x10 marks the auxiliary image. */
#define FWU_MODE_FWU 0x00
#define FWU_MODE_MAIN 0x01
#define FWU_MODE_AUX 0x10
#define FWU_MODE_NONE 0xFF

/** Features bits of API_FWU_ENABLE_REQ. */
#define FWU_FEATURE_STANDARD 0x01
#define FWU_FEATURE_MULTI_CRC 0x02
/** ApiFwuFeature of API_FWU_SET_FEATURES_REQ: 16-bit terminal numbers. */
#define FWU_API_FEATURE_16BIT_TERMINALS 0x01

/** Task ids of the frame header: every FWU mail goes from task 2 to the
    module's API task 1, except API_FWU_UPDATE_REQ, which comes from task 0. */
#define FWU_TASK_HOST 2u
#define FWU_TASK_HOST_UPDATE_REQ 0u
#define FWU_TASK_MODULE_API 1u

// ---------------------------------------------------------------------------
// Received mails, read

/** API_FWU_DEVICE_NOTIFY_IND and (without present) API_FWU_UPDATE_IND. */
typedef struct FwuUnitMail
{
    uint8_t present;          /* 1 for API_FWU_UPDATE_IND */
    uint16_t deviceNr;
    uint32_t deviceId;
    uint32_t targetData;
    uint8_t fwuMode;
    uint8_t linkDate[FWU_LINK_DATE_SIZE];
    uint32_t rangeStart;
    uint32_t rangeSize;
} FwuUnitMail;

/** API_FWU_GET_BLOCK_IND and API_FWU_GET_CRC_IND. */
typedef struct FwuRequestMail
{
    uint16_t deviceNr;
    uint32_t prvContext;
    uint32_t address;
    uint32_t size;
} FwuRequestMail;

/** API_FWU_MULTI_CRC_IND; sizes point into the mail (count little-endian uint16). */
typedef struct FwuMultiCrcMail
{
    uint16_t deviceNr;
    uint32_t prvContext;
    uint32_t address;
    uint8_t count;
    const uint8_t* sizes;
} FwuMultiCrcMail;

/** API_FWU_STATUS_IND; statuses point into the mail. */
typedef struct FwuStatusMail
{
    uint16_t busyDeviceNr;
    uint8_t count;
    const uint8_t* statuses;
} FwuStatusMail;

/** Each reader returns non-zero and fills out when the mail holds the whole
    layout; 0 (out untouched) when it is too short. */
int FwuReadDeviceNotifyInd(const uint8_t* mail, size_t length, FwuUnitMail* out);
int FwuReadUpdateInd(const uint8_t* mail, size_t length, FwuUnitMail* out);
int FwuReadRequest(const uint8_t* mail, size_t length, FwuRequestMail* out);
int FwuReadMultiCrcInd(const uint8_t* mail, size_t length, FwuMultiCrcMail* out);
int FwuReadStatusInd(const uint8_t* mail, size_t length, FwuStatusMail* out);
int FwuReadCompleteInd(const uint8_t* mail, size_t length, uint32_t* prvContext);

/** The i-th size of a multi-checksum request. */
static inline uint16_t FwuMultiCrcSize(const FwuMultiCrcMail* m, unsigned i) { return FwuGetLe16(m->sizes + 2u * i); }

// ---------------------------------------------------------------------------
// Sent mails. Each allocates its mail for the layout's length, fills it and
// hands it to the framework, which owns it from then on. A variable part
// given as a null pointer is left unfilled (zero).

/** One (address, size) pair of API_FWU_UPDATE_RES, or (size, checksum) of API_FWU_MULTI_CRC_RES. */
typedef struct FwuPair32
{
    uint32_t first;
    uint32_t second;
} FwuPair32;

typedef struct FwuCrcEntry
{
    uint16_t size;
    uint16_t crc;
} FwuCrcEntry;

void FwuSendEnableReq(uint8_t enable, uint8_t features);
void FwuSendSetFeaturesReq(uint8_t apiFwuFeature);
void FwuSendUpdateReq(uint16_t deviceNr, uint8_t fwuMode);
void FwuSendUpdateRes(uint16_t deviceNr, const uint8_t* linkDate, uint32_t prvContext, uint32_t rangesCount,
                      const FwuPair32* ranges);
void FwuSendGetBlockRes(uint16_t deviceNr, uint32_t prvContext, uint32_t address, uint32_t dataLength,
                        const uint8_t* data);
void FwuSendGetCrcRes(uint16_t deviceNr, uint32_t prvContext, uint32_t address, uint32_t size, uint16_t crc);
void FwuSendMultiCrcRes(uint16_t deviceNr, uint32_t prvContext, uint32_t address, uint8_t crcsCount,
                        const FwuCrcEntry* crcs);
