/*
 * Walks a HID report descriptor item by item and reduces it to report lengths, first control ids
 * and the usage of the first top-level collection. Global items change a running state that push
 * and pop save and restore; each input, output or feature item adds that state's size times count
 * to the total of its direction and report id. Local items last until the next main item. The
 * lengths and ids are worked out after the walk, from whatever was read, even when the descriptor
 * breaks off early.
 */
#include "platform/HidReportDescriptor.h"

#include <array>

namespace platform
{
namespace
{
enum ItemType : std::uint8_t
{
    mainItem = 0,
    globalItem = 1,
    localItem = 2
};

enum MainTag : std::uint8_t
{
    inputTag = 0x8,
    outputTag = 0x9,
    collectionTag = 0xA,
    featureTag = 0xB,
    endCollectionTag = 0xC
};

enum GlobalTag : std::uint8_t
{
    usagePageTag = 0x0,
    reportSizeTag = 0x7,
    reportIdTag = 0x8,
    reportCountTag = 0x9,
    pushTag = 0xA,
    popTag = 0xB
};

enum LocalTag : std::uint8_t
{
    usageTag = 0x0
};

// Real descriptors nest a few levels; these bounds only stop hostile input.
constexpr std::size_t kMaxGlobalStack = 32;

struct GlobalState
{
    std::uint32_t usagePage = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

/** Bits per report id of one direction, and the ids of its first controls. */
struct Direction
{
    // Indexed by report id; 256 places cover each value of the 8-bit id, so no range check is
    // needed.
    std::array<std::uint64_t, 256> bits{};
    bool any = false;
    bool haveValueId = false;
    bool haveButtonId = false;
    std::uint8_t valueId = 0;
    std::uint8_t buttonId = 0;

    void add(const GlobalState& g, std::uint32_t flags)
    {
        any = true;
        // Two 32-bit factors cannot overflow 64 bits, but the running total could, so the sum
        // below stops at UINT64_MAX instead of wrapping to a small length.
        const std::uint64_t itemBits = static_cast<std::uint64_t>(g.reportSize) * g.reportCount;
        auto& total = bits[g.reportId];
        total = itemBits > UINT64_MAX - total ? UINT64_MAX : total + itemBits;

        const bool constant = (flags & 0x01) != 0;
        if (constant || itemBits == 0)
            return;  // padding is no control
        const bool variable = (flags & 0x02) != 0;
        // Array items and one-bit variables count as buttons; a variable of another size is a
        // value control.
        const bool button = !variable || g.reportSize == 1;
        if (button && !haveButtonId)
        {
            haveButtonId = true;
            buttonId = g.reportId;
        }
        if (!button && !haveValueId)
        {
            haveValueId = true;
            valueId = g.reportId;
        }
    }

    std::uint16_t byteLength() const
    {
        if (!any)
            return 0;
        std::uint64_t longest = 0;
        for (const auto b : bits)
            if (b > longest)
                longest = b;
        // Reports of different ids are sent separately, so the longest one counts, not their sum.
        // Bits round up to whole bytes: 504 bits give 63 + 1 = 64, and 12 bits give 2 + 1 = 3.
        const std::uint64_t bytes = longest / 8 + (longest % 8 != 0 ? 1 : 0) + 1;  // + report id byte
        return bytes > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(bytes);
    }

    std::uint8_t firstControlId() const
    {
        // A value control wins even when a button came earlier in the descriptor.
        return haveValueId ? valueId : (haveButtonId ? buttonId : 0);
    }
};
} // namespace

// Returns false only when an item runs past the end of the data; the outputs are filled in either
// way. Null data counts as an empty descriptor, which gives zeros and true.
bool parseHidReportDescriptor(const std::uint8_t* data, std::size_t length, HidCapabilities& out,
                              bool* numberedReports)
{
    out = HidCapabilities{};
    if (data == nullptr)
        length = 0;

    Direction input, output, feature;
    GlobalState global;
    std::array<GlobalState, kMaxGlobalStack> stack;
    std::size_t stackDepth = 0;
    std::uint32_t depth = 0;
    bool haveTopLevel = false;
    bool haveUsage = false;
    std::uint32_t usage = 0;
    bool usageExtended = false;
    bool complete = true;
    bool anyReportId = false;

    std::size_t at = 0;
    while (at < length)
    {
        const std::uint8_t prefix = data[at];
        // Must be tested before the prefix is split into fields, since its low bits would
        // otherwise read as a two-byte short item.
        if (prefix == 0xFE)
        {
            // Long item: size byte, tag byte, data. Nothing of ours is in one.
            if (length - at < 3 || length - at - 3 < data[at + 1])
            {
                complete = false;
                break;
            }
            at += 3 + static_cast<std::size_t>(data[at + 1]);
            continue;
        }
        // The size code 3 stands for four bytes; 0, 1 and 2 mean themselves.
        const std::size_t size = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        if (length - at - 1 < size)
        {
            complete = false;
            break;
        }
        std::uint32_t value = 0;
        // Data is little-endian: bytes 0x34 0x12 give 0x1234. An item without data keeps the value
        // 0.
        for (std::size_t i = 0; i < size; ++i)
            value |= static_cast<std::uint32_t>(data[at + 1 + i]) << (8 * i);
        // Prefix 0x75, for example, splits into size 1, type 1 (global) and tag 7 (report size).
        const std::uint8_t type = (prefix >> 2) & 0x03;
        const std::uint8_t tag = prefix >> 4;
        at += 1 + size;

        if (type == globalItem)
        {
            switch (tag)
            {
                case usagePageTag: global.usagePage = value; break;
                case reportSizeTag: global.reportSize = value; break;
                case reportIdTag:
                    global.reportId = static_cast<std::uint8_t>(value);
                    anyReportId = true;
                    break;
                case reportCountTag: global.reportCount = value; break;
                case pushTag:
                    // A push on a full stack and a pop from an empty one are ignored, so the index
                    // stays within the array.
                    if (stackDepth < stack.size())
                        stack[stackDepth++] = global;
                    break;
                case popTag:
                    if (stackDepth > 0)
                        global = stack[--stackDepth];
                    break;
                default: break;
            }
        }
        else if (type == localItem)
        {
            // Only the first usage before a main item is kept; later ones in the same run are
            // skipped.
            if (tag == usageTag && !haveUsage)
            {
                haveUsage = true;
                usage = value;
                usageExtended = size == 4;
            }
        }
        else if (type == mainItem)
        {
            switch (tag)
            {
                case inputTag: input.add(global, value); break;
                case outputTag: output.add(global, value); break;
                case featureTag: feature.add(global, value); break;
                case collectionTag:
                    // Later top-level collections do not change the reported usage, though their
                    // reports still count toward the lengths.
                    if (depth == 0 && !haveTopLevel)
                    {
                        haveTopLevel = true;
                        // A four-byte usage carries its own page in the high half.
                        out.usagePage = static_cast<std::uint16_t>(
                            haveUsage && usageExtended ? usage >> 16 : global.usagePage);
                        // The cast keeps the low half: a four-byte usage 0xFF000001 gives page
                        // 0xFF00 and usage 1.
                        out.usage = static_cast<std::uint16_t>(haveUsage ? usage : 0);
                    }
                    if (depth < UINT32_MAX)
                        ++depth;
                    break;
                case endCollectionTag:
                    // A surplus end is ignored, as the unsigned depth would wrap below zero.
                    if (depth > 0)
                        --depth;
                    break;
                default: break;
            }
            // Local items apply to the next main item only.
            haveUsage = false;
            usage = 0;
            usageExtended = false;
        }
    }

    out.inputReportLength = input.byteLength();
    out.outputReportLength = output.byteLength();
    out.featureReportLength = feature.byteLength();
    out.inputReportId = input.firstControlId();
    out.outputReportId = output.firstControlId();
    if (numberedReports != nullptr)
        *numberedReports = anyReportId;
    return complete;
}
} // namespace platform
