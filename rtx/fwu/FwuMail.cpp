/*
 * Translates between raw little-endian mail bytes and plain structs for the firmware-update
 * exchange. A reader checks the delivered length, then copies scalars out of the buffer, while
 * variable lists stay in the mail and are only pointed to. A sender gets its buffer from allocate,
 * which has already written the primitive, fills in the parameters from offset 2 on and passes it
 * to GfMailSend. Senders return nothing, so a mail that is too long or cannot be allocated is
 * dropped without a report.
 */
#include "rtx/fwu/FwuMail.h"

#include "rtx/gf/GfMail.h"

#include <string.h>

// ---------------------------------------------------------------------------
// Readers

namespace
{
// Reads the 24 bytes both unit mails share, with p at the device number, not at the start of the
// mail. Nothing is checked here, because the callers' minimum lengths cover it: 3 + 24 = 27 for
// the notification, 2 + 24 = 26 for the update indication.
void readUnitFields(const uint8_t* p, FwuUnitMail* out)
{
    out->deviceNr = FwuGetLe16(p);
    out->deviceId = FwuGetLe32(p + 2);
    out->targetData = FwuGetLe32(p + 6);
    out->fwuMode = p[10];
    memcpy(out->linkDate, p + 11, FWU_LINK_DATE_SIZE);
    out->rangeStart = FwuGetLe32(p + 16);
    out->rangeSize = FwuGetLe32(p + 20);
}

/** Allocates a mail from the host's task; nullptr when memory is short. */
uint8_t* allocate(uint8_t sourceTask, size_t length, uint16_t primitive)
{
    // Tested at full width, ahead of the cast to 16 bits.
    if (length > GF_MAIL_MAX_PAYLOAD)
        return nullptr;
    uint8_t* mail = GfMailAlloc(sourceTask, FWU_TASK_MODULE_API, static_cast<uint16_t>(length));
    if (mail != nullptr)
        FwuPutLe16(mail, primitive);
    return mail;
}
} // namespace

int FwuReadDeviceNotifyInd(const uint8_t* mail, size_t length, FwuUnitMail* out)
{
    if (mail == nullptr || length < FWU_DEVICE_NOTIFY_IND_LENGTH)
        return 0;
    // Byte 2 is a presence flag the update indication lacks, so the shared fields start one byte
    // later than in FwuReadUpdateInd.
    out->present = mail[2];
    readUnitFields(mail + 3, out);
    return 1;
}

int FwuReadUpdateInd(const uint8_t* mail, size_t length, FwuUnitMail* out)
{
    if (mail == nullptr || length < FWU_UPDATE_IND_LENGTH)
        return 0;
    out->present = 1;
    readUnitFields(mail + 2, out);
    return 1;
}

int FwuReadRequest(const uint8_t* mail, size_t length, FwuRequestMail* out)
{
    if (mail == nullptr || length < FWU_GET_BLOCK_IND_LENGTH)
        return 0;
    out->deviceNr = FwuGetLe16(mail + 2);
    out->prvContext = FwuGetLe32(mail + 4);
    out->address = FwuGetLe32(mail + 8);
    out->size = FwuGetLe32(mail + 12);
    return 1;
}

int FwuReadMultiCrcInd(const uint8_t* mail, size_t length, FwuMultiCrcMail* out)
{
    if (mail == nullptr || length < FWU_MULTI_CRC_IND_LENGTH)
        return 0;
    const uint8_t count = mail[12];
    // The count comes from the mail itself, so the length is tested again with the list included:
    // count 3 needs 13 + 6 = 19 bytes.
    if (length < FWU_MULTI_CRC_IND_LENGTH + 2u * count)
        return 0;
    out->deviceNr = FwuGetLe16(mail + 2);
    out->prvContext = FwuGetLe32(mail + 4);
    out->address = FwuGetLe32(mail + 8);
    out->count = count;
    // No copy is made, so sizes is valid only as long as the mail buffer is.
    out->sizes = mail + 13;
    return 1;
}

int FwuReadStatusInd(const uint8_t* mail, size_t length, FwuStatusMail* out)
{
    if (mail == nullptr || length < FWU_STATUS_IND_LENGTH)
        return 0;
    const uint8_t count = mail[4];
    // One byte follows per status, so count 4 needs 5 + 4 = 9 bytes. A count of zero passes with
    // the fixed part alone.
    if (length < FWU_STATUS_IND_LENGTH + count)
        return 0;
    out->busyDeviceNr = FwuGetLe16(mail + 2);
    out->count = count;
    out->statuses = mail + 5;
    return 1;
}

int FwuReadCompleteInd(const uint8_t* mail, size_t length, uint32_t* prvContext)
{
    if (mail == nullptr || length < FWU_COMPLETE_IND_LENGTH)
        return 0;
    *prvContext = FwuGetLe32(mail + 2);
    return 1;
}

// ---------------------------------------------------------------------------
// Senders

void FwuSendEnableReq(uint8_t enable, uint8_t features)
{
    uint8_t* mail = allocate(FWU_TASK_HOST, FWU_ENABLE_REQ_LENGTH, API_FWU_ENABLE_REQ);
    if (mail == nullptr)
        return;
    mail[2] = enable;
    mail[3] = features;
    GfMailSend(mail);
}

void FwuSendSetFeaturesReq(uint8_t apiFwuFeature)
{
    uint8_t* mail = allocate(FWU_TASK_HOST, FWU_SET_FEATURES_REQ_LENGTH, API_FWU_SET_FEATURES_REQ);
    if (mail == nullptr)
        return;
    mail[2] = apiFwuFeature;
    GfMailSend(mail);
}

void FwuSendUpdateReq(uint16_t deviceNr, uint8_t fwuMode)
{
    uint8_t* mail = allocate(FWU_TASK_HOST_UPDATE_REQ, FWU_UPDATE_REQ_LENGTH, API_FWU_UPDATE_REQ);
    if (mail == nullptr)
        return;
    FwuPutLe16(mail + 2, deviceNr);
    mail[4] = fwuMode;
    GfMailSend(mail);
}

void FwuSendUpdateRes(uint16_t deviceNr, const uint8_t* linkDate, uint32_t prvContext, uint32_t rangesCount,
                      const FwuPair32* ranges)
{
    // Computed in 64 bits because rangesCount spans 32: 8 * 0x20000000 would wrap to 0 in 32-bit
    // arithmetic and pass the limit. Two ranges give 17 + 16 = 33 bytes.
    const uint64_t length = FWU_UPDATE_RES_LENGTH + 8ull * rangesCount;
    if (length > GF_MAIL_MAX_PAYLOAD)
        return;
    uint8_t* mail = allocate(FWU_TASK_HOST, static_cast<size_t>(length), API_FWU_UPDATE_RES);
    if (mail == nullptr)
        return;
    FwuPutLe16(mail + 2, deviceNr);
    memcpy(mail + 4, linkDate, FWU_LINK_DATE_SIZE);
    FwuPutLe32(mail + 9, prvContext);
    FwuPutLe32(mail + 13, rangesCount);
    // Null ranges still send the announced count and the full length; only the pairs are skipped.
    if (ranges != nullptr)
        for (uint32_t i = 0; i < rangesCount; ++i)
        {
            FwuPutLe32(mail + 17 + 8 * i, ranges[i].first);
            FwuPutLe32(mail + 21 + 8 * i, ranges[i].second);
        }
    GfMailSend(mail);
}

void FwuSendGetBlockRes(uint16_t deviceNr, uint32_t prvContext, uint32_t address, uint32_t dataLength,
                        const uint8_t* data)
{
    // Widened before the addition, since a dataLength near the 32-bit maximum would otherwise wrap
    // to a small length.
    const uint64_t length = FWU_GET_BLOCK_RES_LENGTH + static_cast<uint64_t>(dataLength);
    if (length > GF_MAIL_MAX_PAYLOAD)
        return;
    uint8_t* mail = allocate(FWU_TASK_HOST, static_cast<size_t>(length), API_FWU_GET_BLOCK_RES);
    if (mail == nullptr)
        return;
    FwuPutLe16(mail + 2, deviceNr);
    FwuPutLe32(mail + 4, prvContext);
    FwuPutLe32(mail + 8, address);
    FwuPutLe32(mail + 12, dataLength);
    if (data != nullptr && dataLength > 0)
        memcpy(mail + 16, data, dataLength);
    GfMailSend(mail);
}

void FwuSendGetCrcRes(uint16_t deviceNr, uint32_t prvContext, uint32_t address, uint32_t size, uint16_t crc)
{
    uint8_t* mail = allocate(FWU_TASK_HOST, FWU_GET_CRC_RES_LENGTH, API_FWU_GET_CRC_RES);
    if (mail == nullptr)
        return;
    FwuPutLe16(mail + 2, deviceNr);
    FwuPutLe32(mail + 4, prvContext);
    FwuPutLe32(mail + 8, address);
    FwuPutLe32(mail + 12, size);
    FwuPutLe16(mail + 16, crc);
    GfMailSend(mail);
}

void FwuSendMultiCrcRes(uint16_t deviceNr, uint32_t prvContext, uint32_t address, uint8_t crcsCount,
                        const FwuCrcEntry* crcs)
{
    // The count is a byte, so the length peaks at 13 + 4 * 255 = 1033; allocate applies the
    // payload limit.
    uint8_t* mail = allocate(FWU_TASK_HOST, FWU_MULTI_CRC_RES_LENGTH + 4u * crcsCount, API_FWU_MULTI_CRC_RES);
    if (mail == nullptr)
        return;
    FwuPutLe16(mail + 2, deviceNr);
    FwuPutLe32(mail + 4, prvContext);
    FwuPutLe32(mail + 8, address);
    mail[12] = crcsCount;
    if (crcs != nullptr)
        for (unsigned i = 0; i < crcsCount; ++i)
        {
            FwuPutLe16(mail + 13 + 4 * i, crcs[i].size);
            FwuPutLe16(mail + 15 + 4 * i, crcs[i].crc);
        }
    GfMailSend(mail);
}
