#pragma once
// A virtual radio module with its wireless units, speaking the firmware-update
// mails from the module's side. It is written from the mail descriptions,
// not from the host's encoders and decoders, so that a mistake in those
// cannot hide behind the same mistake here.
//
// The module is byte-oriented: the host's mails go in through
// receiveFromHost(), and the mails the module sends wait in an outbox until
// sendNext() hands the oldest one to the sender. Nothing is sent from inside
// receiveFromHost(), so a host that answers synchronously does not recurse,
// and a transport can pace the outbox as a real link would.
//
// What a unit does, once the host has enabled the firmware update: the
// module notifies it; when the host wants it updated the unit asks to update,
// receives the ranges of the offered image and then pulls the image: a
// checking pass of checksums over every range (to find what differs from its
// flash), a writing pass of blocks for what differs, and a verifying pass of
// checksums over every range again; then it reports completion, restarts
// with the new build and is notified again. Every byte and checksum the host
// serves is compared with the image the unit expects; differences and
// protocol breaches are collected as errors.
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace sim
{
class VirtualRadioModule final
{
public:
    using LinkDate = std::array<std::uint8_t, 5>;

    /** A contiguous piece of an image: device flash address and bytes. */
    struct ImageRange
    {
        std::uint32_t address = 0;
        std::vector<std::uint8_t> bytes;
    };

    /** One wireless unit behind the module. */
    struct Unit
    {
        std::uint16_t deviceNr = 0;
        std::uint32_t deviceId = 0;
        std::uint32_t targetData = 0;
        std::uint8_t fwuMode = 0x01;          // mode it is notified with
        LinkDate linkDate{};                  // build it runs (first byte 0xFF: none)
        std::uint32_t rangeStart = 0;         // flash bank it accepts
        std::uint32_t rangeSize = 0;
        std::uint8_t initialFlash = 0xFF;     // content of the bank before any update
        bool present = true;

        LinkDate expectedLinkDate{};          // what the host should offer
        std::vector<ImageRange> expectedImage;
    };

    /** Ways to misbehave, to see the host cope. */
    struct Faults
    {
        bool refuseTerminalIdFeature = false; // answer the 16-bit terminal id feature with an error
        int unconfirmedEnableRequests = 0;    // this many enable requests get no confirmation
        bool singleChecksums = false;         // single-checksum requests even when multi is enabled
        bool unknownTransferRequests = false; // a block and a checksum request for an unknown transfer
        bool oversizeRequests = false;        // a 4097-byte block and a 16385-byte checksum request
        bool pastImageRequest = false;        // a block request past the last range
        bool multiChecksumAcrossGaps = false; // multi-checksum spans that run on past a range's end
        int vanishAfterBlocks = -1;           // the unit goes away after this many blocks
        int resetAfterBlocks = -1;            // the module resets after this many blocks
        int silentAfterBlocks = -1;           // the unit asks for nothing more after this many blocks
        int statusOnUpdateRequest = -1;       // asked to update a unit, the module reports this status
                                              // code for it instead (0x09 no device, 0x0C not ready,
                                              // 0x1E no capability, 0x24 unknown)
        int faultyDeviceNr = -1;              // the four faults above touch only this unit (-1: every unit)
        bool completeWithoutVerifying = false; // report completion after writing, without a verifying pass
        bool keepOldBuildAfterUpdate = false; // the new build does not start: the unit falls back to its old one
        bool quietAfterUpdate = false;        // the module notifies no unit it has updated again
        // (the three above touch faultyDeviceNr's unit only, when it is set)
    };

    /** The same ways to misbehave by name, one at a time, so that a test or a
        soak can walk through all of them. */
    enum class Misbehaviour
    {
        refuseTerminalIdFeature,
        unconfirmedEnableRequests,
        singleChecksums,
        unknownTransferRequests,
        oversizeRequests,
        pastImageRequest,
        multiChecksumAcrossGaps,
        unitLeavesMidUpdate,
        moduleResetsMidUpdate,
        unitGoesSilentAfterTheFirstBlock,
        unitReportsNoDevice,
        unitReportsNoResponse,
        unitReportsNoCapability,
        unitReportsUnknown,
        unitCompletesWithoutVerifying,
        unitFallsBackToItsOldBuild,
        unitNotNotifiedAfterItsUpdate
    };
    struct MisbehaviourFacts
    {
        Misbehaviour which;
        const char* name;   // short and stable, for logs and test names
        /** Whether the unit's update then fails; false where the host is
            expected to cope and the unit ends up running the offered build. */
        bool updateFails;
    };
    /** Every misbehaviour, in the order of the enum. */
    static const std::vector<MisbehaviourFacts>& misbehaviours();
    /** The faults that make the module misbehave in that way; block counts
        fall in the middle of a transfer of a few dozen blocks. */
    static Faults faultsFor(Misbehaviour misbehaviour);

    /** Receives one mail the module sends: the frame's task id and the mail. */
    using Sender = std::function<void(std::uint8_t taskId, const std::uint8_t* mail, std::size_t length)>;

    VirtualRadioModule(std::vector<Unit> units, Faults faults);
    explicit VirtualRadioModule(std::vector<Unit> units) : VirtualRadioModule(std::move(units), Faults{}) {}

    void setSender(Sender sender) { send = std::move(sender); }

    /** Misbehaves in these ways from now on (Faults{} to behave again). */
    void setFaults(const Faults& f) { faults = f; }

    /** Here is a mail the host sent. Answers, if any, go into the outbox. */
    void receiveFromHost(const std::uint8_t* mail, std::size_t length);

    /** While held, a finished transfer is not followed by the next unit's:
        that waits for releaseNextUpdate(). Lets a test act between the two. */
    void holdAfterEachUpdate(bool hold) { holdingAfterUpdates = hold; }
    /** Starts the update that waits behind a finished one; given before the
        transfer has finished (the host may know its end first), lets the
        next one follow it at once. */
    void releaseNextUpdate();

    /** Hands the oldest mail of the outbox to the sender; false when it is empty. */
    bool sendNext();

    /** Sends until the outbox stays empty (or the limit of mails is reached);
        returns the number sent. */
    std::size_t run(std::size_t limit = 1000000);

    std::size_t queued() const { return outbox.size(); }

    // --- Spontaneous events -----------------------------------------------------------
    /** The module restarts: everything is forgotten and the host is told. */
    void reset();
    /** The module loses its power (unplugged): everything is forgotten and
        nothing is sent; the units keep their builds. */
    void powerOff();
    /** A unit comes or goes; the host is told when the update is enabled. */
    void setUnitPresent(std::uint16_t deviceNr, bool present);

    // --- Observations -----------------------------------------------------------------
    bool isEnabled() const { return enabled; }
    bool terminalIdFeatureSet() const { return featureSet; }
    int completedUpdates() const { return completions; }
    /** How many transfers of an image to the unit began (the host answered
        its update request with ranges). */
    int transfersBegun(std::uint16_t deviceNr) const;
    int refusedUpdates() const { return refusals; }
    std::size_t blocksServed() const { return blockAnswers; }
    std::size_t checksumsChecked() const { return checksumAnswers; }
    std::size_t unansweredProbes() const { return probesSent; }
    const std::vector<std::string>& errors() const { return problems; }
    /** Mail names in the order the module received them from the host. */
    const std::vector<std::uint16_t>& receivedPrimitives() const { return received; }
    /** The unit's flash bank. */
    const std::vector<std::uint8_t>& flash(std::uint16_t deviceNr) const;
    /** The unit's build after its updates. */
    LinkDate runningLinkDate(std::uint16_t deviceNr) const;
    /** True when the unit's bank holds exactly the expected image bytes at every range. */
    bool holdsExpectedImage(std::uint16_t deviceNr) const;

    /** The firmware-update checksum, computed bit by bit. */
    static std::uint16_t checksum(const std::uint8_t* data, std::size_t count);

private:
    enum class Pass { none, checking, writing, verifying };
    enum class Ask { none, update, block, checksum, multiChecksum };

    struct UnitState
    {
        Unit unit;
        std::vector<std::uint8_t> bank;
        bool updateWanted = false;
        int transfersBegun = 0;
        bool quiet = false;                 // updated with quietAfterUpdate: never notified again
    };

    struct Span
    {
        std::uint32_t address;
        std::uint32_t length;
    };

    struct Transfer
    {
        std::size_t unitIndex = 0;
        std::uint32_t context = 0;
        std::vector<Span> ranges;           // as offered
        Pass pass = Pass::none;
        std::size_t rangeIndex = 0;         // cursor
        std::uint32_t cursor = 0;
        std::vector<Span> toWrite;          // spans that differ after checking
        std::size_t writeIndex = 0;
        int blocks = 0;
        bool checksumsProbed = false;
        bool blocksProbed = false;
        bool verifyFailed = false;
        std::vector<std::uint8_t> bankBefore; // kept when the unit is to fall back to it
    };

    struct Outgoing
    {
        std::uint8_t taskId;
        std::vector<std::uint8_t> mail;
        Ask asks;                           // the answer this mail expects
        std::uint32_t address;
        std::vector<std::uint16_t> sizes;
    };

    std::vector<UnitState> units;
    Faults faults;
    Sender send;
    std::deque<Outgoing> outbox;

    bool enabled = false;
    bool multiChecksums = false;
    bool featureSet = false;
    int enableRequests = 0;
    std::vector<Transfer> transfers;       // front is served; the rest wait
    bool holdingAfterUpdates = false;
    bool nextUpdateHeld = false;           // a transfer finished and the next waits for its release
    int releasesAhead = 0;                 // releases given before the transfer they free had finished
    Outgoing outstanding{ 0, {}, Ask::none, 0, {} };

    int completions = 0;
    int refusals = 0;
    std::size_t blockAnswers = 0;
    std::size_t checksumAnswers = 0;
    std::size_t probesSent = 0;
    std::vector<std::string> problems;
    std::vector<std::uint16_t> received;

    UnitState* findUnit(std::uint16_t deviceNr);
    const UnitState* findUnit(std::uint16_t deviceNr) const;
    void fail(const std::string& what);
    bool faultConcerns(std::uint16_t deviceNr) const;
    void queue(std::uint8_t taskId, std::vector<std::uint8_t> mail, Ask asks = Ask::none, std::uint32_t address = 0,
               std::vector<std::uint16_t> sizes = {});

    void onSetFeatures(const std::uint8_t* m, std::size_t n);
    void onGetFeatures();
    void onEnable(const std::uint8_t* m, std::size_t n);
    void onUpdateRequest(const std::uint8_t* m, std::size_t n);
    void onUpdateResponse(const std::uint8_t* m, std::size_t n);
    void onBlock(const std::uint8_t* m, std::size_t n);
    void onChecksum(const std::uint8_t* m, std::size_t n);
    void onMultiChecksum(const std::uint8_t* m, std::size_t n);

    void notifyUnit(const UnitState& state, bool present);
    void startNextUpdate();
    void sendStatus(std::uint16_t busyDeviceNr, std::uint8_t status);
    void continueTransfer();
    void beginPass(Pass pass);
    void requestChecksums();
    void requestBlock();
    void finishTransfer(bool verified);
    void abandonTransfer();
    void sendProbes(bool blocks);
    bool answerExpected(Ask kind, const char* what);
    Transfer* current();

    bool expectedBytes(const UnitState& state, std::uint32_t address, std::uint32_t length,
                       std::vector<std::uint8_t>& out) const;
    bool bankBytes(const UnitState& state, std::uint32_t address, std::uint32_t length,
                   std::vector<std::uint8_t>& out) const;
    bool checkServedChecksum(std::uint32_t address, std::uint32_t length, std::uint16_t crc);
    void takeChecksum(std::uint32_t address, std::uint32_t length, std::uint16_t crc);
    void advanceCursor(std::uint32_t to);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VirtualRadioModule)
};
} // namespace sim
