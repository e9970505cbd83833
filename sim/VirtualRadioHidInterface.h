#pragma once
// The radio module's HID interface on the simulated bus: a vendor-defined
// interface (usage page 0xFF58, 64-byte reports with report ids, indexed
// string 82 "RTX ...") that carries EAI frames, one mail each.
//
// The framing here is written from the frame's description, from the
// device's side, and shares no code with the host's transport: a mistake in
// one shows up as a disagreement with the other. What the interface notices
// about the host's reports (padding that is not 0xEE, a frame that does not
// start with 0x10, a length too small for a primitive) is collected as
// errors. The module takes frames of any 16-bit length: the host's block
// answers are longer than the frames it accepts itself.
//
// Mails that arrive are handed to a mail handler (the module behind the
// interface); mails go out through sendMail(), from any thread.
#include "platform/simulated/SimulatedHid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim
{
class VirtualRadioHidInterface final : public platform::VirtualHidDevice
{
public:
    struct Options
    {
        std::uint16_t vendorId = 0x2A3C;
        std::uint16_t productId = 0x0A01;
        std::uint16_t releaseNumber = 0x0116;
        std::uint16_t usagePage = 0xFF58;
        std::uint16_t reportLength = 64;  // both directions, report id included
        std::uint8_t inputReportId = 1;
        std::uint8_t outputReportId = 2;
        std::u16string manufacturer = u"Varnok";
        std::u16string product = u"Skylet Radio";
        std::u16string serialNumber = u"SKY0001";
        std::u16string eaiName = u"RTX EAI";  // indexed string 82; empty: the device has none
    };

    /** Receives every whole frame the host sent: its task id and its mail. */
    using MailHandler = std::function<void(std::uint8_t taskId, const std::uint8_t* mail, std::size_t length)>;

    explicit VirtualRadioHidInterface(const Options& options);
    VirtualRadioHidInterface() : VirtualRadioHidInterface(Options{}) {}

    static platform::VirtualHidDescription describe(const Options& options);

    /** Set before plugging; called on the host's writing thread. */
    void setMailHandler(MailHandler handler);

    /** Frames a mail for the host and pushes it as input reports. */
    void sendMail(std::uint8_t taskId, const std::uint8_t* mail, std::size_t length);
    void sendMail(std::uint8_t taskId, const std::vector<std::uint8_t>& mail)
    {
        sendMail(taskId, mail.data(), mail.size());
    }

    /** The frame sendMail() would send, without sending it. */
    std::vector<std::uint8_t> frameFor(std::uint8_t taskId, const std::uint8_t* mail, std::size_t length);
    /** The input reports that carry a frame. */
    std::vector<std::vector<std::uint8_t>> reportsFor(const std::vector<std::uint8_t>& frame) const;

    /** Makes later output reports fail (the host sees a failed write), or accept again. */
    void failWrites(bool fail);

    // --- Observations ------------------------------------------------------------
    std::vector<std::vector<std::uint8_t>> outputReports() const;
    /** Whole frames received, header included. */
    std::vector<std::vector<std::uint8_t>> framesReceived() const;
    std::vector<std::string> errors() const;

    WriteOutcome onOutputReport(const std::uint8_t* report, std::size_t length) override;

private:
    const Options options;
    MailHandler handler;
    bool writesFail = false;

    mutable std::mutex lock;  // guards what follows
    std::uint8_t sequence = 0;
    std::vector<std::uint8_t> partial;  // frame being received
    std::size_t expected = 0;           // its whole length, once known
    std::vector<std::vector<std::uint8_t>> written;
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::string> problems;

    void problem(const std::string& what);
};

/** An interface with the radio module's usage page that is not an EAI
    interface (its string 82 names something else), as a module's service
    interface would be. It echoes what it receives. */
std::shared_ptr<platform::EchoHidDevice> makeServiceInterface(std::u16string string82 = u"SERVICE");
} // namespace sim
