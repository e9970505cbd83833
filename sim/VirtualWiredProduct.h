#pragma once
// A wired product on the simulated HID bus, as its own firmware would
// behave: the application under the bootloader's product id minus one (its
// release number is the version word in its flash), and the bootloader under
// the product id, with its own flash memory and page size.
//
// Bootloader commands (output report 2, 9 bytes: command, arguments):
//   "V"         reply "V", "A", version word (low byte first), or "V", "E"
//               when there is no valid application to report
//   "I"         reply "I", "A", bootloader version word, page size, page count
//   "E" lo hi   erase page lo|hi<<8: reply "E", "A", or "E", "N" if refused;
//               the first erase makes the application incomplete until
//               every page has been programmed again
//   "R"         reply "R", "A", then restart: the application if it is valid,
//               else the bootloader again
// Page data (output report 3): programs the page erased just before; reply
// "P", "A", or "P", "N" when no page was erased for it.
// Application (output report 0): "R" replies "R", "A" and restarts into the
// bootloader. Every reply is one 10-byte input report: report id 1, 9 bytes.
//
// A restart re-enumerates the product: the interface of the old mode is
// unplugged and the one of the new mode plugged. Like a real device it first
// lets the host read the reply: it waits until the host has closed the
// interface (or a short limit has passed). Tests that want the switch at an
// exact point turn the automatic switch off and call reEnumerateIfDue().
//
// It can be told to misbehave (refuse an erase, stay silent, send stale
// replies first, report page size 0, answer "V" with "E", vanish at a step,
// come back from its last restart in the wrong mode, with its old version or
// not at all), and it records what it received, for tests. The same
// misbehaviours are also listed as one table (misbehaviours()), so that a
// test or a soak can walk through every way the product can go wrong.
#include "platform/simulated/SimulatedHid.h"
#include "usb/Products.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim
{
class VirtualWiredProduct final : public std::enable_shared_from_this<VirtualWiredProduct>
{
public:
    /** What a product model is, as its hardware has it. */
    struct Model
    {
        std::string name;                     // the catalogue name
        std::uint16_t bootloaderProductId = 0;
        std::uint32_t flashSize = 0;          // application flash, bytes
        std::uint16_t pageSize = 1024;
        /** Output report length, report id included; 0: one page and the id. */
        std::uint16_t outputReportLength = 0;
    };

    /** The model of a wired product, from its row of the product table. */
    static Model modelOf(WiredProduct product);
    /** The model of a catalogue name ("QZ-3", "Brisko", "Varnok Camtrel XR"). */
    static std::optional<Model> modelFor(const std::string& catalogueName);

    /** A product whose flash holds an application of the given version word.
        Not plugged in yet. The bus must outlive the product. */
    static std::shared_ptr<VirtualWiredProduct> create(platform::SimulatedHidBus& bus, const Model& model,
                                                       std::uint16_t versionWord);
    /** The same for a catalogue name; null for a name without a wired model. */
    static std::shared_ptr<VirtualWiredProduct> createForProduct(platform::SimulatedHidBus& bus,
                                                                 const std::string& catalogueName,
                                                                 std::uint16_t versionWord);
    static std::shared_ptr<VirtualWiredProduct> createForProduct(platform::SimulatedHidBus& bus, WiredProduct product,
                                                                 std::uint16_t versionWord);
    ~VirtualWiredProduct();

    /** The version word one step older than the given one (1.1.0 gives
        1.0.9, 2.0.0 gives 1.9.9): what the demos' products run, so that the
        update is offered. 0.0.0 stays. */
    static std::uint16_t versionWordBefore(std::uint16_t versionWord);

    //==============================================================================
    enum class Mode
    {
        application,
        bootloader
    };

    /** Plugs the interface of the current mode in. */
    void plugIn();
    /** Unplugs whatever is plugged; a pending restart is dropped. */
    void unplug();
    bool isPlugged() const;
    Mode mode() const;
    /** Before plugIn(): come up in the bootloader (as after a failed update). */
    void startInBootloader();

    /** Whether a restart has been asked for and its re-enumeration is still due. */
    bool reEnumerationPending() const;
    /** Does a due re-enumeration now if the host has closed the interface;
        true if it did. */
    bool reEnumerateIfDue();
    /** Off: only reEnumerateIfDue() switches modes (tests). On by default. */
    void setAutomaticReEnumeration(bool on);

    //==============================================================================
    std::vector<std::uint8_t> flash() const;
    bool flashEquals(const std::uint8_t* image, std::size_t size) const;
    /** The application is whole: no programming has begun since the last
        time every page was programmed. The bootloader starts only a whole
        application and reports no version for any other. */
    bool applicationValid() const;

    //==============================================================================
    // Misbehaviour
    enum class Step
    {
        applicationRestart,  // "R" to the application
        version,             // "V"
        info,                // "I"
        erase,               // "E" of page index
        pageData,            // data for page index
        bootloaderRestart    // "R" to the bootloader
    };
    /** At that step (for erase and pageData: of that page) the product
        disappears from the bus without answering and stays away. */
    void vanishAt(Step step, int pageIndex = 0);
    void refuseEraseOf(int pageIndex);
    /** Takes every report and answers none. */
    void setSilent(bool silent);
    /** Before each reply, this many replies to other commands arrive first. */
    void setStaleReplies(int count);
    /** Page size told in the "I" reply, instead of the real one. */
    void setReportedPageSize(std::uint16_t pageSize);
    /** Answers "V" with status "E" whatever the flash holds. */
    void setNoVersionToReport(bool noVersion);

    /** How the product comes back when its bootloader is told to restart the
        application (it replies "R", "A" in every case). */
    enum class Return
    {
        asBuilt,        // the application if it is whole, else the bootloader
        inBootloader,   // the bootloader again, whatever the flash holds
        withOldVersion, // the application, still telling the release number it had when made
        never           // nothing comes back: it stays off the bus
    };
    void setReturn(Return how);

    /** Every misbehaviour at once, by name; the product behaves again. */
    enum class Misbehaviour
    {
        vanishAtTheRestartIntoTheBootloader,
        vanishAtTheVersionRequest,
        vanishMidErase,
        vanishMidWrite,
        refuseAnErase,
        silent,
        staleReplies,
        reportPageSizeZero,
        noVersionToReport,
        comeBackInTheBootloader,
        comeBackWithTheOldVersion,
        neverComeBack
    };
    struct MisbehaviourFacts
    {
        Misbehaviour which;
        const char* name;   // short and stable, for logs and test names
        /** Whether an update of this product then fails; false where the
            host is expected to cope (and the update still succeeds). */
        bool updateFails;
    };
    /** Every misbehaviour, in the order of the enum. */
    static const std::vector<MisbehaviourFacts>& misbehaviours();
    /** Misbehaves in that way from now on, at a page in the middle of the
        flash where a page matters. */
    void misbehave(Misbehaviour misbehaviour);
    /** The same for one update only: once the product has vanished, or has
        come back from its bootloader's restart, it behaves. */
    void misbehaveOnce(Misbehaviour misbehaviour);
    /** Drops every misbehaviour. */
    void behave();

    //==============================================================================
    // What happened, for tests. Times are platform::tickCountMs().
    struct Received
    {
        std::uint32_t tickMs;
        Mode mode;
        std::uint8_t reportId;
        std::uint8_t command;   // first byte behind the report id
        std::uint16_t argument; // bytes 2-3 behind the report id, low byte first
        std::size_t length;     // whole report, id included
    };
    std::vector<Received> received() const;

    struct Plugging
    {
        std::uint32_t tickMs;
        Mode mode;
        bool plugged;
    };
    std::vector<Plugging> pluggings() const;

    const Model& model() const { return facts; }
    /** The serial number both its interfaces tell. */
    const std::u16string& serial() const { return serialNumber; }

    /** Use create(). */
    VirtualWiredProduct(platform::SimulatedHidBus& bus, const Model& model, std::uint16_t versionWord);

private:
    class Interface;

    std::shared_ptr<Interface>& interfaceOf(Mode m) { return m == Mode::application ? applicationInterface : bootloaderInterface; }
    platform::VirtualHidDevice::WriteOutcome onReport(Mode from, const std::uint8_t* report, std::size_t length);
    void restartInto(Mode next, bool goesAway);
    void plugLocked(Mode m, std::vector<std::shared_ptr<Interface>>& toPlug);
    /** The end of a restart: plugs the new mode, or nothing when it goes away. Needs lock. */
    void comeBackLocked(Mode next, std::vector<std::shared_ptr<Interface>>& toPlug);
    void switchWorker();
    std::uint16_t applicationVersionWord() const;  // needs lock
    bool applicationValidLocked() const;
    void behaveLocked();
    int pageCount() const { return static_cast<int>(facts.flashSize / facts.pageSize); }

    platform::SimulatedHidBus& bus;
    const Model facts;

    mutable std::mutex lock;  // everything below
    Mode currentMode = Mode::application;
    bool plugged = false;
    std::optional<Mode> pendingMode;
    bool automaticSwitch = true;
    bool stopping = false;
    std::vector<std::uint8_t> flashMemory;
    /** Programming began (first erase) and not every page has been
        programmed since; pages programmed in this session. */
    bool programmingIncomplete = false;
    std::vector<bool> pageProgrammed;
    int pageAwaitingData = -1;
    std::vector<std::uint8_t> lastReply;

    std::optional<std::pair<Step, int>> vanishStep;
    std::vector<int> refusedErases;
    bool silent = false;
    int staleReplies = 0;
    std::optional<std::uint16_t> reportedPageSize;
    bool noVersionToReport = false;
    Return returnAfterUpdate = Return::asBuilt;
    /** The release number the application had when the product was made. */
    const std::uint16_t originalVersionWord;
    /** Its own serial number, told in both modes: "SIM0001", "SIM0002", ...
        in the order products are made, so that two alike differ. */
    const std::u16string serialNumber;
    /** The restart under way leaves the product off the bus. */
    bool pendingGoesAway = false;
    /** The misbehaviour lasts one update; the restart under way ends it. */
    bool misbehavingOnce = false;
    bool behaveAfterComingBack = false;

    std::vector<Received> log;
    std::vector<Plugging> plugLog;

    std::shared_ptr<Interface> applicationInterface;
    std::shared_ptr<Interface> bootloaderInterface;

    std::condition_variable switchWanted;
    std::thread switcher;
};
} // namespace sim
