/*
 * Plays the radio module's end of the EAI link over simulated HID reports. Mail to the host is
 * framed by frameFor, cut up by reportsFor and pushed as input reports. Reports from the host
 * gather in partial until onOutputReport has a whole frame, whose mail then goes to the handler.
 * Breaches of the framing are noted as problems without failing the write, so that they can be
 * read through errors afterwards. The lock guards the sequence, the partial frame and the logs.
 */
#include "sim/VirtualRadioHidInterface.h"

#include <algorithm>
#include <cstdio>

namespace sim
{
namespace
{
// The frame as the module's firmware knows it: start byte, big-endian count
// of the bytes after the count, sequence in the high nibble, a zero byte,
// the task id, the mail.
constexpr std::uint8_t frameStart = 0x10;
constexpr std::size_t headerBytes = 6;
// A whole frame is therefore count + 3 bytes: a mail of 2 bytes gives a count of 5 and a frame of
// 8, the same as headerBytes + 2.
constexpr std::size_t countedAfter = 3;  // the count does not include the start byte and itself
constexpr std::size_t shortestCount = 5; // a mail of a primitive alone
constexpr std::uint8_t padding = 0xEE;
constexpr std::uint8_t eaiStringIndex = 82;

std::string hexByte(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
    return text;
}
} // namespace

platform::VirtualHidDescription VirtualRadioHidInterface::describe(const Options& o)
{
    platform::VirtualHidDescription d;
    d.vendorId = o.vendorId;
    d.productId = o.productId;
    d.releaseNumber = o.releaseNumber;
    d.usagePage = o.usagePage;
    d.usage = 0x0001;
    d.inputReportLength = o.reportLength;
    d.outputReportLength = o.reportLength;
    d.inputReportId = o.inputReportId;
    d.outputReportId = o.outputReportId;
    d.manufacturer = o.manufacturer;
    d.product = o.product;
    d.serialNumber = o.serialNumber;
    if (!o.eaiName.empty())
        d.indexedStrings[eaiStringIndex] = o.eaiName;
    return d;
}

VirtualRadioHidInterface::VirtualRadioHidInterface(const Options& o) : VirtualHidDevice(describe(o)), options(o) {}

// The handler is stored and later called without the lock, so set it before reports can come in.
void VirtualRadioHidInterface::setMailHandler(MailHandler h) { handler = std::move(h); }

void VirtualRadioHidInterface::failWrites(bool fail)
{
    std::lock_guard<std::mutex> guard(lock);
    writesFail = fail;
}

// Call this with the lock held, since errors copies the same list under it.
void VirtualRadioHidInterface::problem(const std::string& what) { problems.push_back(what); }

std::vector<std::uint8_t> VirtualRadioHidInterface::frameFor(std::uint8_t taskId, const std::uint8_t* mail,
                                                             std::size_t length)
{
    const std::size_t count = length + countedAfter;
    std::vector<std::uint8_t> frame;
    frame.reserve(headerBytes + length);
    frame.push_back(frameStart);
    frame.push_back(static_cast<std::uint8_t>(count >> 8));
    frame.push_back(static_cast<std::uint8_t>(count));
    {
        // Only the low four bits count, so the byte runs 0x00, 0x10 up to 0xF0 and starts again
        // after 16 frames. The lock keeps two senders from taking the same number.
        std::lock_guard<std::mutex> guard(lock);
        frame.push_back(static_cast<std::uint8_t>((sequence++ & 0x0F) << 4));
    }
    frame.push_back(0x00);
    frame.push_back(taskId);
    frame.insert(frame.end(), mail, mail + length);
    return frame;
}

std::vector<std::vector<std::uint8_t>> VirtualRadioHidInterface::reportsFor(const std::vector<std::uint8_t>& frame) const
{
    std::vector<std::vector<std::uint8_t>> reports;
    // One byte of each report is its id. With 64-byte reports 63 are carried, so a frame of 100
    // bytes becomes two reports with 63 and 37 frame bytes, the second filled up with 26 padding
    // bytes. The report length must be at least 2, or the loop would not advance.
    const std::size_t carried = options.reportLength - 1u;
    for (std::size_t at = 0; at < frame.size(); at += carried)
    {
        std::vector<std::uint8_t> report(options.reportLength, padding);
        report[0] = options.inputReportId;
        const std::size_t n = std::min(carried, frame.size() - at);
        std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(at), n, report.begin() + 1);
        reports.push_back(std::move(report));
    }
    return reports;
}

void VirtualRadioHidInterface::sendMail(std::uint8_t taskId, const std::uint8_t* mail, std::size_t length)
{
    for (const auto& report : reportsFor(frameFor(taskId, mail, length)))
        pushInputReport(report);
}

platform::VirtualHidDevice::WriteOutcome VirtualRadioHidInterface::onOutputReport(const std::uint8_t* report, std::size_t length)
{
    std::vector<std::uint8_t> mail;
    std::uint8_t taskId = 0;
    bool complete = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Logged before the failure check, so writes that are made to fail appear in outputReports
        // too.
        written.emplace_back(report, report + length);
        if (writesFail)
            return WriteOutcome::fail;
        if (length != options.reportLength)
            problem("output report of " + std::to_string(length) + " bytes");
        if (length == 0)
            return WriteOutcome::accept;
        if (report[0] != options.outputReportId)
            problem("output report id " + hexByte(report[0]));

        std::size_t at = 1;
        // Only a report that begins a frame needs the start byte; while partial holds bytes, the
        // report continues a frame and may begin with any value.
        if (partial.empty() && (length < 2 || report[1] != frameStart))
        {
            problem("report without a frame start: " + hexByte(length > 1 ? report[1] : 0));
            return WriteOutcome::accept;
        }
        while (at < length && !complete)
        {
            if (expected == 0)
            {
                // The count may come in over more than one short report.
                partial.push_back(report[at++]);
                if (partial.size() < countedAfter)
                    continue;
                const std::size_t count = static_cast<std::size_t>(partial[1]) << 8 | partial[2];
                if (count < shortestCount)
                {
                    problem("frame count " + std::to_string(count) + " too small");
                    // expected is still 0 here, so clearing partial is enough to make the next
                    // report begin a new frame.
                    partial.clear();
                    return WriteOutcome::accept;
                }
                // A count of 5 makes this 8. If the frame began in this 64-byte report, at is now
                // 4: five more bytes are taken, at moves to 9, and the 55 bytes left must be
                // padding.
                expected = count + countedAfter;
                continue;
            }
            const std::size_t take = std::min(length - at, expected - partial.size());
            partial.insert(partial.end(), report + at, report + at + take);
            at += take;
            if (partial.size() < expected)
                continue;
            // The host fills the rest of a frame's last report with padding.
            for (; at < length; ++at)
                if (report[at] != padding)
                {
                    problem("padding byte " + hexByte(report[at]) + " at " + std::to_string(at));
                    break;
                }
            frames.push_back(partial);
            taskId = partial[5];
            mail.assign(partial.begin() + headerBytes, partial.end());
            partial.clear();
            expected = 0;
            complete = true;
        }
    }
    // The module answers on this thread and may send at once: no lock held.
    if (complete && handler)
        handler(taskId, mail.data(), mail.size());
    return WriteOutcome::accept;
}

std::vector<std::vector<std::uint8_t>> VirtualRadioHidInterface::outputReports() const
{
    std::lock_guard<std::mutex> guard(lock);
    return written;
}

std::vector<std::vector<std::uint8_t>> VirtualRadioHidInterface::framesReceived() const
{
    std::lock_guard<std::mutex> guard(lock);
    return frames;
}

std::vector<std::string> VirtualRadioHidInterface::errors() const
{
    std::lock_guard<std::mutex> guard(lock);
    return problems;
}

// Takes only the description from the radio module: the result is an EchoHidDevice, so the framing
// above does not apply to it. An empty string82 leaves string index 82 unset.
std::shared_ptr<platform::EchoHidDevice> makeServiceInterface(std::u16string string82)
{
    VirtualRadioHidInterface::Options o;
    o.productId = 0x0A02;
    o.product = u"Skylet Service";
    o.eaiName = std::move(string82);
    return std::make_shared<platform::EchoHidDevice>(VirtualRadioHidInterface::describe(o));
}
} // namespace sim
