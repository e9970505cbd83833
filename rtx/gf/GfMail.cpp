/*
 * Moves mails between the components and the active driver in both directions. An outgoing mail
 * starts as a single heap block with its frame already filled in, is traced, turned to the
 * device's byte order where that differs, and ends up with the driver or is freed. An incoming
 * mail is turned to this program's order first, then traced and passed to the handlers found by
 * binary search in a sorted table. That table is built from the component list, so delivery
 * reaches no handler until it has been built.
 */
#include "rtx/gf/GfMail.h"

#include "rtx/gf/GfFramework.h"
#include "rtx/gf/GfLock.h"
#include "rtx/gf/GfPrivate.h"
#include "rtx/gf/GfTrace.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
// One sequence for every mail of the program; frames carry its low nibble.
std::atomic<std::uint8_t> mailSequence{0};

// While this is nullptr dispatchCount is 0, so the search in GfMailDeliver needs no null test.
GfDispatchEntry* dispatchTable = nullptr;
std::uint16_t dispatchCount = 0;

std::uint16_t primitiveOf(const std::uint8_t* mail)
{
    // Built from single bytes, so the host's own byte order plays no part: 0x34 0x12 gives 0x1234.
    return static_cast<std::uint16_t>(mail[0] | (mail[1] << 8));
}

void swapPrimitive(std::uint8_t* mail) { std::swap(mail[0], mail[1]); }

/** Lets the first trace component that converts this primitive turn the parameters around. */
void convertParameters(std::uint8_t* mail, std::uint16_t length, std::uint8_t direction)
{
    const std::uint16_t primitive = primitiveOf(mail);
    GfListLink* traces = GfTraceList();
    for (GfListLink* link = GfListFirst(traces); link != nullptr; link = GfListNext(traces, link))
    {
        GfTraceClass* trace = GfAsTrace(GfClassOfLink(link));
        if (trace->convert != nullptr && GfTraceClassCovers(trace, primitive))
        {
            // Stops at the first match, since a second covering class would convert the same
            // parameters again.
            trace->convert(&trace->common, mail, length, direction);
            return;
        }
    }
}

bool byteOrderDiffers(const GfDriverClass* driver) { return driver != nullptr && driver->byteOrderMismatch != 0; }
} // namespace

std::uint8_t* GfMailAlloc(std::uint8_t sourceTask, std::uint8_t destinationTask, std::uint16_t length)
{
    if (length > GF_MAIL_MAX_PAYLOAD)
        return nullptr;
    void* block = std::malloc(GF_MAIL_PAYLOAD_OFFSET + length);
    if (block == nullptr)
        return nullptr;
    auto* mail = static_cast<GfMailHeader*>(block);
    GfListInit(&mail->link);
    mail->sourceTask = sourceTask;
    mail->destinationTask = destinationTask;
    mail->length = length;
    // The length field also counts the three frame bytes after it: a 5-byte payload gives 8,
    // stored as 0x00 0x08.
    const unsigned frameLength = length + 3u;
    const std::uint8_t sequence = mailSequence.fetch_add(1, std::memory_order_relaxed);
    mail->frame[0] = GF_FRAME_START;
    mail->frame[1] = static_cast<std::uint8_t>(frameLength >> 8);
    mail->frame[2] = static_cast<std::uint8_t>(frameLength & 0xFF);
    // The cast keeps only the low nibble, moved up: sequence 0x1F becomes 0xF0. The value
    // therefore repeats every 16 mails.
    mail->frame[3] = static_cast<std::uint8_t>(sequence << 4);
    mail->frame[4] = 0x00;
    mail->frame[5] = destinationTask;
    std::uint8_t* payload = GfMailPayload(mail);
    std::memset(payload, 0, length);
    return payload;
}

void GfMailFreeBuffer(GfMailHeader* mail) { std::free(mail); }

void GfMailFree(std::uint8_t* payload)
{
    // Tested here because stepping back from nullptr to a header would give a non-null address
    // that free() must not receive.
    if (payload != nullptr)
        GfMailFreeBuffer(GfMailHeaderOf(payload));
}

void GfMailSend(std::uint8_t* payload)
{
    if (payload == nullptr)
        return;
    GfMailHeader* mail = GfMailHeaderOf(payload);
    GfLock();
    // Traced before the bytes are turned around, and before transmit, after which the buffer may
    // belong to the driver.
    GfTraceMail(mail->sourceTask, mail->destinationTask, payload, mail->length, GF_MAIL_SENT);
    GfDriverClass* driver = GfActiveDriver();
    if (byteOrderDiffers(driver) && mail->length >= 2)
    {
        // Parameters go first: the trace class is looked up by primitive, which would read wrongly
        // once swapped.
        convertParameters(payload, mail->length, GF_CONVERT_SENDING);
        swapPrimitive(payload);
    }
    // Only a result of 0 means the driver took the mail; any other result, or no driver, falls
    // through to the free below.
    if (driver != nullptr && driver->transmit != nullptr && driver->transmit(&driver->common, mail) == 0)
    {
        GfUnlock();
        return; // the driver keeps the buffer
    }
    GfUnlock();
    GfMailFreeBuffer(mail);
}

void GfMailDeliver(std::uint8_t taskId, std::uint8_t* mail, std::uint16_t length)
{
    // Device input: without a whole primitive there is nothing to dispatch.
    if (mail == nullptr || length < 2)
        return;
    GfLock();
    // Handlers must give the lock back as they found it; a driver that
    // delivers from inside a send holds it once more than usual.
    const std::uint8_t depth = GfLockDepth();
    if (byteOrderDiffers(GfActiveDriver()))
    {
        // The reverse of sending: the primitive must be readable before it can select the
        // converter.
        swapPrimitive(mail);
        convertParameters(mail, length, GF_CONVERT_RECEIVING);
    }
    GfTraceMail(taskId, GF_TASK_HOST, mail, length, GF_MAIL_RECEIVED);

    const std::uint16_t primitive = primitiveOf(mail);
    const GfDispatchEntry* table = dispatchTable;
    const std::uint16_t count = dispatchCount;
    // Binary search for the first entry of the primitive.
    std::uint16_t low = 0;
    std::uint16_t high = count;
    // Finds the lowest matching index, so no handler of the primitive is skipped. With primitives
    // 10, 20, 20, 30 and a search for 20, high drops to 2 and then 1, low rises to 1, and the loop
    // ends there. An absent primitive ends at the next larger entry or at count, and no handler
    // runs.
    while (low < high)
    {
        const std::uint16_t middle = static_cast<std::uint16_t>(low + (high - low) / 2);
        if (table[middle].primitive < primitive)
            low = static_cast<std::uint16_t>(middle + 1);
        else
            high = middle;
    }
    for (std::uint16_t i = low; i < count && table[i].primitive == primitive; ++i)
    {
        table[i].handler(table[i].component, mail, length);
        GfLockRestoreDepth(depth);
    }
    GfUnlock();
}

void GfDispatchBuild()
{
    // Freeing first means the early returns below leave an empty table instead of an old one.
    GfDispatchFree();
    GfListLink* components = GfComponentList();
    std::size_t total = 0;
    for (GfListLink* link = GfListFirst(components); link != nullptr; link = GfListNext(components, link))
    {
        const GfMailHandlerEntry* entry = GfAsComponent(GfClassOfLink(link))->mailTable;
        for (; entry != nullptr && entry->handler != nullptr; ++entry)
            ++total;
    }
    if (total == 0)
        return;
    // The count is 16 bits wide; a table beyond it would be a registry fault.
    total = std::min<std::size_t>(total, 0xFFFF);
    dispatchTable = static_cast<GfDispatchEntry*>(std::malloc(total * sizeof(GfDispatchEntry)));
    if (dispatchTable == nullptr)
        return;
    std::size_t filled = 0;
    for (GfListLink* link = GfListFirst(components); link != nullptr && filled < total;
         link = GfListNext(components, link))
    {
        GfClassDescriptor* component = GfClassOfLink(link);
        const GfMailHandlerEntry* entry = GfAsComponent(component)->mailTable;
        // The bound on filled keeps the copy inside the block when total was capped.
        for (; entry != nullptr && entry->handler != nullptr && filled < total; ++entry)
            dispatchTable[filled++] = { entry->primitive, entry->handler, component };
    }
    // Stable: handlers of one primitive keep component and table order.
    std::stable_sort(dispatchTable, dispatchTable + filled,
                     [](const GfDispatchEntry& a, const GfDispatchEntry& b) { return a.primitive < b.primitive; });
    dispatchCount = static_cast<std::uint16_t>(filled);
}

void GfDispatchFree()
{
    std::free(dispatchTable);
    dispatchTable = nullptr;
    dispatchCount = 0;
}

const GfDispatchEntry* GfDispatchTable() { return dispatchTable; }
std::uint16_t GfDispatchCount() { return dispatchCount; }
