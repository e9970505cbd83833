#pragma once
// The static records that describe the framework's component classes.
//
// Every class is one record, defined once and living for the whole run. The
// record begins with the common part (GfClassDescriptor); the kind's own
// part follows it, and a derived class may append entries and data of its own
// after that:
//
//     struct MyComponent { GfComponentClass component; int myState; };
//     MyComponent myComponent = { { { "GfComponent", 0x100, sizeof(GfComponentClass),
//                                     "MyComponent", 0x100, sizeof(MyComponent),
//                                     myInit, myExit, 3, {} },
//                                   myStart, myStop, myMailTable, nullptr, 0 } };
//
// The framework hands every entry the address of the common part; a class
// gets its own record back with GfAsComponent/GfAsTrace/GfAsDriver or a cast
// to its own type (the common part is always the first member).
#include "rtx/gf/GfList.h"
#include "rtx/gf/GfStatus.h"

#include <cstddef>
#include <cstdint>

struct GfClassDescriptor;
struct GfMailHeader;

// ---------------------------------------------------------------------------
// Base class names and versions

#define GF_BASE_TRACE "GfTrace"
#define GF_BASE_COMPONENT "GfComponent"
#define GF_BASE_DRIVER "GfDriver"

constexpr std::uint32_t GF_TRACE_BASE_VERSION = 0x101;
constexpr std::uint32_t GF_COMPONENT_BASE_VERSION = 0x100;
constexpr std::uint32_t GF_DRIVER_BASE_VERSION = 0x101;

// ---------------------------------------------------------------------------
// Entries common to every kind

/** Called with the class's record while the framework initialises. */
typedef void (*GfInitEntry)(GfClassDescriptor* self);
/** Called with the class's record while the framework shuts down. */
typedef void (*GfExitEntry)(GfClassDescriptor* self);

/** The common part, first in every class record. */
struct GfClassDescriptor
{
    const char* baseName;       // GF_BASE_TRACE, GF_BASE_COMPONENT or GF_BASE_DRIVER
    std::uint32_t baseVersion;  // informational
    std::uint32_t baseSize;     // informational: size of the base part of the record
    const char* className;      // printed in every message about the class
    std::uint32_t classVersion; // informational
    std::uint32_t classSize;    // informational: size of the whole record
    GfInitEntry init;           // optional
    GfExitEntry exit;           // optional
    std::int32_t order;         // ascending sort key inside the kind's list
    GfListLink link;            // owned by the framework while registered
};

// ---------------------------------------------------------------------------
// Functional components (base "GfComponent")

/** Starts the component when a device is present; RSS_PENDING is answered by a
    start time-out, any other non-zero result by a full restart later. */
typedef RsStatusType (*GfStartEntry)(GfClassDescriptor* self);
/** Stops the component (also one that never started in this attempt). */
typedef void (*GfStopEntry)(GfClassDescriptor* self);
/** Told RSS_SUCCESS after a successful start and RSS_STALLED after a stop. */
typedef void (*GfStatusNotifyEntry)(GfClassDescriptor* self, RsStatusType status);

/** Handles one received mail. The mail begins with its primitive and stays
    owned by the driver; it is valid only during the call, which runs with the
    framework lock held. length counts the primitive; a handler must check it
    before reading any parameter. */
typedef void (*GfMailHandler)(GfClassDescriptor* self, const std::uint8_t* mail, std::uint16_t length);

/** One entry of a component's mail table; the table ends at the first entry
    whose handler is null. */
struct GfMailHandlerEntry
{
    std::uint16_t primitive;
    GfMailHandler handler;
};

struct GfComponentClass
{
    GfClassDescriptor common;
    GfStartEntry start;                   // optional: no entry counts as RSS_SUCCESS
    GfStopEntry stop;                     // optional
    const GfMailHandlerEntry* mailTable;  // optional
    GfStatusNotifyEntry notify;           // optional; the host may fill it at run time
    std::uint32_t reserved;               // 0
};

// ---------------------------------------------------------------------------
// Trace components (base "GfTrace"): names and decoded text for mail lines

/** Primitives first..last (inclusive) belong to the trace component. */
struct GfPrimitiveRange
{
    std::uint16_t first;
    std::uint16_t last;
};

/** One entry of a name table; tables are sorted by ascending primitive. An
    empty name makes the line show the primitive in hex. */
struct GfPrimitiveName
{
    std::uint16_t primitive;
    const char* name;
};

/** Direction of a mail in converter and formatter calls. */
constexpr std::uint8_t GF_MAIL_RECEIVED = 0;
constexpr std::uint8_t GF_MAIL_SENT = 1;
/** Direction argument of a converter. */
constexpr std::uint8_t GF_CONVERT_SENDING = 0;
constexpr std::uint8_t GF_CONVERT_RECEIVING = 1;

/** Turns the parameters of a mail between the device's and the host's byte
    order, in place. The primitive itself is already in host order. */
typedef void (*GfMailConverterEntry)(GfClassDescriptor* self, std::uint8_t* mail, std::uint16_t length,
                                     std::uint8_t direction);

/** Writes the decoded text of a mail at text, a buffer of room bytes that
    holds an empty string when the call starts. The text written must stay
    NUL-terminated within room (GfTextAppend does that). The formatter may set
    *colour (0xRRGGBB). Returns RSS_NOT_FOUND when it does not handle the mail,
    RSS_CANCELLED to suppress the decoded line, anything else when handled.
    direction: GF_MAIL_SENT or GF_MAIL_RECEIVED. */
typedef RsStatusType (*GfMailFormatterEntry)(GfClassDescriptor* self, char* text, std::size_t room,
                                             std::uint32_t* colour, std::uint8_t sourceTask,
                                             std::uint8_t destinationTask, const std::uint8_t* mail,
                                             std::uint16_t length, std::uint8_t direction);

struct GfTraceClass
{
    GfClassDescriptor common;
    GfMailConverterEntry convert;       // optional
    GfMailFormatterEntry format;        // optional
    std::uint32_t rangeCount;
    const GfPrimitiveRange* ranges;
    std::uint32_t nameCount;
    const GfPrimitiveName* names;       // sorted by primitive
};

// ---------------------------------------------------------------------------
// Interface drivers (base "GfDriver")

/** Hands a mail to the device. The buffer's frame header and payload together
    are the frame to put on the wire (GfMailFrame). Returns 0 when the driver
    keeps the buffer and frees it itself (GfMailFree), non-zero when the
    sender is to free it. Runs with the framework lock held. */
typedef std::uint8_t (*GfTransmitEntry)(GfClassDescriptor* self, GfMailHeader* mail);

/** Device queries of a driver; nothing in this program calls them. */
typedef const char* (*GfDevicePathEntry)(GfClassDescriptor* self);
typedef std::uint32_t (*GfDeviceListEntry)(GfClassDescriptor* self, char* list, std::uint32_t size);

/** Device id filter value that accepts any device. */
constexpr std::uint32_t GF_ANY_DEVICE_ID = 0xFFFFFFFFu;

struct GfDriverClass
{
    GfClassDescriptor common;
    std::uint8_t byteOrderMismatch;   // non-zero: the device's byte order differs from the host's
    GfTransmitEntry transmit;         // optional: without it every mail is dropped
    void* reserved[2];                // nullptr
    const char* serialFilter;         // "" or nullptr: any device
    std::uint32_t deviceIdFilter;     // vendor id << 16 | product id, or GF_ANY_DEVICE_ID
    GfDevicePathEntry devicePath;     // optional
    GfDeviceListEntry deviceList;     // optional
};

// ---------------------------------------------------------------------------
// From the common part back to the kind's record. Only valid for a record of
// that kind (check baseName when in doubt).

inline GfComponentClass* GfAsComponent(GfClassDescriptor* d) { return reinterpret_cast<GfComponentClass*>(d); }
inline GfTraceClass* GfAsTrace(GfClassDescriptor* d) { return reinterpret_cast<GfTraceClass*>(d); }
inline GfDriverClass* GfAsDriver(GfClassDescriptor* d) { return reinterpret_cast<GfDriverClass*>(d); }

static_assert(offsetof(GfComponentClass, common) == 0, "the common part comes first");
static_assert(offsetof(GfTraceClass, common) == 0, "the common part comes first");
static_assert(offsetof(GfDriverClass, common) == 0, "the common part comes first");
