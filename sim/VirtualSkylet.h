#pragma once
// A virtual Skylet: a radio module with one wireless unit (or several alike)
// that runs an older build of the Skylet firmware, as the tests and the demo
// need it. It answers the module's firmware version query itself and leaves
// the firmware-update mails to a VirtualRadioModule, whose unit expects
// exactly the image that the given .fwu container holds for the bank it
// accepts, and checks every byte and checksum it is served against it.
//
// The container is read here from the file format's description, not with
// the host's reader, so that a mistake in one shows up against the other.
//
// Mails go in through receiveFromHost() and come out through the sender,
// from inside receiveFromHost() or the spontaneous events. All members may be
// called from any thread; calls are serialised inside.
#include "sim/VirtualRadioHidInterface.h"
#include "sim/VirtualRadioModule.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim
{
/** One image of a .fwu container: the flash bank it is built for and its ranges. */
struct FwuBankImage
{
    bool valid = false;                 // header and every range record read and checked
    std::uint32_t deviceId = 0;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    VirtualRadioModule::LinkDate linkDate{};
    std::vector<VirtualRadioModule::ImageRange> ranges;
};

/** Reads the "lo" (hi false) or "hi" image of a container; valid is false
    when the container is short, lacks its magic or fails a checksum. */
FwuBankImage readFwuBank(const std::uint8_t* container, std::size_t size, bool hi);

class VirtualSkylet final
{
public:
    struct Options
    {
        std::uint16_t runningVersion = 0x115;   // what the version query answers before an update
        std::uint16_t updatedVersion = 0x116;   // ... and once the unit holds the offered image
        VirtualRadioModule::LinkDate runningBuild{ { 0x23, 0x06, 0x01, 0x12, 0x00 } };
        bool acceptsHiBank = true;              // the unit runs from lo and accepts the hi image
        std::uint16_t deviceNr = 0;             // the module's own unit
        std::uint16_t furtherUnits = 0;         // more units of the same kind, numbered after it
        bool foreignUnits = false;              // units of a kind no carried image is built for
        VirtualRadioModule::Faults faults;
        bool holdAfterEachUpdate = false;       // the next unit's update waits for releaseNextUpdate()
    };

    using Sender = VirtualRadioModule::Sender;

    VirtualSkylet(const std::uint8_t* container, std::size_t size, const Options& options);
    VirtualSkylet(const std::uint8_t* container, std::size_t size) : VirtualSkylet(container, size, Options{}) {}

    /** Where the module's mails go. Set before the first mail. */
    void setSender(Sender sender);

    /** A mail from the host (task id and mail as framed). */
    void receiveFromHost(std::uint8_t taskId, const std::uint8_t* mail, std::size_t length);

    /** The unit comes or goes. */
    void setUnitPresent(bool present);

    /** The module misbehaves in these ways from now on (Faults{} to behave again). */
    void setFaults(const VirtualRadioModule::Faults& faults);

    /** With holdAfterEachUpdate: the unit that waits behind a finished update is served now. */
    void releaseNextUpdate();

    /** The module has been unplugged: it forgets its session with the host. */
    void powerOff();

    /** The version word the query answers now. */
    std::uint16_t firmwareVersion() const;

    /** Whether the container held a usable image for the unit's bank. */
    bool imageValid() const { return image.valid; }

    // Observations
    int completedUpdates() const;
    /** Transfers of an image to the unit (or a further unit) that began. */
    int transfersBegun(std::uint16_t deviceNr) const;
    std::size_t blocksServed() const;
    std::size_t checksumsChecked() const;
    bool holdsExpectedImage() const;
    int versionQueries() const;
    /** Problems seen by the module, and mails it could not make sense of. */
    std::vector<std::string> errors() const;

    /** The test code that asks for the firmware version. */
    static constexpr std::uint16_t versionTestCode = 0x16;

private:
    void sendPending();

    const Options options;
    const FwuBankImage image;
    mutable std::recursive_mutex lock;  // the sender may be called with it held
    VirtualRadioModule module;
    Sender send;
    int queries = 0;
    std::vector<std::string> problems;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VirtualSkylet)
};

/** A virtual Skylet behind the radio module's HID interface: plug `hid` into a
    simulated bus. The interface hands every whole frame to the Skylet, whose
    mails go back to the host as input reports. */
struct VirtualSkyletOnHid
{
    std::shared_ptr<VirtualSkylet> skylet;
    std::shared_ptr<VirtualRadioHidInterface> hid;
};

VirtualSkyletOnHid makeVirtualSkyletOnHid(const std::uint8_t* container, std::size_t size,
                                          const VirtualSkylet::Options& options = {},
                                          const VirtualRadioHidInterface::Options& hidOptions = {});

/** Makes every answer of the Skylet leave delayMs after it was made, as over
    a real USB link and radio hop (the demos, so that a person can watch the
    update). The wait happens on the host's writing thread, which a slow link
    holds up just the same. */
void paceAnswers(VirtualSkyletOnHid& device, int delayMs);

/** The demos' pace: about what a full-speed USB link and a radio hop cost,
    so that the update takes some ten seconds instead of a blink. */
constexpr int kDemoAnswerDelayMs = 80;
/** The version the demos' Skylet runs before its update. */
constexpr std::uint16_t kDemoSkyletVersion = 0x115;

/** The demos' Skylet: one unit running kDemoSkyletVersion that expects the
    first carried image, answering at the demos' pace. */
VirtualSkyletOnHid makeDemoSkylet();
} // namespace sim
