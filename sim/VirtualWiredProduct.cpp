#include "sim/VirtualWiredProduct.h"

#include "platform/Clock.h"
#include "usb/Products.h"
#include "usb/VendorId.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>

namespace sim
{
namespace
{
constexpr std::uint8_t replyReportId = 1;
constexpr std::size_t replyLength = 10;  // report id and 9 bytes
constexpr std::uint16_t bootloaderVersionWord = 0x0104;
/** How long a restarting product waits for the host to let go of it. */
constexpr auto restartGraceLimit = std::chrono::milliseconds(250);

// Widens char by char, which is correct for ASCII text only.
std::u16string toUtf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Numbers run through the whole process and wrap after 9999: the 10000th product gets SIM0000. The
// counter is atomic so that products made on different threads still get different numbers.
std::u16string nextSerialNumber()
{
    static std::atomic<int> made{ 0 };
    char text[16];
    std::snprintf(text, sizeof text, "SIM%04d", ++made % 10000);
    return toUtf16(text);
}
} // namespace

//==============================================================================
/** One USB mode of the product as the bus sees it. A new one is made for each
    enumeration, so that the application's release number follows its flash. */
class VirtualWiredProduct::Interface final : public platform::VirtualHidDevice
{
public:
    // The product owns its interfaces through shared pointers, so the way back is a weak pointer;
    // a strong one would form a cycle and neither would be freed.
    Interface(std::weak_ptr<VirtualWiredProduct> productToServe, Mode modeServed,
              platform::VirtualHidDescription description)
        : platform::VirtualHidDevice(std::move(description)), product(std::move(productToServe)), mode(modeServed)
    {
    }

    WriteOutcome onOutputReport(const std::uint8_t* report, std::size_t length) override
    {
        // Locking the weak pointer keeps the product alive for the whole of onReport(). Once the
        // product is gone, a write through an interface somebody still holds fails.
        if (auto p = product.lock())
            return p->onReport(mode, report, length);
        return WriteOutcome::fail;
    }

private:
    const std::weak_ptr<VirtualWiredProduct> product;
    const Mode mode;
};

//==============================================================================
VirtualWiredProduct::Model VirtualWiredProduct::modelOf(WiredProduct product)
{
    // Its application flash is as long as the application carried for it.
    const auto& row = wiredProduct(product);
    return Model{ row.name, row.bootloaderProductId, static_cast<std::uint32_t>(row.carriedImage().size), 1024, 0 };
}

std::optional<VirtualWiredProduct::Model> VirtualWiredProduct::modelFor(const std::string& catalogueName)
{
    if (const auto product = wiredProductNamed(catalogueName))
        return modelOf(*product);
    return std::nullopt;
}

std::shared_ptr<VirtualWiredProduct> VirtualWiredProduct::create(platform::SimulatedHidBus& bus, const Model& model,
                                                                 std::uint16_t versionWord)
{
    auto product = std::make_shared<VirtualWiredProduct>(bus, model, versionWord);
    // The thread starts only after construction, so the worker sees a complete object. It gets a
    // raw pointer on purpose: a shared one would keep the product alive, and the destructor that
    // stops the worker would never run.
    product->switcher = std::thread([p = product.get()] { p->switchWorker(); });
    return product;
}

std::shared_ptr<VirtualWiredProduct> VirtualWiredProduct::createForProduct(platform::SimulatedHidBus& bus,
                                                                           const std::string& catalogueName,
                                                                           std::uint16_t versionWord)
{
    const auto model = modelFor(catalogueName);
    return model ? create(bus, *model, versionWord) : nullptr;
}

std::shared_ptr<VirtualWiredProduct> VirtualWiredProduct::createForProduct(platform::SimulatedHidBus& bus,
                                                                           WiredProduct product,
                                                                           std::uint16_t versionWord)
{
    return create(bus, modelOf(product), versionWord);
}

VirtualWiredProduct::VirtualWiredProduct(platform::SimulatedHidBus& busToUse, const Model& model,
                                         std::uint16_t versionWord)
    : bus(busToUse), facts(model), originalVersionWord(versionWord), serialNumber(nextSerialNumber())
{
    // Whatever application an older release left in flash: its own bytes,
    // with its version word where every application keeps it.
    flashMemory.resize(facts.flashSize);
    // The seed depends on version and model, so the contents are repeatable from run to run. Both
    // values are 16 bits wide and leave the upper half of the constant alone, so the seed cannot
    // be zero, a value the shifts below would never leave.
    std::uint32_t x = 0x9E3779B9u ^ versionWord ^ facts.bootloaderProductId;
    for (auto& byte : flashMemory)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<std::uint8_t>(x);
    }
    if (flashMemory.size() >= 34)
    {
        // Low byte first, as applicationVersionWord() reads it back: 0x0109 is stored as 09 01.
        flashMemory[32] = static_cast<std::uint8_t>(versionWord & 0xFF);
        flashMemory[33] = static_cast<std::uint8_t>(versionWord >> 8);
    }
    // No page is marked, yet the application counts as whole, because programmingIncomplete is
    // still false. The marks matter only once a first erase has begun a programming session.
    pageProgrammed.assign(static_cast<std::size_t>(pageCount()), false);
}

std::uint16_t VirtualWiredProduct::versionWordBefore(std::uint16_t versionWord)
{
    // The major number fills the high byte; minor and patch take four bits each. A part that is
    // zero borrows from the next one and restarts at 9: 0x0110 gives 0x0109, and 0x0200 gives
    // 0x0199.
    int major = versionWord >> 8;
    int minor = (versionWord >> 4) & 0x0F;
    int patch = versionWord & 0x0F;

    if (patch > 0)
        --patch;
    else if (minor > 0)
    {
        --minor;
        patch = 9;
    }
    else if (major > 0)
    {
        --major;
        minor = 9;
        patch = 9;
    }
    // With all three parts zero no branch was taken, so 0x0000 comes back unchanged.
    return static_cast<std::uint16_t>((major << 8) | (minor << 4) | patch);
}

VirtualWiredProduct::~VirtualWiredProduct()
{
    {
        // The flag is set under the lock so that the worker cannot check its condition, miss the
        // change and then sleep through the notification.
        std::lock_guard<std::mutex> l(lock);
        stopping = true;
    }
    switchWanted.notify_all();
    // The worker has to end before unplug(), or it could still plug in a new interface afterwards,
    // and before the members it uses are destroyed.
    if (switcher.joinable())
        switcher.join();
    unplug();
}

//==============================================================================
void VirtualWiredProduct::plugLocked(Mode m, std::vector<std::shared_ptr<Interface>>& toPlug)
{
    platform::VirtualHidDescription d;
    d.vendorId = kVarnokVendorId;
    d.usagePage = 0xFF00;
    d.usage = 1;
    d.inputReportLength = replyLength;
    // Without a length of its own the report holds one page and the report id: 1025 bytes for
    // pages of 1024.
    d.outputReportLength = facts.outputReportLength != 0 ? facts.outputReportLength
                                                         : static_cast<std::uint16_t>(facts.pageSize + 1);
    d.inputReportId = replyReportId;
    d.manufacturer = u"Varnok";
    d.serialNumber = serialNumber;
    if (m == Mode::application)
    {
        // The application sits one product id below the bootloader, so bootloader id 11 gives
        // application id 10.
        d.productId = static_cast<std::uint16_t>(facts.bootloaderProductId - 1);
        // The release number is taken from flash at each plugging, so a new image shows its
        // version after the restart. With withOldVersion the host sees the number from
        // construction, whatever was programmed.
        d.releaseNumber = returnAfterUpdate == Return::withOldVersion ? originalVersionWord : applicationVersionWord();
        d.outputReportId = 0;
        d.product = toUtf16(facts.name);
    }
    else
    {
        d.productId = facts.bootloaderProductId;
        d.releaseNumber = bootloaderVersionWord;
        d.outputReportId = 2;
        d.product = toUtf16(facts.name + " Bootloader");
    }
    auto& slot = interfaceOf(m);
    // This replaces the previous interface of the same mode. A caller that still has to unplug
    // that one must have taken its own shared pointer first.
    slot = std::make_shared<Interface>(weak_from_this(), m, std::move(d));
    currentMode = m;
    plugged = true;
    plugLog.push_back({ platform::tickCountMs(), m, true });
    // Only collected here, since the lock is held; the caller passes it to the bus after releasing
    // the lock.
    toPlug.push_back(slot);
}

void VirtualWiredProduct::plugIn()
{
    std::vector<std::shared_ptr<Interface>> toPlug;
    {
        std::lock_guard<std::mutex> l(lock);
        // Plugging in twice is harmless: the second call finds the product plugged and leaves its
        // interface alone.
        if (plugged)
            return;
        plugLocked(currentMode, toPlug);
    }
    for (auto& i : toPlug)
        bus.plug(i);
}

void VirtualWiredProduct::unplug()
{
    std::shared_ptr<Interface> gone;
    {
        std::lock_guard<std::mutex> l(lock);
        if (!plugged)
            return;
        // Keeps the interface alive for the bus call below, which is made without the lock.
        gone = interfaceOf(currentMode);
        plugged = false;
        // A restart that was still pending is forgotten, and so is the page waiting for data.
        // Flash and programmingIncomplete stay as they are, so a product unplugged in mid-update
        // comes back with a half-written application.
        pendingMode.reset();
        pendingGoesAway = false;
        pageAwaitingData = -1;
        plugLog.push_back({ platform::tickCountMs(), currentMode, false });
    }
    if (gone != nullptr)
        bus.unplug(*gone);
}

bool VirtualWiredProduct::isPlugged() const
{
    std::lock_guard<std::mutex> l(lock);
    return plugged;
}

VirtualWiredProduct::Mode VirtualWiredProduct::mode() const
{
    std::lock_guard<std::mutex> l(lock);
    return currentMode;
}

void VirtualWiredProduct::startInBootloader()
{
    std::lock_guard<std::mutex> l(lock);
    // Ignored while plugged, because currentMode must agree with the interface that is on the bus.
    if (!plugged)
        currentMode = Mode::bootloader;
}

//==============================================================================
bool VirtualWiredProduct::reEnumerationPending() const
{
    std::lock_guard<std::mutex> l(lock);
    return pendingMode.has_value();
}

void VirtualWiredProduct::setAutomaticReEnumeration(bool on)
{
    {
        std::lock_guard<std::mutex> l(lock);
        automaticSwitch = on;
    }
    // Wakes the worker in both cases: switched on, it takes up a restart already pending; switched
    // off, it leaves its grace wait without switching.
    switchWanted.notify_all();
}

bool VirtualWiredProduct::reEnumerateIfDue()
{
    std::shared_ptr<Interface> old;
    {
        std::lock_guard<std::mutex> l(lock);
        if (!pendingMode || !plugged)
            return false;
        // The shared pointer keeps this interface valid while the lock is released for the handle
        // count.
        old = interfaceOf(currentMode);
    }
    // Asked outside the lock: the bus takes its own.
    if (old->openHandleCount() != 0)
        return false;

    std::vector<std::shared_ptr<Interface>> toPlug;
    {
        std::lock_guard<std::mutex> l(lock);
        // The lock was free in between, so the worker or unplug() may have acted already.
        // Comparing the interface also catches a product that was re-plugged meanwhile; without
        // this check a fresh interface could be taken off the bus.
        if (!pendingMode || !plugged || interfaceOf(currentMode) != old)
            return false;
        const Mode next = *pendingMode;
        pendingMode.reset();
        // The unplugging is logged before comeBackLocked() logs the new plugging, so the log shows
        // them in the order the bus sees them.
        plugLog.push_back({ platform::tickCountMs(), currentMode, false });
        plugged = false;
        comeBackLocked(next, toPlug);
    }
    // The bus is never called with the product's lock held: a host write
    // may be waiting for that lock inside onReport().
    bus.unplug(*old);
    for (auto& i : toPlug)
        bus.plug(i);
    // True also when the product goes away for good: the restart was carried out, though nothing
    // was plugged.
    return true;
}

void VirtualWiredProduct::switchWorker()
{
    std::unique_lock<std::mutex> l(lock);
    for (;;)
    {
        // The condition is tested before sleeping, so a restart requested while the worker was
        // busy is not lost.
        switchWanted.wait(l, [this] { return stopping || (automaticSwitch && pendingMode.has_value()); });
        if (stopping)
            return;

        // Give the host the time to read the reply and close the interface,
        // as the product's own restart delay would.
        const auto giveUpAt = std::chrono::steady_clock::now() + restartGraceLimit;
        auto old = interfaceOf(currentMode);
        // Waits until the host has closed its handles, but no longer than the grace limit; after
        // that the switch goes ahead with handles still open. Stopping, a dropped restart or
        // switching automatic mode off ends the wait early.
        while (!stopping && automaticSwitch && pendingMode && std::chrono::steady_clock::now() < giveUpAt)
        {
            // The handle count comes from the bus side, so the product's lock is released while
            // asking.
            l.unlock();
            const bool free = old == nullptr || old->openHandleCount() == 0;
            l.lock();
            if (free)
                break;
            // Closing a handle does not signal this condition variable, so the count is polled
            // every 2 ms. Waiting on the variable still lets a stop request cut the pause short.
            switchWanted.wait_for(l, std::chrono::milliseconds(2));
        }
        // Everything may have changed while the lock was free, so the decision is made afresh
        // here.
        if (stopping || !automaticSwitch || !pendingMode || !plugged)
            continue;

        const Mode next = *pendingMode;
        pendingMode.reset();
        // Read again, since the interface noted before the wait may have been replaced by a
        // re-plugging.
        old = interfaceOf(currentMode);
        plugLog.push_back({ platform::tickCountMs(), currentMode, false });
        plugged = false;
        std::vector<std::shared_ptr<Interface>> toPlug;
        comeBackLocked(next, toPlug);
        // The old interface leaves the bus before the new one arrives, both without the lock; it
        // is taken again only for the next wait.
        l.unlock();
        if (old != nullptr)
            bus.unplug(*old);
        for (auto& i : toPlug)
            bus.plug(i);
        l.lock();
    }
}

void VirtualWiredProduct::restartInto(Mode next, bool goesAway)
{
    {
        std::lock_guard<std::mutex> l(lock);
        // Both values are set under one lock, so whoever carries out the restart sees the mode
        // together with whether the product stays away.
        pendingMode = next;
        pendingGoesAway = goesAway;
    }
    switchWanted.notify_all();
}

void VirtualWiredProduct::comeBackLocked(Mode next, std::vector<std::shared_ptr<Interface>>& toPlug)
{
    if (pendingGoesAway)
    {
        // Off the bus; plugged in by hand later, it comes up where it was going.
        pendingGoesAway = false;
        currentMode = next;
    }
    else
    {
        plugLocked(next, toPlug);
    }
    // This has to follow plugLocked(), which still needs returnAfterUpdate to choose the release
    // number. Clearing the misbehaviour earlier would make a one-time withOldVersion show the new
    // version.
    if (behaveAfterComingBack)
        behaveLocked();
}

//==============================================================================
std::uint16_t VirtualWiredProduct::applicationVersionWord() const
{
    return static_cast<std::uint16_t>(flashMemory[32] | (flashMemory[33] << 8));
}

bool VirtualWiredProduct::applicationValidLocked() const
{
    // The two tests cover different cases: an unfinished programming session, and a complete one
    // whose version bytes are still in the erased state, FF FF.
    return !programmingIncomplete && applicationVersionWord() != 0xFFFF;
}

bool VirtualWiredProduct::applicationValid() const
{
    std::lock_guard<std::mutex> l(lock);
    return applicationValidLocked();
}

std::vector<std::uint8_t> VirtualWiredProduct::flash() const
{
    std::lock_guard<std::mutex> l(lock);
    return flashMemory;
}

bool VirtualWiredProduct::flashEquals(const std::uint8_t* image, std::size_t size) const
{
    std::lock_guard<std::mutex> l(lock);
    // Compares only the first size bytes, so an image shorter than the flash can match whatever
    // follows it. A longer one is unequal, and the size test keeps the comparison inside the
    // flash.
    return size <= flashMemory.size() && std::equal(image, image + size, flashMemory.begin());
}

std::vector<VirtualWiredProduct::Received> VirtualWiredProduct::received() const
{
    std::lock_guard<std::mutex> l(lock);
    return log;
}

std::vector<VirtualWiredProduct::Plugging> VirtualWiredProduct::pluggings() const
{
    std::lock_guard<std::mutex> l(lock);
    return plugLog;
}

void VirtualWiredProduct::vanishAt(Step step, int pageIndex)
{
    std::lock_guard<std::mutex> l(lock);
    // One step is held at a time; a second call replaces the first. Refused erases, by contrast,
    // add up.
    vanishStep = std::make_pair(step, pageIndex);
}

void VirtualWiredProduct::refuseEraseOf(int pageIndex)
{
    std::lock_guard<std::mutex> l(lock);
    refusedErases.push_back(pageIndex);
}

void VirtualWiredProduct::setSilent(bool s)
{
    std::lock_guard<std::mutex> l(lock);
    silent = s;
}

void VirtualWiredProduct::setStaleReplies(int count)
{
    std::lock_guard<std::mutex> l(lock);
    // A negative count is treated as none.
    staleReplies = std::max(0, count);
}

void VirtualWiredProduct::setReportedPageSize(std::uint16_t size)
{
    std::lock_guard<std::mutex> l(lock);
    reportedPageSize = size;
}

void VirtualWiredProduct::setNoVersionToReport(bool noVersion)
{
    std::lock_guard<std::mutex> l(lock);
    noVersionToReport = noVersion;
}

void VirtualWiredProduct::setReturn(Return how)
{
    std::lock_guard<std::mutex> l(lock);
    returnAfterUpdate = how;
}

const std::vector<VirtualWiredProduct::MisbehaviourFacts>& VirtualWiredProduct::misbehaviours()
{
    // Built once on first use, so the returned reference stays valid. A new misbehaviour needs a
    // row here and a case in misbehave().
    static const std::vector<MisbehaviourFacts> table = {
        { Misbehaviour::vanishAtTheRestartIntoTheBootloader, "vanish-at-restart-into-bootloader", true },
        { Misbehaviour::vanishAtTheVersionRequest, "vanish-at-version-request", true },
        { Misbehaviour::vanishMidErase, "vanish-mid-erase", true },
        { Misbehaviour::vanishMidWrite, "vanish-mid-write", true },
        { Misbehaviour::refuseAnErase, "refuse-an-erase", true },
        { Misbehaviour::silent, "silent", true },
        { Misbehaviour::staleReplies, "stale-replies", false },
        { Misbehaviour::reportPageSizeZero, "page-size-zero", true },
        { Misbehaviour::noVersionToReport, "no-version-to-report", false },
        { Misbehaviour::comeBackInTheBootloader, "come-back-in-bootloader", true },
        { Misbehaviour::comeBackWithTheOldVersion, "come-back-with-old-version", true },
        { Misbehaviour::neverComeBack, "never-come-back", true },
    };
    return table;
}

void VirtualWiredProduct::behave()
{
    std::lock_guard<std::mutex> l(lock);
    behaveLocked();
}

// For callers that already hold the lock, such as comeBackLocked(); the mutex is not recursive, so
// behave() would deadlock there. A pending restart and its pendingGoesAway are left alone, as they
// belong to the restart and not to the settings.
void VirtualWiredProduct::behaveLocked()
{
    misbehavingOnce = false;
    behaveAfterComingBack = false;
    vanishStep.reset();
    refusedErases.clear();
    silent = false;
    staleReplies = 0;
    reportedPageSize.reset();
    noVersionToReport = false;
    returnAfterUpdate = Return::asBuilt;
}

void VirtualWiredProduct::misbehave(Misbehaviour misbehaviour)
{
    // Starting from a clean state means that one misbehaviour is active at a time. The lock is not
    // held here, because behave() and the setters below each take it themselves.
    behave();
    // With 18 pages this is page 9, so some pages have normally been handled before the fault
    // strikes.
    const int middlePage = pageCount() / 2;
    switch (misbehaviour)
    {
    case Misbehaviour::vanishAtTheRestartIntoTheBootloader: vanishAt(Step::applicationRestart); break;
    case Misbehaviour::vanishAtTheVersionRequest: vanishAt(Step::version); break;
    case Misbehaviour::vanishMidErase: vanishAt(Step::erase, middlePage); break;
    case Misbehaviour::vanishMidWrite: vanishAt(Step::pageData, middlePage); break;
    case Misbehaviour::refuseAnErase: refuseEraseOf(middlePage); break;
    case Misbehaviour::silent: setSilent(true); break;
    case Misbehaviour::staleReplies: setStaleReplies(2); break;
    case Misbehaviour::reportPageSizeZero: setReportedPageSize(0); break;
    case Misbehaviour::noVersionToReport: setNoVersionToReport(true); break;
    case Misbehaviour::comeBackInTheBootloader: setReturn(Return::inBootloader); break;
    case Misbehaviour::comeBackWithTheOldVersion: setReturn(Return::withOldVersion); break;
    case Misbehaviour::neverComeBack: setReturn(Return::never); break;
    }
}

void VirtualWiredProduct::misbehaveOnce(Misbehaviour misbehaviour)
{
    misbehave(misbehaviour);
    std::lock_guard<std::mutex> l(lock);
    // Set last, because misbehave() clears the flag through behave().
    misbehavingOnce = true;
}

//==============================================================================
platform::VirtualHidDevice::WriteOutcome VirtualWiredProduct::onReport(Mode from, const std::uint8_t* report,
                                                                      std::size_t length)
{
    using Outcome = platform::VirtualHidDevice::WriteOutcome;
    // An empty write has no report id to read; it is accepted and not logged.
    if (length == 0)
        return Outcome::accept;

    const std::uint8_t reportId = report[0];
    const std::uint8_t command = length > 1 ? report[1] : 0;
    // Bytes missing from a short report read as 0, so a lone "E" means page 0. The bytes 05 01
    // give 0x0105, page 261. For page data, command and argument are simply the first data bytes.
    const auto argument = static_cast<std::uint16_t>((length > 2 ? report[2] : 0) | ((length > 3 ? report[3] : 0) << 8));

    std::vector<std::uint8_t> reply;  // 9 bytes once there is an answer
    std::optional<Mode> restartTo;
    bool goesAway = false;
    bool vanish = false;
    std::vector<std::vector<std::uint8_t>> stale;
    std::shared_ptr<Interface> self;
    {
        std::lock_guard<std::mutex> l(lock);
        // Logged ahead of the check below, so the record also shows reports the product ignored.
        log.push_back({ platform::tickCountMs(), from, reportId, command, argument, length });
        if (!plugged || from != currentMode || pendingMode)
            return Outcome::accept;  // a restarting product hears nothing
        self = interfaceOf(from);

        // Which step of the protocol this is, for vanishing.
        std::optional<std::pair<Step, int>> step;
        if (from == Mode::application && reportId == 0 && command == 'R')
            step = std::make_pair(Step::applicationRestart, 0);
        else if (from == Mode::bootloader && reportId == 2 && command == 'V')
            step = std::make_pair(Step::version, 0);
        else if (from == Mode::bootloader && reportId == 2 && command == 'I')
            step = std::make_pair(Step::info, 0);
        else if (from == Mode::bootloader && reportId == 2 && command == 'E')
            step = std::make_pair(Step::erase, static_cast<int>(argument));
        else if (from == Mode::bootloader && reportId == 2 && command == 'R')
            step = std::make_pair(Step::bootloaderRestart, 0);
        else if (from == Mode::bootloader && reportId == 3)
            step = std::make_pair(Step::pageData, pageAwaitingData);
        // Step and page must both match. This is decided before the report takes effect, so a
        // product that vanishes at the erase of page 9 leaves that page unerased.
        if (step && vanishStep == step)
            vanish = true;

        // A silent product does not act either: it erases nothing, programs nothing and does not
        // restart.
        if (!vanish && !silent)
        {
            if (from == Mode::application)
            {
                if (reportId == 0 && command == 'R')
                {
                    reply = { 'R', 'A' };
                    restartTo = Mode::bootloader;
                }
            }
            else if (reportId == 3)
            {
                const std::size_t data = length - 1;
                // Needs an erased page and at least one full page of data; bytes beyond the page
                // size are ignored. With 1024-byte pages the report must be 1025 bytes or longer.
                if (pageAwaitingData >= 0 && data >= facts.pageSize)
                {
                    std::copy(report + 1, report + 1 + facts.pageSize,
                              flashMemory.begin() + static_cast<std::ptrdiff_t>(pageAwaitingData) * facts.pageSize);
                    pageProgrammed[static_cast<std::size_t>(pageAwaitingData)] = true;
                    // The application becomes whole only when every page is marked, including
                    // those an image does not fill, so the host has to program the entire flash.
                    if (std::all_of(pageProgrammed.begin(), pageProgrammed.end(), [](bool p) { return p; }))
                        programmingIncomplete = false;
                    reply = { 'P', 'A' };
                }
                else
                {
                    reply = { 'P', 'N' };
                }
                // One erase allows one write, even a rejected one: a second data report gets "P",
                // "N" until the page is erased again.
                pageAwaitingData = -1;
            }
            else if (reportId == 2)
            {
                // Any command between erase and data cancels the write; "E" sets the page again
                // below.
                pageAwaitingData = -1;
                switch (command)
                {
                case 'V':
                    if (noVersionToReport || !applicationValidLocked())
                        reply = { 'V', 'E' };
                    else
                        reply = { 'V', 'A', flashMemory[32], flashMemory[33] };
                    break;
                case 'I':
                {
                    // An overridden page size changes only what the host is told. The page count
                    // and the flash layout keep using the real size.
                    const auto size = reportedPageSize.value_or(facts.pageSize);
                    const auto pages = static_cast<std::uint16_t>(pageCount());
                    reply = { 'I',
                              'A',
                              static_cast<std::uint8_t>(bootloaderVersionWord & 0xFF),
                              static_cast<std::uint8_t>(bootloaderVersionWord >> 8),
                              static_cast<std::uint8_t>(size & 0xFF),
                              static_cast<std::uint8_t>(size >> 8),
                              static_cast<std::uint8_t>(pages & 0xFF),
                              static_cast<std::uint8_t>(pages >> 8) };
                    break;
                }
                case 'E':
                {
                    const int page = argument;
                    // The range test also protects the fill below, which would otherwise run past
                    // the end of the flash.
                    const bool refuse = page >= pageCount()
                                        || std::find(refusedErases.begin(), refusedErases.end(), page) != refusedErases.end();
                    if (refuse)
                    {
                        reply = { 'E', 'N' };
                    }
                    else
                    {
                        std::fill_n(flashMemory.begin() + static_cast<std::ptrdiff_t>(page) * facts.pageSize,
                                    facts.pageSize, std::uint8_t{ 0xFF });
                        // Only the first erase of a session clears the marks. Clearing them at
                        // each erase would forget the pages already programmed, and the
                        // application could not become whole.
                        if (!programmingIncomplete)
                        {
                            programmingIncomplete = true;
                            pageProgrammed.assign(pageProgrammed.size(), false);
                        }
                        pageAwaitingData = page;
                        reply = { 'E', 'A' };
                    }
                    break;
                }
                case 'R':
                    reply = { 'R', 'A' };
                    // Without a whole application the bootloader comes back.
                    restartTo = applicationValidLocked() ? Mode::application : Mode::bootloader;
                    // The configured return overrides the normal choice, while the reply has
                    // already been fixed as "R", "A", so the host cannot tell from it.
                    if (returnAfterUpdate == Return::inBootloader)
                        restartTo = Mode::bootloader;
                    goesAway = returnAfterUpdate == Return::never;
                    // A one-time misbehaviour must outlast this restart, since the restart is
                    // where it may show; comeBackLocked() clears it afterwards.
                    behaveAfterComingBack = misbehavingOnce;
                    break;
                default:
                    break;  // not a command of this bootloader
                }
            }
        }

        if (!reply.empty())
        {
            // Replies are written above with only their meaningful bytes; the rest is filled with
            // zeros up to the fixed length.
            reply.resize(9, 0);
            for (int i = 0; i < staleReplies; ++i)
            {
                auto old = lastReply;
                // A stale reply has to name another command, or the host would take it for the
                // answer. The previous reply serves if it does; otherwise one is made up: "I" in
                // general, or "V" when the real answer is "I".
                if (old.empty() || old[0] == reply[0])
                    old = { static_cast<std::uint8_t>(reply[0] == 'I' ? 'V' : 'I'), 'A', 0, 0, 0, 0, 0, 0, 0 };
                stale.push_back(old);
            }
            // Stored after the loop, so all the stale copies show the reply before this one.
            lastReply = reply;
        }
    }

    if (vanish)
    {
        // unplug() takes the lock itself, which is why vanishing waits until the block above has
        // ended.
        unplug();
        bool once;
        {
            std::lock_guard<std::mutex> l(lock);
            once = misbehavingOnce;
        }
        // A one-time fault is used up by vanishing, so the product works normally when it is
        // plugged in again.
        if (once)
            behave();
        return Outcome::accept;
    }

    auto push = [&self](const std::vector<std::uint8_t>& r) {
        // The report id goes first and the nine reply bytes after it, which fills the ten exactly.
        std::uint8_t input[replyLength] = { replyReportId };
        std::copy(r.begin(), r.end(), input + 1);
        self->pushInputReport(input, replyLength);
    };
    if (self != nullptr && !reply.empty())
    {
        // The stale replies go out first, so the host has to read past them to reach the real one.
        for (const auto& s : stale)
            push(s);
        push(reply);
    }
    // Requested only after the reply is pushed. The worker may remove the interface as soon as it
    // is woken, and the host would then miss the answer.
    if (restartTo)
        restartInto(*restartTo, goesAway);
    return Outcome::accept;
}
} // namespace sim
