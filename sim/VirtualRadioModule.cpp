/*
 * Plays the module's side of a firmware update against a host: mails from the host come in through
 * receiveFromHost(), and the module's answers and requests gather in an outbox that sendNext() and
 * run() empty. A requested update becomes a Transfer in a queue whose front is the one being
 * served. It moves through a checking, a writing and a verifying pass, and the host's answer to
 * one request leads to the next. The request that awaits an answer is kept in outstanding, and
 * answers are matched against it. Units hold a simulated flash bank that is compared with the
 * image the test expects, disagreements are collected as problems, and Faults bends chosen steps
 * to imitate a misbehaving module or unit.
 */
#include "sim/VirtualRadioModule.h"

#include <algorithm>
#include <cstdio>

namespace sim
{
namespace
{
// Mail primitives of the firmware-update interface, as the module knows them.
constexpr std::uint16_t enableReq = 0x4F00, enableCfm = 0x4F01, deviceNotifyInd = 0x4F02, updateReq = 0x4F03,
                        updateCfm = 0x4F04, updateInd = 0x4F05, updateRes = 0x4F06, getBlockInd = 0x4F07,
                        getBlockRes = 0x4F08, getCrcInd = 0x4F09, getCrcRes = 0x4F0A, completeInd = 0x4F0B,
                        statusInd = 0x4F0C, multiCrcInd = 0x4F0D, multiCrcRes = 0x4F0E, setFeaturesReq = 0x4F10,
                        setFeaturesCfm = 0x4F11, getFeaturesReq = 0x4F12, getFeaturesCfm = 0x4F13,
                        targetResetInd = 0xF0F4;
// The reset indication goes out under eapTask; the firmware-update mails in this code go out under
// apiTask.
constexpr std::uint8_t apiTask = 1, eapTask = 0;
// Confirmations and the status list share these codes. The four from statusNoDevice to
// statusUnknown, without statusBusy, reach the host only through the statusOnUpdateRequest fault.
constexpr std::uint8_t statusOk = 0x00, statusNotSupported = 0x01, statusNoDevice = 0x09, statusNotReady = 0x0C,
                       statusBusy = 0x12, statusNoCapability = 0x1E, statusUnknown = 0x24;
constexpr std::uint32_t blockSize = 4096;          // largest block the host serves
constexpr std::uint32_t singleChecksumSpan = 16384; // largest single checksum span
// Span sizes travel as 16-bit values in the multi-checksum mail and in Outgoing::sizes, so the
// span and block sizes here have to stay below 65536.
constexpr std::uint32_t multiChecksumSpan = 4096;
// Eight spans of 4096 bytes let one request cover up to 32768 bytes, twice what a single checksum
// request covers.
constexpr std::size_t multiChecksumCount = 8;

// Little-endian mail writing and reading, byte by byte.
struct MailWriter
{
    std::vector<std::uint8_t> bytes;
    // Keeps only the low byte of v, which is what lets u16() and u32() pass shifted values without
    // masking them. Returning the writer allows a mail to be built as one chained expression.
    MailWriter& u8(std::uint32_t v)
    {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    // The low byte goes first: 0x4F05 becomes 05 4F.
    MailWriter& u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    MailWriter& u32(std::uint32_t v) { return u16(v).u16(v >> 16); }
    MailWriter& date(const VirtualRadioModule::LinkDate& d)
    {
        bytes.insert(bytes.end(), d.begin(), d.end());
        return *this;
    }
};

// Reads two bytes without a length check, so callers test the mail's length first. The bytes 05 4F
// give 0x4F05.
std::uint16_t rd16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t rd32(const std::uint8_t* p) { return static_cast<std::uint32_t>(rd16(p) | rd16(p + 2) << 16); }

std::string hex(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", v);
    return text;
}
} // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<VirtualRadioModule::MisbehaviourFacts>& VirtualRadioModule::misbehaviours()
{
    static const std::vector<MisbehaviourFacts> table = {
        { Misbehaviour::refuseTerminalIdFeature, "refuse-terminal-id-feature", true },
        { Misbehaviour::unconfirmedEnableRequests, "unconfirmed-enable-requests", false },
        { Misbehaviour::singleChecksums, "single-checksums", false },
        { Misbehaviour::unknownTransferRequests, "unknown-transfer-requests", false },
        { Misbehaviour::oversizeRequests, "oversize-requests", false },
        { Misbehaviour::pastImageRequest, "past-image-request", false },
        { Misbehaviour::multiChecksumAcrossGaps, "multi-checksum-across-gaps", false },
        { Misbehaviour::unitLeavesMidUpdate, "unit-leaves-mid-update", true },
        { Misbehaviour::moduleResetsMidUpdate, "module-resets-mid-update", false },
        { Misbehaviour::unitGoesSilentAfterTheFirstBlock, "unit-goes-silent", true },
        { Misbehaviour::unitReportsNoDevice, "unit-reports-no-device", true },
        { Misbehaviour::unitReportsNoResponse, "unit-reports-no-response", true },
        { Misbehaviour::unitReportsNoCapability, "unit-reports-no-capability", true },
        { Misbehaviour::unitReportsUnknown, "unit-reports-unknown", true },
        { Misbehaviour::unitCompletesWithoutVerifying, "unit-completes-without-verifying", true },
        { Misbehaviour::unitFallsBackToItsOldBuild, "unit-falls-back", true },
        { Misbehaviour::unitNotNotifiedAfterItsUpdate, "unit-not-notified-after-update", false },
    };
    return table;
}

// Starts from default Faults and changes one field, so a test sees one misbehaviour at a time.
// Combinations have to be set up in Faults directly.
VirtualRadioModule::Faults VirtualRadioModule::faultsFor(Misbehaviour misbehaviour)
{
    Faults f;
    switch (misbehaviour)
    {
        case Misbehaviour::refuseTerminalIdFeature: f.refuseTerminalIdFeature = true; break;
        // The first two enable requests are swallowed and the third is confirmed.
        case Misbehaviour::unconfirmedEnableRequests: f.unconfirmedEnableRequests = 2; break;
        case Misbehaviour::singleChecksums: f.singleChecksums = true; break;
        case Misbehaviour::unknownTransferRequests: f.unknownTransferRequests = true; break;
        case Misbehaviour::oversizeRequests: f.oversizeRequests = true; break;
        case Misbehaviour::pastImageRequest: f.pastImageRequest = true; break;
        case Misbehaviour::multiChecksumAcrossGaps: f.multiChecksumAcrossGaps = true; break;
        // The block counts are compared after the block has been stored, so here the unit leaves
        // with ten blocks already in its bank.
        case Misbehaviour::unitLeavesMidUpdate: f.vanishAfterBlocks = 10; break;
        case Misbehaviour::moduleResetsMidUpdate: f.resetAfterBlocks = 10; break;
        case Misbehaviour::unitGoesSilentAfterTheFirstBlock: f.silentAfterBlocks = 1; break;
        // This case and the next three share one field: the update request is confirmed, then
        // answered with this status instead of a transfer.
        case Misbehaviour::unitReportsNoDevice: f.statusOnUpdateRequest = statusNoDevice; break;
        case Misbehaviour::unitReportsNoResponse: f.statusOnUpdateRequest = statusNotReady; break;
        case Misbehaviour::unitReportsNoCapability: f.statusOnUpdateRequest = statusNoCapability; break;
        case Misbehaviour::unitReportsUnknown: f.statusOnUpdateRequest = statusUnknown; break;
        case Misbehaviour::unitCompletesWithoutVerifying: f.completeWithoutVerifying = true; break;
        case Misbehaviour::unitFallsBackToItsOldBuild: f.keepOldBuildAfterUpdate = true; break;
        case Misbehaviour::unitNotNotifiedAfterItsUpdate: f.quietAfterUpdate = true; break;
    }
    return f;
}

// Bitwise CRC-16 with polynomial 0x1021, start value 0xFFFF, highest bit first and no final
// inversion. The ASCII text "123456789" gives 0x29B1, and an empty span gives 0xFFFF. Host and
// module must agree on these parameters, or spans that are equal would look different.
std::uint16_t VirtualRadioModule::checksum(const std::uint8_t* data, std::size_t count)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i)
    {
        // The byte enters at the top of the register because bits are shifted out at the left.
        crc ^= static_cast<std::uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

VirtualRadioModule::VirtualRadioModule(std::vector<Unit> unitList, Faults f) : faults(f)
{
    for (auto& u : unitList)
    {
        UnitState state;
        // The bank has to be filled before u is moved into the state on the next line. It covers
        // the whole range, so offset 0 of the bank is the address rangeStart.
        state.bank.assign(u.rangeSize, u.initialFlash);
        state.unit = std::move(u);
        units.push_back(std::move(state));
    }
}

// ---------------------------------------------------------------------------
// Outbox

void VirtualRadioModule::queue(std::uint8_t taskId, std::vector<std::uint8_t> mail, Ask asks, std::uint32_t address,
                               std::vector<std::uint16_t> sizes)
{
    // Only stores the mail; sendNext() hands it over later. For a mail that expects an answer,
    // asks, address and sizes record what that answer has to match.
    outbox.push_back({ taskId, std::move(mail), asks, address, std::move(sizes) });
}

// Sends the oldest mail and returns whether there was one. Without a send function the mail still
// counts as sent and still becomes the outstanding request.
bool VirtualRadioModule::sendNext()
{
    if (outbox.empty())
        return false;
    // The mail leaves the outbox before it is sent, so an answer that arrives during send() can
    // queue further mails without disturbing this one.
    Outgoing mail = std::move(outbox.front());
    outbox.pop_front();
    // Recorded before send() because the host may answer from within that call, and the answer is
    // checked against outstanding. Mails that ask nothing leave an earlier request in place.
    if (mail.asks != Ask::none)
        outstanding = mail;
    if (send)
        send(mail.taskId, mail.mail.data(), mail.mail.size());
    return true;
}

// Mails queued by the host's answers while the loop runs are sent by the same loop, so a whole
// transfer can pass in one call. The limit ends an exchange that would otherwise go on; the return
// value tells how many mails went out.
std::size_t VirtualRadioModule::run(std::size_t limit)
{
    std::size_t sent = 0;
    while (sent < limit && sendNext())
        ++sent;
    return sent;
}

// Only records the text. Whether the handler stops, goes on or gives up the transfer is decided
// where it is called.
void VirtualRadioModule::fail(const std::string& what) { problems.push_back(what); }

bool VirtualRadioModule::faultConcerns(std::uint16_t deviceNr) const
{
    // A negative faultyDeviceNr makes the fault apply to whichever unit is asked about.
    return faults.faultyDeviceNr < 0 || faults.faultyDeviceNr == deviceNr;
}

// The pointer leads into units, and onUpdateRequest() and setUnitPresent() subtract units.data()
// from it to get the unit's index.
VirtualRadioModule::UnitState* VirtualRadioModule::findUnit(std::uint16_t deviceNr)
{
    for (auto& u : units)
        if (u.unit.deviceNr == deviceNr)
            return &u;
    return nullptr;
}

const VirtualRadioModule::UnitState* VirtualRadioModule::findUnit(std::uint16_t deviceNr) const
{
    for (auto& u : units)
        if (u.unit.deviceNr == deviceNr)
            return &u;
    return nullptr;
}

const std::vector<std::uint8_t>& VirtualRadioModule::flash(std::uint16_t deviceNr) const
{
    // An unknown unit yields this shared empty vector, so the function can return a reference in
    // both cases.
    static const std::vector<std::uint8_t> none;
    const UnitState* u = findUnit(deviceNr);
    return u != nullptr ? u->bank : none;
}

VirtualRadioModule::LinkDate VirtualRadioModule::runningLinkDate(std::uint16_t deviceNr) const
{
    const UnitState* u = findUnit(deviceNr);
    return u != nullptr ? u->unit.linkDate : LinkDate{};
}

bool VirtualRadioModule::holdsExpectedImage(std::uint16_t deviceNr) const
{
    const UnitState* u = findUnit(deviceNr);
    // A unit without an expected image counts as not holding it; otherwise the loop below would
    // have nothing to compare and report success.
    if (u == nullptr || u->unit.expectedImage.empty())
        return false;
    std::vector<std::uint8_t> bytes;
    for (const auto& r : u->unit.expectedImage)
        if (!bankBytes(*u, r.address, static_cast<std::uint32_t>(r.bytes.size()), bytes) || bytes != r.bytes)
            return false;
    return true;
}

// Finds the expected content of a span, which must lie wholly inside one range: a span that
// crosses from one range into the next fails even if the two touch. On failure out keeps its old
// content.
bool VirtualRadioModule::expectedBytes(const UnitState& state, std::uint32_t address, std::uint32_t length,
                                       std::vector<std::uint8_t>& out) const
{
    for (const auto& r : state.unit.expectedImage)
    {
        // Computed in 64 bits so that a range or span near the top of the address space does not
        // wrap to a small end address.
        const std::uint64_t end = static_cast<std::uint64_t>(r.address) + r.bytes.size();
        if (address >= r.address && static_cast<std::uint64_t>(address) + length <= end)
        {
            const auto first = r.bytes.begin() + static_cast<std::ptrdiff_t>(address - r.address);
            out.assign(first, first + static_cast<std::ptrdiff_t>(length));
            return true;
        }
    }
    return false;
}

// Copies a span of the simulated flash, or returns false and leaves out alone if part of it lies
// outside the bank. With rangeStart 0x10000, address 0x10200 is offset 0x200.
bool VirtualRadioModule::bankBytes(const UnitState& state, std::uint32_t address, std::uint32_t length,
                                   std::vector<std::uint8_t>& out) const
{
    if (address < state.unit.rangeStart
        || static_cast<std::uint64_t>(address) + length
               > static_cast<std::uint64_t>(state.unit.rangeStart) + state.unit.rangeSize)
        return false;
    const auto first = state.bank.begin() + static_cast<std::ptrdiff_t>(address - state.unit.rangeStart);
    out.assign(first, first + static_cast<std::ptrdiff_t>(length));
    return true;
}

// ---------------------------------------------------------------------------
// Mails from the host

void VirtualRadioModule::receiveFromHost(const std::uint8_t* mail, std::size_t length)
{
    if (mail == nullptr || length < 2)
    {
        fail("mail shorter than its primitive");
        return;
    }
    const std::uint16_t primitive = rd16(mail);
    // Noted before the handler runs, so primitives that are unknown or turn out malformed are
    // listed too.
    received.push_back(primitive);
    switch (primitive)
    {
        case setFeaturesReq: onSetFeatures(mail, length); break;
        case getFeaturesReq: onGetFeatures(); break;
        case enableReq: onEnable(mail, length); break;
        case updateReq: onUpdateRequest(mail, length); break;
        case updateRes: onUpdateResponse(mail, length); break;
        case getBlockRes: onBlock(mail, length); break;
        case getCrcRes: onChecksum(mail, length); break;
        case multiCrcRes: onMultiChecksum(mail, length); break;
        default: fail("unexpected primitive " + hex(primitive)); break;
    }
}

void VirtualRadioModule::onSetFeatures(const std::uint8_t* m, std::size_t n)
{
    if (n != 3)
        return fail("set-features request of " + std::to_string(n) + " bytes");
    const std::uint8_t feature = m[2];
    const bool accept = !faults.refuseTerminalIdFeature;
    // A refused request also clears a feature that was set before. The confirmation repeats the
    // requested feature byte either way; only the status tells the two apart.
    featureSet = accept && (feature & 0x01) != 0;
    queue(apiTask, MailWriter().u16(setFeaturesCfm).u8(accept ? statusOk : statusNotSupported).u8(feature).bytes);
}

void VirtualRadioModule::onGetFeatures()
{
    // The first byte says whether the feature is on, the second whether the module offers it.
    queue(apiTask, MailWriter().u16(getFeaturesCfm).u8(featureSet ? 1 : 0).u8(faults.refuseTerminalIdFeature ? 0 : 1).bytes);
}

void VirtualRadioModule::onEnable(const std::uint8_t* m, std::size_t n)
{
    if (n != 4)
        return fail("enable request of " + std::to_string(n) + " bytes");
    // The count runs over the module's whole life and is not restarted by powerOff(), so the
    // swallowed requests are not repeated after a reset. A swallowed request changes nothing else.
    if (++enableRequests <= faults.unconfirmedEnableRequests)
        return;  // lost on the way: the host has to ask again
    const bool enable = m[2] != 0;
    const std::uint8_t features = m[3];
    if (enable && (features & 0x01) == 0)
        fail("enabled without the standard feature");
    queue(apiTask, MailWriter().u16(enableCfm).u8(statusOk).bytes);

    // Any enable request ends what the module was doing.
    transfers.clear();
    // With the request forgotten, a late answer to it is reported as unasked instead of being
    // applied to a transfer that no longer exists.
    outstanding = Outgoing{ 0, {}, Ask::none, 0, {} };
    for (auto& u : units)
        u.updateWanted = false;
    enabled = enable;
    // Features 0x03 select multi-checksum requests and 0x01 single ones, unless the
    // singleChecksums fault forces the latter.
    multiChecksums = enable && (features & 0x02) != 0 && !faults.singleChecksums;
    // Queued after the confirmation, so the host learns that the update is enabled before it hears
    // of the units.
    if (enabled)
        for (const auto& u : units)
            if (u.unit.present)
                notifyUnit(u, true);
}

void VirtualRadioModule::notifyUnit(const UnitState& state, bool present)
{
    // Set by the quietAfterUpdate fault; from then on neither the unit's arrival nor its departure
    // is told.
    if (state.quiet)
        return;
    const Unit& u = state.unit;
    queue(apiTask, MailWriter()
                       .u16(deviceNotifyInd)
                       .u8(present ? 1 : 0)
                       .u16(u.deviceNr)
                       .u32(u.deviceId)
                       .u32(u.targetData)
                       .u8(u.fwuMode)
                       .date(u.linkDate)
                       .u32(u.rangeStart)
                       .u32(u.rangeSize)
                       .bytes);
}

void VirtualRadioModule::onUpdateRequest(const std::uint8_t* m, std::size_t n)
{
    if (n != 5)
        return fail("update request of " + std::to_string(n) + " bytes");
    const std::uint16_t deviceNr = rd16(m + 2);
    const std::uint8_t mode = m[4];
    if (!enabled)
        return fail("update request while the update is disabled");
    UnitState* state = findUnit(deviceNr);
    if (state == nullptr || !state->unit.present)
        return fail("update request for unknown unit " + hex(deviceNr));
    // The confirmation is queued before the mode is looked at, so a request with mode 0xFF ends
    // here with nothing but its confirmation.
    queue(apiTask, MailWriter().u16(updateCfm).u16(deviceNr).u8(statusOk).bytes);
    if (mode == 0xFF)
        return;
    if (mode != 0x01)
        return fail("update request with mode " + hex(mode));
    if (faults.statusOnUpdateRequest >= 0 && faultConcerns(deviceNr))
        return sendStatus(deviceNr, static_cast<std::uint8_t>(faults.statusOnUpdateRequest));
    // A repeated request is confirmed but must not enter the queue twice, or the unit would be
    // updated a second time.
    if (state->updateWanted)
        return;
    state->updateWanted = true;
    Transfer t;
    // An index instead of a pointer: the transfer names its unit by its place in units.
    t.unitIndex = static_cast<std::size_t>(state - units.data());
    transfers.push_back(t);
    // Only a transfer that is alone in the queue starts at once. Later ones wait behind the front
    // and are started when it completes, is refused, is abandoned or its unit leaves.
    if (transfers.size() == 1 && !nextUpdateHeld)
        startNextUpdate();
}

// Sends one status byte per terminal number from 0 to the highest known. With units 1 and 3 and
// unit 3 busy, the count is 4 and the bytes are 00 00 00 12. Callers pass 0xFF as the busy number
// to say that no unit is busy: it matches no entry, since the highest number is below 0xFF here.
void VirtualRadioModule::sendStatus(std::uint16_t busyDeviceNr, std::uint8_t status)
{
    std::uint16_t highest = 0;
    for (const auto& u : units)
        highest = std::max(highest, u.unit.deviceNr);
    if (highest >= 0xFF)
        return;  // the status list is indexed by terminal number and holds at most 255
    MailWriter w;
    w.u16(statusInd).u16(busyDeviceNr).u8(highest + 1u);
    for (std::uint16_t i = 0; i <= highest; ++i)
        w.u8(i == busyDeviceNr ? status : statusOk);
    queue(apiTask, w.bytes);
}

// The transfer stays at the front of the queue while it is served and is removed only when it
// ends. The host is asked for its image here; onUpdateResponse() takes the answer.
void VirtualRadioModule::startNextUpdate()
{
    if (transfers.empty())
        return;
    const Unit& u = units[transfers.front().unitIndex].unit;
    sendStatus(u.deviceNr, statusBusy);
    queue(apiTask,
          MailWriter()
              .u16(updateInd)
              .u16(u.deviceNr)
              .u32(u.deviceId)
              .u32(u.targetData)
              .u8(u.fwuMode)
              .date(u.linkDate)
              .u32(u.rangeStart)
              .u32(u.rangeSize)
              .bytes,
          Ask::update);
}

// ---------------------------------------------------------------------------
// The transfer, driven by the host's answers

VirtualRadioModule::Transfer* VirtualRadioModule::current()
{
    // The pointer is good only until transfers changes. After finishTransfer(), abandonTransfer()
    // or setUnitPresent() has removed the front, references taken from it must not be used, which
    // is why handlers return right after those calls.
    return transfers.empty() ? nullptr : &transfers.front();
}

// Accepts an answer only if a request of the same kind is outstanding and a transfer is being
// served. A stray answer is reported but leaves outstanding as it is, so the right answer can
// still follow.
bool VirtualRadioModule::answerExpected(Ask kind, const char* what)
{
    if (outstanding.asks != kind || current() == nullptr)
    {
        fail(std::string("unasked ") + what);
        return false;
    }
    return true;
}

void VirtualRadioModule::onUpdateResponse(const std::uint8_t* m, std::size_t n)
{
    if (n < 17)
        return fail("update response of " + std::to_string(n) + " bytes");
    if (!answerExpected(Ask::update, "update response"))
        return;
    // Cleared as soon as the answer is accepted, so a second copy of it is reported as unasked.
    outstanding.asks = Ask::none;
    Transfer& t = *current();
    UnitState& state = units[t.unitIndex];
    const std::uint16_t deviceNr = rd16(m + 2);
    LinkDate offered;
    std::copy(m + 4, m + 9, offered.begin());
    const std::uint32_t context = rd32(m + 9);
    const std::uint32_t count = rd32(m + 13);
    if (deviceNr != state.unit.deviceNr)
        fail("update response for unit " + hex(deviceNr) + " instead of " + hex(state.unit.deviceNr));
    // The fixed part takes 17 bytes and a range 8, so two ranges make 33. Dividing first bounds
    // the count before it is multiplied, so a huge count from the mail cannot overflow the product
    // and pass for a small one.
    if (count > (n - 17) / 8 || n != 17 + 8 * static_cast<std::size_t>(count))
        return fail("update response of " + std::to_string(n) + " bytes for " + std::to_string(count) + " ranges");

    if (context == 0 || count == 0)
    {
        // Refused: the host names the unit's own build and no transfer.
        ++refusals;
        if (context != 0 || count != 0)
            fail("refusal with a transfer number or ranges");
        if (offered != state.unit.linkDate)
            fail("refusal without the unit's own link date");
        state.updateWanted = false;
        transfers.erase(transfers.begin());
        sendStatus(0xFF, statusOk);
        startNextUpdate();
        return;
    }

    // The host chooses this number, and the later requests of the transfer carry it. Zero cannot
    // occur here because it marks a refusal.
    t.context = context;
    t.ranges.clear();
    for (std::uint32_t i = 0; i < count; ++i)
        t.ranges.push_back({ rd32(m + 17 + 8 * i), rd32(m + 21 + 8 * i) });
    // Compares the date and the layout, with ranges in the same order. The content is compared
    // later, as checksums and blocks arrive.
    bool agrees = offered == state.unit.expectedLinkDate && t.ranges.size() == state.unit.expectedImage.size();
    for (std::size_t i = 0; agrees && i < t.ranges.size(); ++i)
        agrees = t.ranges[i].address == state.unit.expectedImage[i].address
                 && t.ranges[i].length == state.unit.expectedImage[i].bytes.size();
    if (!agrees)
    {
        fail("offered image differs from the expected one");
        return abandonTransfer();
    }
    for (const Span& r : t.ranges)
        if (r.address < state.unit.rangeStart
            || static_cast<std::uint64_t>(r.address) + r.length
                   > static_cast<std::uint64_t>(state.unit.rangeStart) + state.unit.rangeSize)
        {
            fail("offered range " + hex(r.address) + " lies outside the unit's bank");
            return abandonTransfer();
        }
    t.toWrite.clear();
    t.writeIndex = 0;
    ++state.transfersBegun;
    // Copied before the first block can change the bank; finishTransfer() restores it when the
    // unit falls back.
    if (faults.keepOldBuildAfterUpdate && faultConcerns(state.unit.deviceNr))
        t.bankBefore = state.bank;
    beginPass(Pass::checking);
}

// Drops the front transfer without a completion and goes on with the next unit. Clearing
// updateWanted lets the host ask for this unit again. What was written so far stays in the bank.
void VirtualRadioModule::abandonTransfer()
{
    if (transfers.empty())
        return;
    units[transfers.front().unitIndex].updateWanted = false;
    transfers.erase(transfers.begin());
    outstanding.asks = Ask::none;
    startNextUpdate();
}

// Walks the ranges from the start again. The list toWrite is left alone because the checking pass
// fills it and the writing pass consumes it.
void VirtualRadioModule::beginPass(Pass pass)
{
    Transfer& t = *current();
    t.pass = pass;
    t.rangeIndex = 0;
    t.cursor = t.ranges.empty() ? 0 : t.ranges[0].address;
    t.writeIndex = 0;
    continueTransfer();
}

void VirtualRadioModule::continueTransfer()
{
    Transfer* t = current();
    if (t == nullptr)
        return;
    if (t->pass == Pass::writing)
        requestBlock();
    else
        requestChecksums();
}

// Queues requests the host should not serve, ahead of the regular ones. The unknown and oversize
// probes are queued without an Ask, so the module does not wait for an answer to them.
void VirtualRadioModule::sendProbes(bool blocks)
{
    Transfer& t = *current();
    const std::uint16_t deviceNr = units[t.unitIndex].unit.deviceNr;
    const std::uint32_t address = t.ranges.empty() ? 0 : t.ranges.front().address;
    auto probe = [&](std::uint16_t primitive, std::uint32_t context, std::uint32_t size) {
        queue(apiTask, MailWriter().u16(primitive).u16(deviceNr).u32(context).u32(address).u32(size).bytes);
        ++probesSent;
    };
    if (faults.unknownTransferRequests)
        probe(blocks ? getBlockInd : getCrcInd, t.context + 0x100, 16);
    if (faults.oversizeRequests)
        probe(blocks ? getBlockInd : getCrcInd, t.context, blocks ? blockSize + 1 : singleChecksumSpan + 1);
    if (blocks && faults.pastImageRequest && !t.ranges.empty())
    {
        const Span& last = t.ranges.back();
        // With a last range at 0x8000 of 0x1000 bytes, this is 0x9010. This request does expect an
        // answer, and its size is noted as 0 so that onBlock() can recognise it.
        const std::uint32_t past = last.address + last.length + 0x10;
        queue(apiTask, MailWriter().u16(getBlockInd).u16(deviceNr).u32(t.context).u32(past).u32(blockSize).bytes,
              Ask::block, past, { 0 });
    }
}

// Asks for the next span at the cursor, or ends the pass once the ranges are used up. After
// checking, the writing pass follows only if something differed; after verifying, the transfer is
// finished.
void VirtualRadioModule::requestChecksums()
{
    Transfer& t = *current();
    if (t.rangeIndex >= t.ranges.size())
    {
        if (t.pass == Pass::checking)
        {
            if (t.toWrite.empty())
                return finishTransfer(true);  // the bank already holds this build
            return beginPass(Pass::writing);
        }
        // Here true only says that the pass has ended: finishTransfer() still looks at
        // verifyFailed.
        return finishTransfer(true);
    }
    if (!t.checksumsProbed && t.pass == Pass::checking)
    {
        t.checksumsProbed = true;
        sendProbes(false);
    }
    const Span& range = t.ranges[t.rangeIndex];
    // advanceCursor() keeps the cursor inside the current range, so this difference does not go
    // below zero.
    const std::uint32_t rangeLeft = range.address + range.length - t.cursor;
    const std::uint16_t deviceNr = units[t.unitIndex].unit.deviceNr;
    if (!multiChecksums)
    {
        // With 0x5000 bytes left, this asks for 0x4000 now and 0x1000 next time.
        const std::uint32_t size = std::min(rangeLeft, singleChecksumSpan);
        queue(apiTask, MailWriter().u16(getCrcInd).u16(deviceNr).u32(t.context).u32(t.cursor).u32(size).bytes,
              Ask::checksum, t.cursor, { static_cast<std::uint16_t>(size) });
        return;
    }
    std::vector<std::uint16_t> sizes;
    std::uint32_t left = rangeLeft;
    while (sizes.size() < multiChecksumCount && (left > 0 || faults.multiChecksumAcrossGaps))
    {
        // With 0x2800 bytes left, the sizes are 0x1000, 0x1000 and 0x800. The
        // multiChecksumAcrossGaps fault asks for eight full spans regardless of where the range
        // ends.
        const std::uint32_t s = faults.multiChecksumAcrossGaps ? multiChecksumSpan : std::min(left, multiChecksumSpan);
        sizes.push_back(static_cast<std::uint16_t>(s));
        left -= std::min(left, s);
    }
    MailWriter w;
    w.u16(multiCrcInd).u16(deviceNr).u32(t.context).u32(t.cursor).u8(static_cast<std::uint32_t>(sizes.size()));
    for (std::uint16_t s : sizes)
        w.u16(s);
    queue(apiTask, w.bytes, Ask::multiChecksum, t.cursor, sizes);
}

// Judges the host alone, by the image the test expects; the bank plays no part. A mismatch is
// recorded as a problem and the transfer goes on.
bool VirtualRadioModule::checkServedChecksum(std::uint32_t address, std::uint32_t length, std::uint16_t crc)
{
    std::vector<std::uint8_t> expected;
    if (!expectedBytes(units[current()->unitIndex], address, length, expected))
    {
        fail("checksum over " + hex(address) + ":" + hex(length) + " outside the image");
        return false;
    }
    if (checksum(expected.data(), expected.size()) != crc)
    {
        // The reported checksum is the one the host sent, followed by the span it was meant for.
        fail("wrong checksum " + hex(crc) + " for " + hex(address) + ":" + hex(length));
        return false;
    }
    return true;
}

// Compares the host's checksum with the unit's own flash. While checking, a difference marks the
// span for writing; while verifying, it marks the transfer as failed. The comparison uses the
// checksum the host sent, even if checkServedChecksum() has just reported it as wrong.
void VirtualRadioModule::takeChecksum(std::uint32_t address, std::uint32_t length, std::uint16_t crc)
{
    Transfer& t = *current();
    ++checksumAnswers;
    checkServedChecksum(address, length, crc);
    std::vector<std::uint8_t> mine;
    if (!bankBytes(units[t.unitIndex], address, length, mine))
        return fail("checksum span " + hex(address) + " outside the unit's bank");
    const bool same = checksum(mine.data(), mine.size()) == crc;
    if (t.pass == Pass::checking && !same)
    {
        // Whatever differs is written again, block by block.
        for (std::uint32_t done = 0; done < length; done += blockSize)
            t.toWrite.push_back({ address + done, std::min(blockSize, length - done) });
    }
    else if (t.pass == Pass::verifying && !same)
    {
        t.verifyFailed = true;
        fail("verification failed at " + hex(address));
    }
}

// Moves past the ranges that end at or before the cursor. With ranges at 0x1000 (0x800 bytes) and
// 0x4000, moving to 0x1800 selects the second range and jumps to 0x4000. A rangeIndex equal to the
// number of ranges means the pass is over.
void VirtualRadioModule::advanceCursor(std::uint32_t to)
{
    Transfer& t = *current();
    t.cursor = to;
    while (t.rangeIndex < t.ranges.size()
           && static_cast<std::uint64_t>(t.cursor)
                  >= static_cast<std::uint64_t>(t.ranges[t.rangeIndex].address) + t.ranges[t.rangeIndex].length)
    {
        ++t.rangeIndex;
        // The larger value skips a gap, yet does not step back if a multi-checksum answer already
        // reached into this range.
        if (t.rangeIndex < t.ranges.size())
            t.cursor = std::max(t.cursor, t.ranges[t.rangeIndex].address);
    }
}

void VirtualRadioModule::onChecksum(const std::uint8_t* m, std::size_t n)
{
    if (n != 18)
        return fail("checksum response of " + std::to_string(n) + " bytes");
    if (!answerExpected(Ask::checksum, "checksum response"))
        return;
    // A copy, because the fields of the request are still needed after outstanding is cleared and
    // may be replaced.
    const Outgoing asked = outstanding;
    outstanding.asks = Ask::none;
    Transfer& t = *current();
    const std::uint32_t address = rd32(m + 8), size = rd32(m + 12);
    // An answer to another question leaves the module unsure what the host is serving, so the
    // transfer is given up instead of asked again.
    if (rd16(m + 2) != units[t.unitIndex].unit.deviceNr || rd32(m + 4) != t.context || address != asked.address
        || size != asked.sizes[0])
    {
        fail("checksum response for " + hex(address) + ":" + hex(size) + " does not answer " + hex(asked.address)
             + ":" + hex(asked.sizes[0]));
        return abandonTransfer();
    }
    takeChecksum(address, size, rd16(m + 16));
    advanceCursor(address + size);
    continueTransfer();
}

// The mail has 13 fixed bytes and 4 per entry, a length and a checksum. The host may send fewer
// entries than were asked for, but not more and not none.
void VirtualRadioModule::onMultiChecksum(const std::uint8_t* m, std::size_t n)
{
    if (n < 13 || n != 13 + 4 * static_cast<std::size_t>(m[12]))
        return fail("multi-checksum response of " + std::to_string(n) + " bytes");
    if (!answerExpected(Ask::multiChecksum, "multi-checksum response"))
        return;
    const Outgoing asked = outstanding;
    outstanding.asks = Ask::none;
    Transfer& t = *current();
    const std::uint32_t address = rd32(m + 8);
    const std::size_t count = m[12];
    if (rd16(m + 2) != units[t.unitIndex].unit.deviceNr || rd32(m + 4) != t.context || address != asked.address
        || count > asked.sizes.size() || count == 0)
    {
        fail("multi-checksum response at " + hex(address) + " with " + std::to_string(count)
             + " entries does not answer " + hex(asked.address));
        return abandonTransfer();
    }
    auto rangeHolding = [&](std::uint32_t a) -> const Span* {
        for (const Span& r : t.ranges)
            if (a >= r.address && static_cast<std::uint64_t>(a) < static_cast<std::uint64_t>(r.address) + r.length)
                return &r;
        return nullptr;
    };
    std::uint32_t at = address;
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint16_t length = rd16(m + 13 + 4 * i);
        const std::uint16_t crc = rd16(m + 15 + 4 * i);
        const Span* r = rangeHolding(at);
        if (r == nullptr)
        {
            fail("multi-checksum entry " + std::to_string(i) + " at " + hex(at) + " lies in no range");
            return abandonTransfer();
        }
        // An entry must stop at the end of its range: if 0x1000 was asked and 0x800 is left, the
        // entry has to cover 0x800.
        const std::uint32_t expected = std::min<std::uint32_t>(asked.sizes[i], r->address + r->length - at);
        if (length != expected)
        {
            fail("multi-checksum entry " + std::to_string(i) + " covers " + hex(length) + " instead of "
                 + hex(expected));
            return abandonTransfer();
        }
        takeChecksum(at, length, crc);
        at += length;
    }
    // A shorter answer is fine where the image has a gap or ends. Stopping while the next address
    // still belongs to a range is reported, but the cursor continues from there, so nothing is
    // skipped.
    if (count < asked.sizes.size() && rangeHolding(at) != nullptr)
        fail("multi-checksum answer cut inside a range at " + hex(at));
    advanceCursor(at);
    continueTransfer();
}

void VirtualRadioModule::requestBlock()
{
    Transfer& t = *current();
    if (!t.blocksProbed)
    {
        // Set before probing because the answer to the request past the image leads back into this
        // function, which would otherwise probe again without end.
        t.blocksProbed = true;
        sendProbes(true);
        if (!outbox.empty() && outbox.back().asks == Ask::block)
            return;  // the request past the image goes first; its answer brings us back
    }
    // The blocks are written, so the ranges are checksummed once more, this time against the new
    // content of the bank. The completeWithoutVerifying fault leaves that pass out.
    if (t.writeIndex >= t.toWrite.size())
    {
        if (faults.completeWithoutVerifying && faultConcerns(units[t.unitIndex].unit.deviceNr))
            return finishTransfer(true);
        return beginPass(Pass::verifying);
    }
    const Span& span = t.toWrite[t.writeIndex];
    queue(apiTask,
          MailWriter()
              .u16(getBlockInd)
              .u16(units[t.unitIndex].unit.deviceNr)
              .u32(t.context)
              .u32(span.address)
              .u32(span.length)
              .bytes,
          Ask::block, span.address, { static_cast<std::uint16_t>(span.length) });
}

void VirtualRadioModule::onBlock(const std::uint8_t* m, std::size_t n)
{
    // Sixteen fixed bytes, then as many data bytes as the length field says. A mail that fails
    // this test is reported and the request stays outstanding.
    if (n < 16 || n != 16 + static_cast<std::size_t>(rd32(m + 12)))
        return fail("block response of " + std::to_string(n) + " bytes");
    if (!answerExpected(Ask::block, "block response"))
        return;
    const Outgoing asked = outstanding;
    outstanding.asks = Ask::none;
    Transfer& t = *current();
    UnitState& state = units[t.unitIndex];
    const std::uint32_t address = rd32(m + 8), length = rd32(m + 12);
    if (rd16(m + 2) != state.unit.deviceNr || rd32(m + 4) != t.context)
    {
        fail("block response for another transfer");
        return abandonTransfer();
    }
    // Size 0 is the mark left by sendProbes(); regular block requests carry the span's length.
    if (asked.sizes[0] == 0)
    {
        // The request past the image: nothing may come back.
        if (address != 0 || length != 0)
            fail("a request past the image was served " + hex(address) + ":" + hex(length));
        return continueTransfer();
    }
    if (address != asked.address || length != asked.sizes[0])
    {
        fail("block " + hex(address) + ":" + hex(length) + " does not answer " + hex(asked.address) + ":"
             + hex(asked.sizes[0]));
        return abandonTransfer();
    }
    std::vector<std::uint8_t> expected;
    if (!expectedBytes(state, address, length, expected))
        fail("block " + hex(address) + " outside the image");
    else if (!std::equal(expected.begin(), expected.end(), m + 16))
        fail("block " + hex(address) + " holds wrong bytes");
    // The call serves only as a bounds check for the copy below. Bytes that were reported as wrong
    // are stored all the same, so the bank shows what the unit was really sent.
    std::vector<std::uint8_t> ignored;
    if (bankBytes(state, address, length, ignored))
        std::copy(m + 16, m + 16 + length,
                  state.bank.begin() + static_cast<std::ptrdiff_t>(address - state.unit.rangeStart));
    ++blockAnswers;
    ++t.writeIndex;
    ++t.blocks;

    const bool concerned = faultConcerns(state.unit.deviceNr);
    // The count belongs to the transfer, and the test is for equality, so the fault strikes at
    // exactly that block. The transfer is gone after this call, hence the immediate return.
    if (concerned && t.blocks == faults.vanishAfterBlocks)
        return setUnitPresent(state.unit.deviceNr, false);
    if (concerned && t.blocks == faults.silentAfterBlocks)
        return;  // the transfer stays open, and nothing more is asked
    if (concerned && t.blocks == faults.resetAfterBlocks)
    {
        // Without this, a new transfer after the reset would be cut off at the same block again
        // and no update could finish.
        faults.resetAfterBlocks = -1;  // once
        return reset();
    }
    continueTransfer();
}

// Ends the front transfer: a failed one is abandoned without a completion, a good one is completed
// and the unit announced again with the build it now runs.
void VirtualRadioModule::finishTransfer(bool verified)
{
    Transfer& t = *current();
    UnitState& state = units[t.unitIndex];
    if (!verified || t.verifyFailed)
        return abandonTransfer();
    // The number and the saved bank are taken out first because erasing the transfer destroys
    // them.
    const std::uint32_t context = t.context;
    const std::vector<std::uint8_t> bankBefore = std::move(t.bankBefore);
    transfers.erase(transfers.begin());
    state.updateWanted = false;
    const bool concerned = faultConcerns(state.unit.deviceNr);
    // A unit that skipped its check, or whose new build does not start,
    // restarts with the one it ran before.
    if (!(concerned && (faults.keepOldBuildAfterUpdate || faults.completeWithoutVerifying)))
        state.unit.linkDate = state.unit.expectedLinkDate;
    // Fallen back, it runs from the flash it had, and a later update has
    // the whole image to write again.
    if (concerned && faults.keepOldBuildAfterUpdate && bankBefore.size() == state.bank.size())
        state.bank = bankBefore;
    // Set before notifyUnit() is called below, so that the announcement after this very update is
    // already suppressed.
    state.quiet = state.quiet || (concerned && faults.quietAfterUpdate);
    ++completions;
    queue(apiTask, MailWriter().u16(completeInd).u32(context).bytes);
    sendStatus(0xFF, statusOk);
    // The unit restarts with its new build and is known to the module again.
    if (enabled && state.unit.present)
        notifyUnit(state, true);
    // The update of the next unit waits until releaseNextUpdate() is called. A release given in
    // advance is used up instead: two of them let two completions pass, and the third one holds.
    if (holdingAfterUpdates && releasesAhead == 0)
    {
        nextUpdateHeld = true;
        return;
    }
    if (holdingAfterUpdates)
        --releasesAhead;
    startNextUpdate();
}

// Counts offers that were accepted and led to a checking pass, so refused updates are not
// included. An unknown unit gives 0.
int VirtualRadioModule::transfersBegun(std::uint16_t deviceNr) const
{
    const UnitState* state = findUnit(deviceNr);
    return state != nullptr ? state->transfersBegun : 0;
}

// May be called before or after the completion it belongs to. An early call is saved in
// releasesAhead, so the test does not depend on which comes first.
void VirtualRadioModule::releaseNextUpdate()
{
    if (!nextUpdateHeld)
    {
        ++releasesAhead;
        return;
    }
    nextUpdateHeld = false;
    startNextUpdate();
}

// ---------------------------------------------------------------------------
// Spontaneous events

void VirtualRadioModule::reset()
{
    // Must come before the mail is queued, since it empties the outbox and would drop the reset
    // indication.
    powerOff();
    queue(eapTask, MailWriter().u16(targetResetInd).bytes);
}

// Forgets the session but not the units: banks, link dates and presence stay. After a reset in
// mid-update, the blocks already written are still there, so the next checking pass finds them in
// place and asks only for spans that differ.
void VirtualRadioModule::powerOff()
{
    transfers.clear();
    nextUpdateHeld = false;
    releasesAhead = 0;
    outbox.clear();
    outstanding = Outgoing{ 0, {}, Ask::none, 0, {} };
    enabled = false;
    featureSet = false;
    multiChecksums = false;
    for (auto& u : units)
        u.updateWanted = false;
}

void VirtualRadioModule::setUnitPresent(std::uint16_t deviceNr, bool present)
{
    UnitState* state = findUnit(deviceNr);
    if (state == nullptr)
        return;
    // Stored before the notices and the next start, and kept even while the update is disabled, so
    // that a later enable request announces only units that are there.
    state->unit.present = present;
    if (!present)
    {
        const std::size_t index = static_cast<std::size_t>(state - units.data());
        // Has to be determined before the transfers are removed, because afterwards the front is
        // another unit's transfer or none.
        const bool wasServed = !transfers.empty() && transfers.front().unitIndex == index;
        transfers.erase(std::remove_if(transfers.begin(), transfers.end(),
                                       [&](const Transfer& t) { return t.unitIndex == index; }),
                        transfers.end());
        state->updateWanted = false;
        // The departed unit's request must not be matched with the next transfer; an answer that
        // still arrives for it is reported as unasked.
        if (wasServed)
            outstanding.asks = Ask::none;
        if (enabled)
            notifyUnit(*state, false);
        if (wasServed)
            startNextUpdate();
        return;
    }
    // A returning unit is only announced. Its old transfer is not resumed, so the host has to
    // request the update again.
    if (enabled)
        notifyUnit(*state, true);
}
} // namespace sim
