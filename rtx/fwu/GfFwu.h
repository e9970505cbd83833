#pragma once
// GfFwu: the firmware-update engine, a functional component of the radio
// framework. It enables the firmware update on the radio module, keeps one
// record per wireless unit the module notifies, judges each unit against the
// .fwu files found through its search patterns, and answers the unit's
// update, block and checksum requests. The unit drives the update; the
// engine only answers. Status and progress of each unit go to the host
// through the EvtStatus and EvtProgress hooks.
//
// The component record below is at once the class descriptor and all of the
// engine's state; there is exactly one, GfFwu. Everything runs under the
// framework lock: the mail handlers and the commands take it themselves.
#include "rtx/fwu/FwuFiles.h"
#include "rtx/fwu/FwuNames.h"
#include "rtx/gf/GfClassDescriptor.h"
#include "rtx/gf/GfTimer.h"

#include <stdint.h>

/** Status of a unit's image. */
typedef enum FwuDeviceStatus
{
    FWU_STATUS_UP_TO_DATE = 0,
    FWU_STATUS_NO_FILES_FOUND = 1,
    FWU_STATUS_NO_FILES_MATCHING = 2,
    FWU_STATUS_UPDATE_PENDING = 3,
    FWU_STATUS_UPDATE_IN_PROGRESS = 4,
    FWU_STATUS_NO_DEVICE = 5,
    FWU_STATUS_NO_RESPONSE = 6,
    FWU_STATUS_UNKNOWN = 7,
    FWU_STATUS_NO_CAPABILITY = 8,
    FWU_STATUS_BLOCKED = 9
} FwuDeviceStatus;

/** What the latest transfer of a unit is doing. */
typedef enum FwuProgressState
{
    FWU_PROGRESS_IDLE = 0,
    FWU_PROGRESS_CHECKING = 1,
    FWU_PROGRESS_WRITING = 2,
    FWU_PROGRESS_VERIFYING = 3,
    FWU_PROGRESS_NA = 4
} FwuProgressState;

/** What became of a unit's update since the host last enabled the engine.
    Once a unit has completed an update it is offered no other until then:
    when it is notified again, the build it reports is compared with the
    one it was served instead. */
typedef enum FwuUnitUpdate
{
    FWU_UPDATE_NONE = 0,         /* no update completed */
    FWU_UPDATE_COMPLETED = 1,    /* it reported its update complete; its build not yet read back */
    FWU_UPDATE_RUNS_SERVED = 2,  /* notified again since, running the build it was served */
    FWU_UPDATE_RUNS_OTHER = 3    /* notified again since, running another build */
} FwuUnitUpdate;

/** Link date and status of one of a unit's images. */
typedef struct FwuImageState
{
    uint8_t linkDate[FWU_LINK_DATE_SIZE];
    uint8_t status;                      /* FwuDeviceStatus */
} FwuImageState;

/** One wireless unit, by terminal number. */
typedef struct FwuDevice
{
    GfListLink link;                     /* first: in the unit list */
    uint16_t deviceNr;
    uint32_t deviceId;                   /* 0 for a unit first heard of in a status mail */
    char name[FWU_DEVICE_NAME_MAX + 1];  /* module name, "" when the id has none */
    uint8_t fwuMode;                     /* of the latest notification; 0xFF none */
    FwuImageState mainImage;
    FwuImageState auxImage;
    uint8_t progressState;               /* FwuProgressState */
    uint8_t progressPercent;             /* 0 to 100 */
    const char* selectedFile;            /* set only while a judgement is reported */
    uint8_t update;                      /* FwuUnitUpdate, as its held record says */
} FwuDevice;

/** One update being served (or one notification being judged). */
typedef struct FwuTransfer
{
    GfListLink link;                     /* first: in the transfer list */
    uint32_t number;                     /* sent as PrvContext */
    uint16_t deviceNr;
    uint8_t fwuMode;
    uint8_t linkDate[FWU_LINK_DATE_SIZE];
    uint32_t deviceId;
    uint32_t targetData;
    uint32_t rangeStart;
    uint32_t rangeSize;
    FwuFile* file;                       /* chosen file, or none */
    GfListLink* ranges;                  /* the file's lo or hi range list, or none */
    uint8_t state;                       /* FwuProgressState */
    uint32_t position;                   /* bytes of the image covered in the current pass */
    uint32_t total;                      /* sum of the sizes of the image's ranges */
    uint8_t lastPercent;                 /* 200 forces the next report */
    uint8_t servedLinkDate[FWU_LINK_DATE_SIZE]; /* build of the image served, once ranges are */
} FwuTransfer;

/** A unit that is offered no further update until the host enables the
    engine again: one that completed an update, or one the host held. The
    record outlives the unit's own, which goes when the unit leaves. */
typedef struct FwuHeldUnit
{
    GfListLink link;                     /* first: in the held list */
    uint16_t deviceNr;
    uint8_t update;                      /* FwuUnitUpdate */
    uint8_t hasServedBuild;              /* 1 when servedLinkDate holds the build it completed */
    uint8_t servedLinkDate[FWU_LINK_DATE_SIZE];
} FwuHeldUnit;

struct GfFwuClass;

/** EvtStatus and EvtProgress: called with the framework lock held. */
typedef void (*FwuUnitHook)(GfFwuClass* self, FwuDevice* unit);
typedef RsStatusType (*FwuPathCommand)(GfFwuClass* self, const char* pattern);
typedef RsStatusType (*FwuEnableCommand)(GfFwuClass* self, uint32_t value);
typedef RsStatusType (*FwuUnitCommand)(GfFwuClass* self, uint16_t deviceNr);

/** Flag bits. */
#define FWU_FLAG_ENABLED 0x01u
#define FWU_FLAG_ENABLE_PENDING 0x02u     /* the disable-then-enable handshake is under way */
#define FWU_FLAG_FEATURE_CONFIRMED 0x04u  /* the module accepted 16-bit terminal numbers */

/** Handshake repetition and the restart after a unit 0 completed, in ms. */
#define FWU_ENABLE_RETRY_MS 4000u
#define FWU_RESTART_AFTER_COMPLETE_MS 16000u
/** Largest block and checksum span served. */
#define FWU_MAX_BLOCK 0x1000u
#define FWU_MAX_CRC_SPAN 0x4000u

typedef struct GfFwuClass
{
    GfComponentClass component;          /* first: the framework sees this */

    FwuPathCommand CmdAddPath;           /* adds a search pattern */
    FwuPathCommand CmdRemovePath;        /* removes one, or all with nullptr */
    FwuEnableCommand CmdEnable;          /* bit 0 of value: enable; releases every held unit */
    FwuUnitCommand CmdHoldUnit;          /* offers the unit no further update until CmdEnable */

    FwuUnitHook EvtStatus;               /* host: a unit's status may have changed */
    FwuUnitHook EvtProgress;             /* host: a unit's progress percentage changed */

    uint8_t flags;                       /* FWU_FLAG_... */
    uint32_t transferCounter;            /* numbers the transfers; never reset */
    FwuFileSet fileSet;                  /* patterns and files */
    GfListLink devices;                  /* FwuDevice, in order of creation */
    GfListLink transfers;                /* FwuTransfer, in order of creation */
    GfListLink held;                     /* FwuHeldUnit, in order of holding */
    GfTimer enableTimer;                 /* "EN": runs the restart */
} GfFwuClass;

/** The engine. */
extern GfFwuClass GfFwu;

/** The commands, also reachable through the record. */
RsStatusType GfFwuCmdAddPath(GfFwuClass* self, const char* pattern);
RsStatusType GfFwuCmdRemovePath(GfFwuClass* self, const char* pattern);
RsStatusType GfFwuCmdEnable(GfFwuClass* self, uint32_t value);
RsStatusType GfFwuCmdHoldUnit(GfFwuClass* self, uint16_t deviceNr);

/** True when the unit's current image is its auxiliary one. */
int FwuDeviceUsesAux(const FwuDevice* unit);
/** The status of the unit's current image. */
uint8_t FwuDeviceCurrentStatus(const FwuDevice* unit);

/** The unit with that terminal number, or nullptr (lock held). */
FwuDevice* FwuFindDevice(GfFwuClass* self, uint16_t deviceNr);
/** The held record of that terminal number, or nullptr (lock held). */
FwuHeldUnit* FwuFindHeld(GfFwuClass* self, uint16_t deviceNr);
/** The transfer with that number, or nullptr (lock held). */
FwuTransfer* FwuFindTransfer(GfFwuClass* self, uint32_t number);
