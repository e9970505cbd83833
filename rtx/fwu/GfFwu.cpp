/*
 * Runs firmware updates for radio units: it judges the build a unit reports against the files in
 * the file set, offers an update, and then serves blocks and checksums out of the chosen file.
 * Control arrives as mails through fwuMailTable, as the GfFwuCmd calls of the host and from one
 * retry timer; results go back as mails and through EvtStatus and EvtProgress. restart must
 * complete its handshake of two enable requests before units are offered anything. The engine
 * record GfFwu holds the lists of units, transfers and held units, and its entry points change
 * them under the framework lock. A transfer is found again by its number, which the unit sends
 * back with each request until it completes.
 */
#include "rtx/fwu/GfFwu.h"

#include "rtx/fwu/FwuCrc.h"
#include "rtx/fwu/FwuMail.h"
#include "rtx/fwu/FwuNames.h"
#include "rtx/fwu/FwuTrace.h"
#include "rtx/gf/GfLock.h"
#include "rtx/gf/GfTrace.h"

#include <stdlib.h>
#include <string.h>

namespace
{
// The cast is valid only while the class descriptor is the first thing in GfFwuClass, as the
// initialiser of GfFwu lays it out. The same holds for the owner of the enable timer.
GfFwuClass* engineOf(GfClassDescriptor* self) { return reinterpret_cast<GfFwuClass*>(self); }

/** Holds the framework lock for one scope. */
struct FwuLockScope
{
    // The destructor gives the lock back on each early return of a handler. Host events are raised
    // with the lock held, so a host that calls a GfFwuCmd function from inside an event takes it a
    // second time in the same call chain.
    FwuLockScope() { GfLock(); }
    ~FwuLockScope() { GfUnlock(); }
    // A copy would release the lock a second time when it went out of scope.
    FwuLockScope(const FwuLockScope&) = delete;
    FwuLockScope& operator=(const FwuLockScope&) = delete;
};

// The bytes run from year to minute, most significant first, so a byte comparison is also a
// comparison in time. 24 03 01 against 24 02 28 is decided at the second byte, 03 over 02, and
// gives a positive result.
int linkDateCompare(const uint8_t* a, const uint8_t* b) { return memcmp(a, b, FWU_LINK_DATE_SIZE); }

void traceShortMail(uint16_t primitive, uint16_t length)
{
    FwuTrace("FWU: Ignored mail %04X of %u bytes: shorter than its layout", primitive, length);
}

// ---------------------------------------------------------------------------
// Reports to the host

void reportStatus(GfFwuClass* self, FwuDevice* unit)
{
    // The status of the image the unit's mode selects, so the mode has to be stored before a
    // report is made.
    const uint8_t status = FwuDeviceCurrentStatus(unit);
    FwuTrace("FWU: EvtStatus %X %X=%s", unit->deviceNr, status, FwuStatusText(status));
    if (self->EvtStatus != nullptr)
        self->EvtStatus(self, unit);
}

// ---------------------------------------------------------------------------
// Transfers

void freeTransfer(FwuTransfer* transfer)
{
    // The link must leave the list before its memory goes. The file and ranges pointers are only
    // borrowed from the file set and are not freed here.
    GfListRemove(&transfer->link);
    free(transfer);
}

void freeAllTransfers(GfFwuClass* self)
{
    // Takes the head afresh on each round, so no link is read after its transfer was freed.
    while (GfListLink* link = GfListFirst(&self->transfers))
        freeTransfer(GF_CONTAINER_OF(link, FwuTransfer, link));
}

/** A removed file takes every transfer that serves from it along. */
void onFileRemoved(void* context, FwuFile* file)
{
    GfFwuClass* self = static_cast<GfFwuClass*>(context);
    GfListLink* link = GfListFirst(&self->transfers);
    while (link != nullptr)
    {
        // Fetched before the transfer may be freed, since its link lies inside the freed memory.
        GfListLink* next = GfListNext(&self->transfers, link);
        FwuTransfer* transfer = GF_CONTAINER_OF(link, FwuTransfer, link);
        if (transfer->file == file)
            freeTransfer(transfer);
        link = next;
    }
}

FwuTransfer* newTransfer(GfFwuClass* self, const FwuUnitMail& mail)
{
    // Zeroed memory leaves file and ranges null, and servingTransfer turns such a transfer away
    // until onUpdateInd has filled them in.
    FwuTransfer* transfer = static_cast<FwuTransfer*>(calloc(1, sizeof(FwuTransfer)));
    if (transfer == nullptr)
        return nullptr;
    // PrvContext 0 means "refused" to the unit, so no transfer may carry it.
    if (++self->transferCounter == 0)
        ++self->transferCounter;
    // The counter is not reset by restart, so a request that still carries the number of a dropped
    // transfer does not hit a new one, short of the counter wrapping round.
    transfer->number = self->transferCounter;
    transfer->deviceNr = mail.deviceNr;
    transfer->fwuMode = mail.fwuMode;
    memcpy(transfer->linkDate, mail.linkDate, FWU_LINK_DATE_SIZE);
    transfer->deviceId = mail.deviceId;
    transfer->targetData = mail.targetData;
    transfer->rangeStart = mail.rangeStart;
    transfer->rangeSize = mail.rangeSize;
    transfer->state = FWU_PROGRESS_NA;
    GfListAppend(&self->transfers, &transfer->link);
    return transfer;
}

// ---------------------------------------------------------------------------
// Held units

void freeAllHeld(GfFwuClass* self)
{
    while (GfListLink* link = GfListFirst(&self->held))
    {
        GfListRemove(link);
        free(GF_CONTAINER_OF(link, FwuHeldUnit, link));
    }
}

FwuHeldUnit* holdUnit(GfFwuClass* self, uint16_t deviceNr)
{
    // A unit has at most one held record. Holding it again returns the existing record unchanged,
    // so the result of a completed update is not overwritten by a later hold from the host.
    FwuHeldUnit* held = FwuFindHeld(self, deviceNr);
    if (held != nullptr)
        return held;
    held = static_cast<FwuHeldUnit*>(calloc(1, sizeof(FwuHeldUnit)));
    if (held == nullptr)
        return nullptr;
    held->deviceNr = deviceNr;
    // A record made this way has hasServedBuild 0. Until onCompleteInd fills it in,
    // onDeviceNotifyInd reports the unit as blocked.
    held->update = FWU_UPDATE_NONE;
    GfListAppend(&self->held, &held->link);
    return held;
}

void traceLinkDate(const char* what, uint16_t deviceNr, const uint8_t* d)
{
    // The date bytes hold decimal digits as hex, hence %02X: 24 03 01 10 30 is printed as 20240301
    // 10:30.
    FwuTrace("FWU: Unit %X %s LD=20%02X%02X%02X %02X:%02X", deviceNr, what, d[0], d[1], d[2], d[3], d[4]);
}

// ---------------------------------------------------------------------------
// Units

FwuDevice* newDevice(GfFwuClass* self, uint16_t deviceNr, uint32_t deviceId)
{
    // The zeroed record starts without link dates, progress or a selected file.
    FwuDevice* unit = static_cast<FwuDevice*>(calloc(1, sizeof(FwuDevice)));
    if (unit == nullptr)
        return nullptr;
    unit->deviceNr = deviceNr;
    unit->deviceId = deviceId;
    strncpy(unit->name, FwuDeviceName(deviceId), FWU_DEVICE_NAME_MAX);
    unit->fwuMode = FWU_MODE_NONE;
    unit->mainImage.status = FWU_STATUS_UNKNOWN;
    unit->auxImage.status = FWU_STATUS_UNKNOWN;
    // A unit that left and came back is still the one its held record names.
    if (const FwuHeldUnit* held = FwuFindHeld(self, deviceNr))
        unit->update = held->update;
    GfListAppend(&self->devices, &unit->link);
    return unit;
}

/** Reports a unit as gone and frees its record. */
void dropDevice(GfFwuClass* self, FwuDevice* unit)
{
    // With mode NONE the main image counts as the current one, so the report below carries
    // NO_DEVICE even for a unit that was using its aux image.
    unit->fwuMode = FWU_MODE_NONE;
    unit->mainImage.status = FWU_STATUS_NO_DEVICE;
    unit->auxImage.status = FWU_STATUS_UNKNOWN;
    // The report comes before the record is unlinked and freed, as the host receives a pointer to
    // it. That pointer is dead once this function returns.
    reportStatus(self, unit);
    GfListRemove(&unit->link);
    free(unit);
}

// ---------------------------------------------------------------------------
// A. Restart

void restart(GfFwuClass* self)
{
    // Transfers do not survive a restart. A unit that goes on asking with an old number finds no
    // transfer and gets no answer.
    freeAllTransfers(self);
    if (self->flags & FWU_FLAG_ENABLED)
    {
        // Cleared before the request goes out, so that a confirmation from an earlier handshake
        // cannot stand in for the one now expected.
        self->flags &= static_cast<uint8_t>(~FWU_FLAG_FEATURE_CONFIRMED);
        FwuSendSetFeaturesReq(FWU_API_FEATURE_16BIT_TERMINALS);
        // Marks the enable request below as the first of two. onEnableCfm reads the flag to tell
        // which request a confirmation belongs to.
        self->flags |= FWU_FLAG_ENABLE_PENDING;
        FwuSendEnableReq(0, 0);
        // If a confirmation fails to arrive, the timer runs out and onEnableTimer starts the whole
        // handshake again.
        GfTimerStart(&self->enableTimer, FWU_ENABLE_RETRY_MS);
    }
    else
    {
        // Without the flag, the confirmation of this request only stops the timer and does not
        // lead on to an enabling request.
        self->flags &= static_cast<uint8_t>(~FWU_FLAG_ENABLE_PENDING);
        FwuSendEnableReq(0, 0);
        GfTimerStop(&self->enableTimer);
        // The transfers are already gone at this point, so the callback has none left to free.
        FwuFilesClear(&self->fileSet, onFileRemoved, self);
    }
}

void onEnableTimer(GfTimer* timer)
{
    FwuLockScope lock;
    restart(reinterpret_cast<GfFwuClass*>(timer->owner));
}

// ---------------------------------------------------------------------------
// B. Judging a unit against the files

struct Judgement
{
    // One of NO_FILES_MATCHING, UP_TO_DATE or UPDATE_PENDING. onUpdateInd ignores it and looks at
    // chosen alone.
    uint8_t status;
    FwuFile* file;        // chosen file (or the last match when up to date)
    FwuImageKind kind;    // its descriptor that matched
    FwuImageDescriptor descriptor;
    bool chosen;          // some file is a candidate
};

Judgement judge(GfFwuClass* self, FwuTransfer* transfer, bool forced)
{
    // Picks the matching file with the latest link date. A file matches when one of its two
    // descriptors has the device id, start and size the unit reported. Unless forced, files of the
    // very build the unit runs are counted as matches but are no candidates.
    Judgement result = {};
    unsigned matches = 0;
    FwuFile* lastMatch = nullptr;
    FwuImageKind lastKind = FWU_IMAGE_LO;
    FwuImageDescriptor lastDescriptor = {};

    GfListLink* files = &self->fileSet.files;
    for (GfListLink* link = GfListFirst(files); link != nullptr; link = GfListNext(files, link))
    {
        FwuFile* file = GF_CONTAINER_OF(link, FwuFile, link);
        const uint8_t* header = FwuFileLoadHeader(file);
        // A file whose header cannot be loaded is passed over and does not count as a match.
        if (header == nullptr)
            continue;
        FwuImageDescriptor descriptor;
        // The HI descriptor is tried first and LO only if it does not fit, so a file that fits
        // with both counts once, as HI.
        FwuImageKind kind = FWU_IMAGE_HI;
        FwuDecodeDescriptor(header, kind, &descriptor);
        auto fits = [&](const FwuImageDescriptor& d) {
            return d.deviceId == transfer->deviceId && d.start == transfer->rangeStart
                   && d.size == transfer->rangeSize;
        };
        if (!fits(descriptor))
        {
            kind = FWU_IMAGE_LO;
            FwuDecodeDescriptor(header, kind, &descriptor);
            if (!fits(descriptor))
                continue;
        }
        ++matches;
        // Kept for the case where no match becomes a candidate, so that the up-to-date report can
        // still name a file.
        lastMatch = file;
        lastKind = kind;
        lastDescriptor = descriptor;
        if (!forced && linkDateCompare(descriptor.linkDate, transfer->linkDate) == 0)
            continue;  // the unit already runs this build
        // Only a strictly later date replaces the choice, so of two files with the same date the
        // one earlier in the list stays.
        if (!result.chosen || linkDateCompare(descriptor.linkDate, result.descriptor.linkDate) > 0)
        {
            result.chosen = true;
            result.file = file;
            result.kind = kind;
            result.descriptor = descriptor;
        }
    }

    if (matches == 0)
    {
        result.status = FWU_STATUS_NO_FILES_MATCHING;
        return result;
    }
    if (!result.chosen)
    {
        // Reached only when not forced and when each match carries the unit's own link date.
        transfer->file = lastMatch;
        result.file = lastMatch;
        result.kind = lastKind;
        result.descriptor = lastDescriptor;
        result.status = FWU_STATUS_UP_TO_DATE;
        return result;
    }
    transfer->file = result.file;
    // A lone matching file is offered even when it is older than the unit's build. With several
    // matches the best one must be later: a unit at 24 03 01 with files of 24 03 01 and 24 01 15
    // has the January file chosen, but matches is 2 and later is false, so it stays up to date.
    const bool later = linkDateCompare(result.descriptor.linkDate, transfer->linkDate) > 0;
    result.status = (later || forced || matches == 1) ? FWU_STATUS_UPDATE_PENDING : FWU_STATUS_UP_TO_DATE;
    if (result.status == FWU_STATUS_UPDATE_PENDING)
        FwuTrace("FWU: Selected: %s", result.file->path);
    return result;
}

// ---------------------------------------------------------------------------
// H. Progress

void reportProgress(GfFwuClass* self, FwuTransfer* transfer)
{
    // Turns the bytes served into a percentage and raises EvtProgress only when that number
    // changes. With a total of 1000, a position of 256 gives 25, and a position of 259 gives 25
    // again and is not reported.
    uint64_t total = transfer->total;
    uint64_t position = transfer->position;
    if (total > 16384000u)
    {
        // Both values are scaled by 256 with rounding, which keeps their ratio: 6400000 of
        // 25600000 becomes 25000 of 100000, still 25 percent.
        position = (position + 128) >> 8;
        total = (total + 128) >> 8;
    }
    uint8_t percent = 0;
    // An image without bytes stays at 0 percent instead of dividing by zero.
    if (total != 0)
    {
        const uint64_t p = position * 100 / total;
        // The position adds up served bytes, and a unit may ask for the same bytes twice, so the
        // sum can pass the total and is capped at 100.
        percent = static_cast<uint8_t>(p > 100 ? 100 : p);
    }
    if (percent == transfer->lastPercent)
        return;
    // Stored before the unit is looked up, so the step counts as reported even if the unit has no
    // record.
    transfer->lastPercent = percent;
    FwuDevice* unit = FwuFindDevice(self, transfer->deviceNr);
    if (unit == nullptr)
        return;
    unit->progressState = transfer->state;
    unit->progressPercent = percent;
    if (self->EvtProgress != nullptr)
    {
        FwuTrace("FWU: EvtProgress %X %X=%s %u%%", unit->deviceNr, unit->progressState,
                 FwuProgressText(unit->progressState), unit->progressPercent);
        self->EvtProgress(self, unit);
    }
}

/** The transfer a request names, when it can be served from. */
FwuTransfer* servingTransfer(GfFwuClass* self, uint32_t prvContext)
{
    FwuTransfer* transfer = FwuFindTransfer(self, prvContext);
    // A file alone is not enough: ranges is set only by onUpdateInd, once an update was granted.
    if (transfer == nullptr || transfer->file == nullptr || transfer->ranges == nullptr)
        return nullptr;
    return transfer;
}

/** F step 3: a checksum request at address 0, or outside a checksum pass, starts a pass. */
void maybeStartChecksumPass(FwuTransfer* transfer, uint32_t requestedAddress, uint32_t position)
{
    // Later requests of a running pass leave state and position alone. The address tested is the
    // one the unit asked for, not the one the bytes were served from.
    if (requestedAddress != 0 && (transfer->state == FWU_PROGRESS_CHECKING || transfer->state == FWU_PROGRESS_VERIFYING))
        return;
    // A checksum pass straight after writing verifies what was written; from any other state it
    // counts as checking.
    transfer->state = transfer->state == FWU_PROGRESS_WRITING ? FWU_PROGRESS_VERIFYING : FWU_PROGRESS_CHECKING;
    transfer->position = position;
    // No percentage reaches 200, so the next reportProgress is bound to see a change and reports
    // even 0 percent.
    transfer->lastPercent = 200;
}

/** A buffer for a request of size bytes (at least one byte, so that 0 is no failure). */
uint8_t* requestBuffer(uint32_t size) { return static_cast<uint8_t*>(malloc(size > 0 ? size : 1)); }

// ---------------------------------------------------------------------------
// Mail handlers

void onEnableCfm(GfClassDescriptor* descriptor, const uint8_t* mail, uint16_t length)
{
    FwuLockScope lock;
    if (length < FWU_ENABLE_CFM_LENGTH)
        return traceShortMail(API_FWU_ENABLE_CFM, length);
    GfFwuClass* self = engineOf(descriptor);
    // restart sends enable 0 with the flag set; its confirmation finds the flag and leads to
    // enable 1 below, whose confirmation then finds it clear and ends here. When the engine is
    // disabled, the single request is confirmed here too.
    if ((self->flags & FWU_FLAG_ENABLE_PENDING) == 0)
    {
        GfTimerStop(&self->enableTimer);  // the enabling request is confirmed
    }
    else if (self->flags & FWU_FLAG_FEATURE_CONFIRMED)
    {
        // Has to be cleared before the second request, or its confirmation would be taken for the
        // first one again and the enabling request repeated.
        self->flags &= static_cast<uint8_t>(~FWU_FLAG_ENABLE_PENDING);
        FwuSendEnableReq(1, FWU_FEATURE_STANDARD | FWU_FEATURE_MULTI_CRC);
        GfTimerStart(&self->enableTimer, FWU_ENABLE_RETRY_MS);
    }
    else
    {
        static const char rule[] =
            "FWU: ######################################################################## ";
        GfTraceDebug("%s", rule);
        GfTraceDebug("FWU: # ERROR: API mismatch.");
        GfTraceDebug("FWU: # This application was built for 16-bit terminal IDs.");
        GfTraceDebug("FWU: # Connect a target device that supports 16-bit terminal IDs.");
        GfTraceDebug("%s", rule);
        // Ends the retries: the handshake is not run again until the host enables the engine anew
        // or the target reports a reset.
        GfTimerStop(&self->enableTimer);
    }
}

void onSetFeaturesCfm(GfClassDescriptor* descriptor, const uint8_t* mail, uint16_t length)
{
    FwuLockScope lock;
    if (length < FWU_SET_FEATURES_CFM_LENGTH)
        return traceShortMail(API_FWU_SET_FEATURES_CFM, length);
    // onEnableCfm checks this flag when the first enable request is confirmed. restart therefore
    // sends the feature request ahead of the enable request; any other result leaves the flag
    // clear and ends in the mismatch message.
    if (mail[2] == RSS_SUCCESS)
        engineOf(descriptor)->flags |= FWU_FLAG_FEATURE_CONFIRMED;
}

void onDeviceNotifyInd(GfClassDescriptor* descriptor, const uint8_t* mail, uint16_t length)
{
    FwuLockScope lock;
    FwuUnitMail m;
    if (!FwuReadDeviceNotifyInd(mail, length, &m))
        return traceShortMail(API_FWU_DEVICE_NOTIFY_IND, length);
    GfFwuClass* self = engineOf(descriptor);
    if ((self->flags & FWU_FLAG_ENABLED) == 0)
        return;

    FwuDevice* unit = FwuFindDevice(self, m.deviceNr);
    // A different device id under the same number is another unit. The old one is reported as gone
    // before a fresh record is made, so the host sees both steps.
    if (unit != nullptr && (m.present == 0 || m.deviceId != unit->deviceId))
    {
        dropDevice(self, unit);
        unit = nullptr;
    }
    if (m.present == 0)
        return;
    if (unit == nullptr)
    {
        unit = newDevice(self, m.deviceNr, m.deviceId);
        if (unit == nullptr)
            return;
    }

    uint8_t mode = m.fwuMode;
    // A mode that combines aux with other bits is treated as a main mode: the aux bit is dropped,
    // and only a mail with aux alone selects the aux image.
    if ((mode & FWU_MODE_AUX) && (mode & ~FWU_MODE_AUX))
        mode = static_cast<uint8_t>(mode & ~FWU_MODE_AUX);
    unit->fwuMode = mode;

    // Chosen after fwuMode was stored, because FwuDeviceUsesAux reads it from the record.
    FwuImageState* image = &unit->mainImage;
    if (FwuDeviceUsesAux(unit))
        image = &unit->auxImage;
    else
        unit->auxImage.status = FWU_STATUS_UNKNOWN;
    // A date starting with 0xFF is not taken over; the image keeps the date it had, which is all
    // zeros in a new record.
    if (m.linkDate[0] != 0xFF)
        memcpy(image->linkDate, m.linkDate, FWU_LINK_DATE_SIZE);
    image->status = FWU_STATUS_UNKNOWN;
    unit->progressState = FWU_PROGRESS_IDLE;
    unit->selectedFile = nullptr;
    reportStatus(self, unit);

    // A held unit is not judged again: it completed its update, or the host
    // gave up on it. Its build tells whether the update it completed took.
    if (FwuHeldUnit* held = FwuFindHeld(self, m.deviceNr))
    {
        // Without a served build, as for a unit the host put on hold, or without a usable date in
        // the mail, the earlier result stands.
        if (held->hasServedBuild && m.linkDate[0] != 0xFF)
        {
            const bool took = linkDateCompare(m.linkDate, held->servedLinkDate) == 0;
            held->update = took ? FWU_UPDATE_RUNS_SERVED : FWU_UPDATE_RUNS_OTHER;
            traceLinkDate(took ? "runs the build it was served:" : "still runs another build than it was served:",
                          m.deviceNr, m.linkDate);
        }
        unit->update = held->update;
        // Only a unit seen running the build it was served counts as up to date; the other held
        // units show as blocked.
        image->status = held->update == FWU_UPDATE_RUNS_SERVED ? FWU_STATUS_UP_TO_DATE : FWU_STATUS_BLOCKED;
        FwuTrace("FWU: Unit %X is held: no update offered", m.deviceNr);
        FwuSendUpdateReq(m.deviceNr, FWU_MODE_NONE);
        reportStatus(self, unit);
        return;
    }

    // Tests the mode as mailed, not the reduced one. A unit in this mode is offered a file even if
    // its link date equals the one the unit reports.
    const bool forced = m.fwuMode == FWU_MODE_FWU;
    // A rescan may remove files, and onFileRemoved would then free the transfers served from them.
    // It is therefore put off while any transfer exists.
    if (GfListIsEmpty(&self->transfers))
        FwuRescan(&self->fileSet, onFileRemoved, self);

    // A temporary transfer that only carries the unit's data into judge. If it cannot be
    // allocated, the status stays UNKNOWN and no update is offered.
    FwuTransfer* judging = nullptr;
    if (GfListIsEmpty(&self->fileSet.files))
    {
        image->status = FWU_STATUS_NO_FILES_FOUND;
    }
    else if ((judging = newTransfer(self, m)) != nullptr)
    {
        const Judgement j = judge(self, judging, forced);
        image->status = j.status;
        if (judging->file != nullptr)
            unit->selectedFile = judging->file->path;
    }

    // Only a pending update asks for the main mode. The transfer that serves it is not made here
    // but in onUpdateInd, when the unit asks for its update, and the files are judged again there.
    FwuSendUpdateReq(m.deviceNr, image->status == FWU_STATUS_UPDATE_PENDING ? FWU_MODE_MAIN : FWU_MODE_NONE);
    reportStatus(self, unit);
    // The path belongs to the file record, which may be removed later, so the unit refers to it
    // only during the report.
    unit->selectedFile = nullptr;
    if (judging != nullptr)
        freeTransfer(judging);
}

void refuseUpdate(const FwuUnitMail& m)
{
    // Refuses with context 0 and no ranges, and sends the unit's own link date back.
    FwuSendUpdateRes(m.deviceNr, m.linkDate, 0, 0, nullptr);
}

void onUpdateInd(GfClassDescriptor* descriptor, const uint8_t* mail, uint16_t length)
{
    FwuLockScope lock;
    FwuUnitMail m;
    if (!FwuReadUpdateInd(mail, length, &m))
        return traceShortMail(API_FWU_UPDATE_IND, length);
    GfFwuClass* self = engineOf(descriptor);

    // One update per unit each time the host enables the engine, whatever
    // the module asks.
    if (FwuFindHeld(self, m.deviceNr) != nullptr)
    {
        FwuTrace("FWU: Unit %X is held: its update request is refused", m.deviceNr);
        return refuseUpdate(m);
    }

    FwuTransfer* transfer = newTransfer(self, m);
    if (transfer == nullptr)
        return refuseUpdate(m);
    // Judged as forced, so a file of the same or an older build will do too. The request is
    // refused only if no file matches or the ranges cannot be loaded.
    const Judgement j = judge(self, transfer, true);
    if (!j.chosen || !FwuFileLoadRanges(j.file))
    {
        freeTransfer(transfer);
        return refuseUpdate(m);
    }
    transfer->file = j.file;
    // The ranges stay part of the file record. This is one reason why a removed file must take its
    // transfers along.
    transfer->ranges = j.kind == FWU_IMAGE_LO ? &j.file->loRanges : &j.file->hiRanges;
    transfer->total = FwuRangesTotal(transfer->ranges);
    // Kept so that, after completion, the build the unit comes back with can be compared with the
    // one it was given.
    memcpy(transfer->servedLinkDate, j.descriptor.linkDate, FWU_LINK_DATE_SIZE);

    // With 17 bytes and 8 per range, 8189 ranges make 65529 bytes and still fit under the limit of
    // 0xFFFC (65532); 8190 make 65537 and the update is refused.
    const size_t count = FwuListCount(transfer->ranges);
    FwuPair32* pairs = static_cast<FwuPair32*>(malloc((count > 0 ? count : 1) * sizeof(FwuPair32)));
    // The answer must fit one mail: 17 bytes and 8 per range.
    if (pairs == nullptr || FWU_UPDATE_RES_LENGTH + 8u * count > 0xFFFCu)
    {
        free(pairs);
        freeTransfer(transfer);
        return refuseUpdate(m);
    }
    size_t i = 0;
    for (GfListLink* link = GfListFirst(transfer->ranges); link != nullptr; link = GfListNext(transfer->ranges, link))
    {
        const FwuRange* range = GF_CONTAINER_OF(link, FwuRange, link);
        pairs[i++] = { range->address, range->size };
    }
    // From here the transfer stays in the list until the unit completes, its file is removed, or
    // the engine restarts or stops.
    FwuSendUpdateRes(transfer->deviceNr, j.descriptor.linkDate, transfer->number, static_cast<uint32_t>(count), pairs);
    free(pairs);
}

/** What a block or checksum request asks of its transfer, read from the
    transfer's file. */
typedef struct ServedRequest
{
    GfFwuClass* self;
    FwuTransfer* transfer;
    uint8_t* buffer;      /* malloc'd; the caller frees it */
    uint32_t requested;   /* the address the request named */
    uint32_t address;     /* where the served bytes start */
    uint32_t served;      /* how many bytes were read */
    uint32_t position;    /* their offset in the transfer */
} ServedRequest;

/** Reads the request of a block or checksum indication and the bytes it asks
    for. False when the mail is short, no transfer serves its context, the
    size is over limit, or no buffer could be had; nothing is left to free. */
bool serveRequest(GfClassDescriptor* descriptor, uint16_t primitive, uint32_t limit, const uint8_t* mail,
                  uint16_t length, ServedRequest* out)
{
    FwuRequestMail m;
    if (!FwuReadRequest(mail, length, &m))
    {
        traceShortMail(primitive, length);
        return false;
    }
    out->self = engineOf(descriptor);
    out->transfer = servingTransfer(out->self, m.prvContext);
    // The size is checked before the allocation, so a request cannot ask for a buffer beyond the
    // limit. The unit gets no answer in this case.
    if (out->transfer == nullptr || m.size > limit)
        return false;
    out->buffer = requestBuffer(m.size);
    if (out->buffer == nullptr)
        return false;
    out->requested = m.address;
    out->address = m.address;
    out->served = m.size;
    // The read takes address and served as the request and changes them to what it delivered, so
    // callers must answer with these and not with the mail's values.
    out->position =
        FwuReadByAddress(out->transfer->file, out->transfer->ranges, &out->address, out->buffer, &out->served);
    return true;
}

void onGetBlockInd(GfClassDescriptor* descriptor, const uint8_t* mail, uint16_t length)
{
    FwuLockScope lock;
    ServedRequest r;
    if (!serveRequest(descriptor, API_FWU_GET_BLOCK_IND, FWU_MAX_BLOCK, mail, length, &r))
        return;
    FwuTransfer* transfer = r.transfer;
    FwuSendGetBlockRes(transfer->deviceNr, transfer->number, r.address, r.served, r.buffer);
    free(r.buffer);

    // The first block after another state sets the position to its offset in the transfer; later
    // blocks only add their length.
    if (transfer->state != FWU_PROGRESS_WRITING)
    {
        transfer->state = FWU_PROGRESS_WRITING;
        transfer->position = r.position;
        transfer->lastPercent = 200;
    }
    transfer->position += r.served;
    reportProgress(r.self, transfer);
}

void onGetCrcInd(GfClassDescriptor* descriptor, const uint8_t* mail, uint16_t length)
{
    FwuLockScope lock;
    ServedRequest r;
    if (!serveRequest(descriptor, API_FWU_GET_CRC_IND, FWU_MAX_CRC_SPAN, mail, length, &r))
        return;
    FwuTransfer* transfer = r.transfer;
    const uint16_t crc = FwuCrc(r.buffer, r.served);
    free(r.buffer);

    // Has to come before the position is advanced, as a new pass sets it to the start of this
    // request.
    maybeStartChecksumPass(transfer, r.requested, r.position);
    FwuSendGetCrcRes(transfer->deviceNr, transfer->number, r.address, r.served, crc);
    transfer->position += r.served;
    reportProgress(r.self, transfer);
}

void onMultiCrcInd(GfClassDescriptor* descriptor, const uint8_t* mail, uint16_t length)
{
    FwuLockScope lock;
    FwuMultiCrcMail m;
    if (!FwuReadMultiCrcInd(mail, length, &m))
        return traceShortMail(API_FWU_MULTI_CRC_IND, length);
    GfFwuClass* self = engineOf(descriptor);
    FwuTransfer* transfer = servingTransfer(self, m.prvContext);
    if (transfer == nullptr)
        return;
    // One buffer is reused for all checksums, so it is sized for the largest piece.
    uint32_t largest = 0;
    for (unsigned i = 0; i < m.count; ++i)
        if (FwuMultiCrcSize(&m, i) > largest)
            largest = FwuMultiCrcSize(&m, i);
    if (m.count != 0 && largest > FWU_MAX_CRC_SPAN)
        return;
    uint8_t* buffer = requestBuffer(largest);
    FwuCrcEntry* entries = static_cast<FwuCrcEntry*>(malloc((m.count > 0 ? m.count : 1u) * sizeof(FwuCrcEntry)));
    if (buffer == nullptr || entries == nullptr)
    {
        free(buffer);
        free(entries);
        return;
    }

    // Each piece has to start where the one before ended. With address 0x1000 and two pieces of
    // 0x100, the second is expected at 0x1100; if the read moves on to 0x2000, the loop stops and
    // one entry is sent.
    uint32_t expected = m.address;
    uint32_t firstAddress = 0;
    uint32_t firstPosition = 0;
    uint32_t sum = 0;
    unsigned stored = 0;
    for (; stored < m.count; ++stored)
    {
        uint32_t address = expected;
        uint32_t served = FwuMultiCrcSize(&m, stored);
        const uint32_t position = FwuReadByAddress(transfer->file, transfer->ranges, &address, buffer, &served);
        if (stored == 0)
        {
            // The first piece may start elsewhere than requested. The answer names the address
            // where it did start, and the pieces after it follow on from there.
            firstPosition = position;
            firstAddress = address;
        }
        else if (address != expected)
        {
            break;  // a gap or the end of the image
        }
        entries[stored].size = static_cast<uint16_t>(served);
        entries[stored].crc = FwuCrc(buffer, served);
        sum += served;
        // Based on what was served, so a shortened piece moves the next one forward to its real
        // end.
        expected = address + served;
    }
    free(buffer);

    maybeStartChecksumPass(transfer, m.address, firstPosition);
    // stored may be less than the count asked for, down to 0 for a request without pieces.
    FwuSendMultiCrcRes(transfer->deviceNr, transfer->number, firstAddress, static_cast<uint8_t>(stored), entries);
    free(entries);
    transfer->position += sum;
    reportProgress(self, transfer);
}

void onCompleteInd(GfClassDescriptor* descriptor, const uint8_t* mail, uint16_t length)
{
    FwuLockScope lock;
    uint32_t prvContext = 0;
    if (!FwuReadCompleteInd(mail, length, &prvContext))
        return traceShortMail(API_FWU_COMPLETE_IND, length);
    GfFwuClass* self = engineOf(descriptor);
    FwuTransfer* transfer = FwuFindTransfer(self, prvContext);
    if (transfer == nullptr)
        return;
    // Unit 0 is the module itself: it restarts after its update, and the
    // handshake has to be run again once it is back.
    if ((self->flags & FWU_FLAG_ENABLED) && transfer->deviceNr == 0)
        GfTimerStart(&self->enableTimer, FWU_RESTART_AFTER_COMPLETE_MS);
    // What is needed later is copied out first, because freeTransfer releases the record.
    const uint16_t deviceNr = transfer->deviceNr;
    const bool served = transfer->ranges != nullptr;
    uint8_t servedLinkDate[FWU_LINK_DATE_SIZE];
    memcpy(servedLinkDate, transfer->servedLinkDate, FWU_LINK_DATE_SIZE);
    freeTransfer(transfer);
    if (!served)
        return;

    // The unit restarts with what it wrote and is offered nothing more: a
    // unit whose new build does not start and that falls back to its old
    // one would otherwise be judged out of date again and rewritten for ever.
    FwuHeldUnit* held = holdUnit(self, deviceNr);
    if (held == nullptr)
        return;
    held->update = FWU_UPDATE_COMPLETED;
    held->hasServedBuild = 1;
    memcpy(held->servedLinkDate, servedLinkDate, FWU_LINK_DATE_SIZE);
    traceLinkDate("completed its update to", deviceNr, servedLinkDate);
    // The unit may have lost its record meanwhile. The held record remains, and newDevice copies
    // the result from it when the unit returns.
    if (FwuDevice* unit = FwuFindDevice(self, deviceNr))
    {
        unit->update = held->update;
        reportStatus(self, unit);
    }
}

void onStatusInd(GfClassDescriptor* descriptor, const uint8_t* mail, uint16_t length)
{
    FwuLockScope lock;
    FwuStatusMail m;
    if (!FwuReadStatusInd(mail, length, &m))
        return traceShortMail(API_FWU_STATUS_IND, length);
    GfFwuClass* self = engineOf(descriptor);
    // The position in the status list is the device number.
    for (unsigned i = 0; i < m.count; ++i)
    {
        uint8_t status;
        switch (m.statuses[i])
        {
            case RSS_NO_DEVICE: status = FWU_STATUS_NO_DEVICE; break;
            case RSS_NOT_READY: status = FWU_STATUS_NO_RESPONSE; break;
            case RSS_PENDING: status = FWU_STATUS_UPDATE_PENDING; break;
            case RSS_BUSY: status = FWU_STATUS_UPDATE_IN_PROGRESS; break;
            case RSS_NO_CAPABILITY: status = FWU_STATUS_NO_CAPABILITY; break;
            case RSS_UNKNOWN: status = FWU_STATUS_UNKNOWN; break;
            // Other values leave the unit as it is, and no record is made for them.
            default: continue;
        }
        FwuDevice* unit = FwuFindDevice(self, static_cast<uint16_t>(i));
        // A unit first heard of here gets device id 0. Once a notify mail brings a different id,
        // onDeviceNotifyInd drops this record and makes a new one.
        if (unit == nullptr && (unit = newDevice(self, static_cast<uint16_t>(i), 0)) == nullptr)
            continue;
        if (FwuDeviceUsesAux(unit))
            unit->auxImage.status = status;
        else
            unit->mainImage.status = status;
        reportStatus(self, unit);
    }
}

void onTargetResetInd(GfClassDescriptor* descriptor, const uint8_t*, uint16_t)
{
    FwuLockScope lock;
    // A reset target has to go through the handshake again. If the engine is disabled, this sends
    // the disabling request instead.
    restart(engineOf(descriptor));
}

// ---------------------------------------------------------------------------
// Component entries

void fwuInit(GfClassDescriptor* descriptor)
{
    FwuLockScope lock;
    GfFwuClass* self = engineOf(descriptor);
    // Clears an enable given earlier, so the host has to give its commands after this has run.
    self->flags = 0;
    FwuFileSetInit(&self->fileSet);
    GfListInit(&self->devices);
    GfListInit(&self->transfers);
    GfListInit(&self->held);
    GfTimerInit(&self->enableTimer, descriptor, "EN", onEnableTimer);
}

RsStatusType fwuStart(GfClassDescriptor*) { return RSS_SUCCESS; }

void fwuStop(GfClassDescriptor* descriptor)
{
    FwuLockScope lock;
    GfFwuClass* self = engineOf(descriptor);
    GfTimerStop(&self->enableTimer);
    freeAllTransfers(self);
    // dropDevice unlinks the unit it reports, so the head moves on until the list is empty.
    while (GfListLink* link = GfListFirst(&self->devices))
        dropDevice(self, GF_CONTAINER_OF(link, FwuDevice, link));
    // After the units' last reports, which the host may answer by holding them.
    freeAllHeld(self);
    FwuFilesClear(&self->fileSet, onFileRemoved, self);
    FwuPathRemove(&self->fileSet, nullptr);
}

// Pairs each primitive with its handler and ends with a null entry. Handlers that read the mail
// check its length themselves before they do.
const GfMailHandlerEntry fwuMailTable[] = {
    { API_FWU_ENABLE_CFM, onEnableCfm },
    { API_FWU_DEVICE_NOTIFY_IND, onDeviceNotifyInd },
    { API_FWU_UPDATE_IND, onUpdateInd },
    { API_FWU_GET_BLOCK_IND, onGetBlockInd },
    { API_FWU_GET_CRC_IND, onGetCrcInd },
    { API_FWU_COMPLETE_IND, onCompleteInd },
    { API_FWU_STATUS_IND, onStatusInd },
    { API_FWU_MULTI_CRC_IND, onMultiCrcInd },
    { API_FWU_SET_FEATURES_CFM, onSetFeaturesCfm },
    { RTX_EAP_TARGET_RESET_IND, onTargetResetInd },
    { 0, nullptr },
};
} // namespace

// The values are positional and must follow the field order of GfFwuClass. Each list link points
// at itself, the form of an empty ring, so the lists are already valid before fwuInit runs. The
// event pointers start as null, and the report functions test them before each call.
GfFwuClass GfFwu = {
    { { GF_BASE_COMPONENT, GF_COMPONENT_BASE_VERSION, sizeof(GfComponentClass), "GfFwu", 0x102, sizeof(GfFwuClass),
        fwuInit, fwuStop, 4, { &GfFwu.component.common.link, &GfFwu.component.common.link } },
      fwuStart,
      fwuStop,
      fwuMailTable,
      nullptr,
      0 },
    GfFwuCmdAddPath,
    GfFwuCmdRemovePath,
    GfFwuCmdEnable,
    GfFwuCmdHoldUnit,
    nullptr,
    nullptr,
    0,
    0,
    { { &GfFwu.fileSet.paths, &GfFwu.fileSet.paths }, { &GfFwu.fileSet.files, &GfFwu.fileSet.files } },
    { &GfFwu.devices, &GfFwu.devices },
    { &GfFwu.transfers, &GfFwu.transfers },
    { &GfFwu.held, &GfFwu.held },
    { { &GfFwu.enableTimer.link, &GfFwu.enableTimer.link }, 0, { 'E', 'N', 0, 0 }, onEnableTimer,
      &GfFwu.component.common, 0 },
};

RsStatusType GfFwuCmdAddPath(GfFwuClass* self, const char* pattern)
{
    // Only the trace replaces a null pattern, since %s needs a string; FwuPathAdd receives the
    // pointer as given.
    FwuTrace("FWU: CmdAddPath %s", pattern != nullptr ? pattern : "(null)");
    FwuLockScope lock;
    FwuPathAdd(&self->fileSet, pattern);
    return 0;
}

RsStatusType GfFwuCmdRemovePath(GfFwuClass* self, const char* pattern)
{
    FwuTrace("FWU: CmdRemovePath %s", pattern != nullptr ? pattern : "(null)");
    FwuLockScope lock;
    FwuPathRemove(&self->fileSet, pattern);
    return 0;
}

RsStatusType GfFwuCmdEnable(GfFwuClass* self, uint32_t value)
{
    FwuTrace("FWU: CmdEnable %X", value & 0xFFu);
    FwuLockScope lock;
    // Only bit 0 decides: 3 enables and 2 disables, although the trace shows the whole low byte.
    if (value & 1u)
        self->flags |= FWU_FLAG_ENABLED;
    else
        self->flags &= static_cast<uint8_t>(~FWU_FLAG_ENABLED);
    // The host asks for a new update (or ends one): every unit may be
    // offered one again.
    freeAllHeld(self);
    // Also runs when the engine is already enabled, so a repeated enable drops running transfers
    // and begins the handshake anew.
    restart(self);
    return 0;
}

RsStatusType GfFwuCmdHoldUnit(GfFwuClass* self, uint16_t deviceNr)
{
    FwuTrace("FWU: CmdHoldUnit %X", deviceNr);
    FwuLockScope lock;
    // Nothing is sent or reported here. The hold takes effect when the unit next announces itself
    // or asks for an update; a transfer already running is still served.
    return holdUnit(self, deviceNr) != nullptr ? RSS_SUCCESS : RSS_NO_MEMORY;
}

int FwuDeviceUsesAux(const FwuDevice* unit)
{
    // NONE is ruled out first, so it counts as main whatever bits its value may share with the aux
    // bit.
    return unit->fwuMode != FWU_MODE_NONE && (unit->fwuMode & FWU_MODE_AUX) != 0;
}

uint8_t FwuDeviceCurrentStatus(const FwuDevice* unit)
{
    return FwuDeviceUsesAux(unit) ? unit->auxImage.status : unit->mainImage.status;
}

FwuDevice* FwuFindDevice(GfFwuClass* self, uint16_t deviceNr)
{
    // Takes no lock; the callers here hold it already. The result is valid only until the unit is
    // dropped.
    for (GfListLink* link = GfListFirst(&self->devices); link != nullptr; link = GfListNext(&self->devices, link))
    {
        FwuDevice* unit = GF_CONTAINER_OF(link, FwuDevice, link);
        if (unit->deviceNr == deviceNr)
            return unit;
    }
    return nullptr;
}

FwuHeldUnit* FwuFindHeld(GfFwuClass* self, uint16_t deviceNr)
{
    // Null means the unit may be offered an update, as a held record is itself the mark of a hold.
    for (GfListLink* link = GfListFirst(&self->held); link != nullptr; link = GfListNext(&self->held, link))
    {
        FwuHeldUnit* held = GF_CONTAINER_OF(link, FwuHeldUnit, link);
        if (held->deviceNr == deviceNr)
            return held;
    }
    return nullptr;
}

FwuTransfer* FwuFindTransfer(GfFwuClass* self, uint32_t number)
{
    // No transfer has number 0, so the context of a refused update finds nothing.
    for (GfListLink* link = GfListFirst(&self->transfers); link != nullptr; link = GfListNext(&self->transfers, link))
    {
        FwuTransfer* transfer = GF_CONTAINER_OF(link, FwuTransfer, link);
        if (transfer->number == number)
            return transfer;
    }
    return nullptr;
}
