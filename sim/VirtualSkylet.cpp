/*
 * Turns one bank image of an update container into a simulated radio module, and answers the
 * host's version query in front of it. At construction the container is parsed into ranges, which
 * become the image that one or more identical units expect. A host mail is then either answered
 * here directly or passed to the module, whose outbox is drained before the call returns. One
 * recursive lock covers all of this, and it stays held while the sender runs. The functions at the
 * end join this object to a HID interface and can slow its answers.
 */
#include "sim/VirtualSkylet.h"

#include "resources/FwuImages.h"

#include <cstdio>

namespace sim
{
namespace
{
constexpr std::uint16_t hwTestReq = 0xF066, hwTestCfm = 0xF067;
constexpr std::uint8_t skyletEapTask = 0;
constexpr std::size_t headerSize = 64;
// Two descriptors start at byte 4, so they end at 4 + 2 * 28 = 60, where the header's own checksum
// stands.
constexpr std::size_t descriptorSize = 28;

// Assembled byte by byte, so p needs no alignment and the machine's byte order does not matter:
// 0x15, 0x01 gives 0x115.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) { return static_cast<std::uint32_t>(le16(p) | le16(p + 2) << 16); }

/** Walks count range records from offset; false when one does not fit or fails its checksum. */
bool readRanges(const std::uint8_t* data, std::size_t size, std::size_t& offset, std::uint32_t count,
                std::vector<VirtualRadioModule::ImageRange>* into)
{
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // Relies on offset never exceeding size, or the unsigned difference would wrap. The
        // callers' 64-byte minimum and the size test below keep that true.
        if (size - offset < 8)
            return false;
        const std::uint32_t address = le32(data + offset);
        // Held in 64 bits so that a length near 2^32 cannot wrap the record size and slip past the
        // bounds test. A length of 6 gives 12 + 6 + 2 = 20 bytes, with the checksum 16 bytes into
        // the record.
        const std::uint64_t length = le32(data + offset + 4);
        // Head, data, a filler of (length mod 4) bytes, the checksum and two spare bytes.
        const std::uint64_t recordSize = 12 + length + length % 4;
        if (recordSize > size - offset)
            return false;
        const std::size_t checksumAt = offset + 8 + static_cast<std::size_t>(length + length % 4);
        // The checksum covers the 8-byte head and the data, but not the filler.
        if (VirtualRadioModule::checksum(data + offset, static_cast<std::size_t>(8 + length)) != le16(data + checksumAt))
            return false;
        if (into != nullptr)
            into->push_back({ address, std::vector<std::uint8_t>(data + offset + 8, data + offset + 8 + length) });
        // The caller's offset moves on too, so after a full walk it stands at the first byte
        // behind the last record.
        offset += static_cast<std::size_t>(recordSize);
    }
    return true;
}
} // namespace

FwuBankImage readFwuBank(const std::uint8_t* data, std::size_t size, bool hi)
{
    FwuBankImage image;
    // The size test comes first, because the tests after it read up to byte 61. On failure the
    // image goes back with valid still false.
    if (data == nullptr || size < headerSize || data[0] != 'F' || data[1] != 'W' || data[2] != 'U'
        || VirtualRadioModule::checksum(data, 60) != le16(data + 60))
        return image;
    const std::uint8_t* lo = data + 4;
    const std::uint8_t* wanted = hi ? data + 4 + descriptorSize : lo;
    image.start = le32(wanted + 4);
    image.size = le32(wanted + 8);
    image.deviceId = le32(wanted + 12);
    std::copy(wanted + 16, wanted + 21, image.linkDate.begin());

    // The hi records follow the lo records: walk those first.
    std::size_t offset = headerSize;
    // Passing no vector checks the lo records without keeping them and leaves offset at the first
    // hi record. A damaged lo record therefore makes the hi image invalid as well.
    if (hi && !readRanges(data, size, offset, le32(lo + 24), nullptr))
        return image;
    // Ranges read before a bad record are already in the vector, so they are cleared below. The
    // descriptor fields stay filled in, which makes valid the only sign of a usable image.
    image.valid = readRanges(data, size, offset, le32(wanted + 24), &image.ranges);
    if (!image.valid)
        image.ranges.clear();
    return image;
}

namespace
{
VirtualRadioModule::Unit makeUnit(const FwuBankImage& image, const VirtualSkylet::Options& options)
{
    VirtualRadioModule::Unit unit;
    // Only the device id differs for a foreign unit; its bank, build and expected image stay those
    // of the container.
    unit.deviceNr = options.deviceNr;
    // Another module type: its bank matches no image of the carried containers.
    unit.deviceId = options.foreignUnits ? image.deviceId ^ 0x00FF0000u : image.deviceId;
    unit.fwuMode = 0x01;
    unit.linkDate = options.runningBuild;
    unit.rangeStart = image.start;
    unit.rangeSize = image.size;
    unit.expectedLinkDate = image.linkDate;
    unit.expectedImage = image.ranges;
    return unit;
}

std::vector<VirtualRadioModule::Unit> makeUnits(const FwuBankImage& image, const VirtualSkylet::Options& options)
{
    std::vector<VirtualRadioModule::Unit> units{ makeUnit(image, options) };
    // With deviceNr 0 and furtherUnits 2 the units are numbered 0, 1 and 2.
    for (std::uint16_t i = 1; i <= options.furtherUnits; ++i)
    {
        units.push_back(units.front());
        units.back().deviceNr = static_cast<std::uint16_t>(options.deviceNr + i);
    }
    return units;
}
} // namespace

// The module is built from the image, so the image member must stay declared before it: members
// are initialised in declaration order. The ranges are copies, so the container may be released
// afterwards.
VirtualSkylet::VirtualSkylet(const std::uint8_t* container, std::size_t size, const Options& o)
    : options(o),
      image(readFwuBank(container, size, o.acceptsHiBank)),
      module(makeUnits(image, o), o.faults)
{
    module.holdAfterEachUpdate(o.holdAfterEachUpdate);
}

void VirtualSkylet::setSender(Sender sender)
{
    const std::lock_guard<std::recursive_mutex> hold(lock);
    // A copy is kept here because version answers go straight to the sender and bypass the
    // module's outbox.
    send = std::move(sender);
    module.setSender(send);
}

// Called with the lock held. The sender may lead back into receiveFromHost() on the same thread,
// which the recursive lock permits.
void VirtualSkylet::sendPending()
{
    module.run();
}

void VirtualSkylet::receiveFromHost(std::uint8_t taskId, const std::uint8_t* mail, std::size_t length)
{
    const std::lock_guard<std::recursive_mutex> hold(lock);
    // The length is tested before the primitive is read; a shorter mail goes on to the module.
    if (length >= 2 && le16(mail) == hwTestReq)
    {
        // The hardware test request: primitive, a spare word, the test code, a spare word.
        if (length != 8 || taskId != skyletEapTask)
        {
            // A malformed query is recorded and gets no answer, and it does not count as a version
            // query.
            problems.push_back("hardware test request of " + std::to_string(length) + " bytes to task "
                               + std::to_string(taskId));
            return;
        }
        const std::uint16_t code = le16(mail + 4);
        if (code != versionTestCode)
        {
            problems.push_back("hardware test code " + std::to_string(code));
            return;
        }
        ++queries;
        const std::uint16_t version = firmwareVersion();
        // The code sits at byte 2 here, but at byte 4 in the request. Version 0x115 goes out as 67
        // F0 16 00 00 00 15 01.
        const std::uint8_t answer[8] = { static_cast<std::uint8_t>(hwTestCfm), static_cast<std::uint8_t>(hwTestCfm >> 8),
                                         static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8),
                                         0, 0,
                                         static_cast<std::uint8_t>(version), static_cast<std::uint8_t>(version >> 8) };
        if (send)
            send(skyletEapTask, answer, sizeof answer);
        return;
    }
    module.receiveFromHost(mail, length);
    sendPending();
}

void VirtualSkylet::setUnitPresent(bool present)
{
    const std::lock_guard<std::recursive_mutex> hold(lock);
    // Concerns the first unit only; further units stay as they are.
    module.setUnitPresent(options.deviceNr, present);
    sendPending();
}

void VirtualSkylet::releaseNextUpdate()
{
    const std::lock_guard<std::recursive_mutex> hold(lock);
    module.releaseNextUpdate();
    sendPending();
}

void VirtualSkylet::setFaults(const VirtualRadioModule::Faults& faults)
{
    const std::lock_guard<std::recursive_mutex> hold(lock);
    module.setFaults(faults);
}

void VirtualSkylet::powerOff()
{
    const std::lock_guard<std::recursive_mutex> hold(lock);
    module.powerOff();
}

std::uint16_t VirtualSkylet::firmwareVersion() const
{
    const std::lock_guard<std::recursive_mutex> hold(lock);
    // Holding the image is not running it: a unit that fell back to its old
    // build still answers with its old version.
    const bool runsIt = module.completedUpdates() > 0 && module.holdsExpectedImage(options.deviceNr)
                        && module.runningLinkDate(options.deviceNr) == image.linkDate;
    return runsIt ? options.updatedVersion : options.runningVersion;
}

int VirtualSkylet::completedUpdates() const
{
    const std::lock_guard<std::recursive_mutex> hold(lock);
    return module.completedUpdates();
}

std::size_t VirtualSkylet::blocksServed() const
{
    const std::lock_guard<std::recursive_mutex> hold(lock);
    return module.blocksServed();
}

std::size_t VirtualSkylet::checksumsChecked() const
{
    const std::lock_guard<std::recursive_mutex> hold(lock);
    return module.checksumsChecked();
}

bool VirtualSkylet::holdsExpectedImage() const
{
    const std::lock_guard<std::recursive_mutex> hold(lock);
    return module.holdsExpectedImage(options.deviceNr);
}

int VirtualSkylet::transfersBegun(std::uint16_t deviceNr) const
{
    const std::lock_guard<std::recursive_mutex> hold(lock);
    return module.transfersBegun(deviceNr);
}

int VirtualSkylet::versionQueries() const
{
    const std::lock_guard<std::recursive_mutex> hold(lock);
    return queries;
}

std::vector<std::string> VirtualSkylet::errors() const
{
    const std::lock_guard<std::recursive_mutex> hold(lock);
    // Returned as a copy, so the caller can read it without the lock. Problems found here come
    // before the module's, whatever order they happened in.
    std::vector<std::string> all = problems;
    all.insert(all.end(), module.errors().begin(), module.errors().end());
    return all;
}
VirtualSkyletOnHid makeVirtualSkyletOnHid(const std::uint8_t* container, std::size_t size,
                                          const VirtualSkylet::Options& options,
                                          const VirtualRadioHidInterface::Options& hidOptions)
{
    VirtualSkyletOnHid device;
    device.skylet = std::make_shared<VirtualSkylet>(container, size, options);
    device.hid = std::make_shared<VirtualRadioHidInterface>(hidOptions);
    // The interface owns the Skylet through its handler; the Skylet only
    // looks the interface up, so that neither keeps the other alive for ever.
    std::weak_ptr<VirtualRadioHidInterface> hid = device.hid;
    device.skylet->setSender([hid](std::uint8_t taskId, const std::uint8_t* mail, std::size_t length) {
        // Locking keeps the interface alive during the call; once it is gone, the mail is dropped.
        if (auto interface = hid.lock())
            interface->sendMail(taskId, mail, length);
    });
    device.hid->setMailHandler([skylet = device.skylet](std::uint8_t taskId, const std::uint8_t* mail,
                                                        std::size_t length) {
        skylet->receiveFromHost(taskId, mail, length);
    });
    return device;
}

void paceAnswers(VirtualSkyletOnHid& device, int delayMs)
{
    std::weak_ptr<VirtualRadioHidInterface> hid = device.hid;
    // Replaces the sender set when the pair was joined, so the weak lookup is repeated here.
    // Version answers are delayed too.
    device.skylet->setSender([hid, delayMs](std::uint8_t taskId, const std::uint8_t* mail, std::size_t length) {
        // The wait is per mail and happens under the Skylet's lock: ten mails at 80 ms block other
        // callers for about 800 ms.
        juce::Thread::sleep(delayMs);
        if (auto interface = hid.lock())
            interface->sendMail(taskId, mail, length);
    });
}

VirtualSkyletOnHid makeDemoSkylet()
{
    // The other options keep their defaults: a single unit that accepts the hi image and answers
    // 0x116 once updated.
    VirtualSkylet::Options options;
    options.runningVersion = kDemoSkyletVersion;
    const auto image = varnok::resources::fwuImageA();
    auto skylet = makeVirtualSkyletOnHid(image.data, image.size, options);
    paceAnswers(skylet, kDemoAnswerDelayMs);
    return skylet;
}
} // namespace sim
