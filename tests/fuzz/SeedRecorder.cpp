// record_seeds OUTPUT_FOLDER
//
// Records what the virtual devices really say and writes it as seed inputs
// for the libFuzzer targets: OUTPUT_FOLDER/<target>/<case>, each input in the
// layout its target reads. scripts/fuzz.sh --seed runs it and merges the
// seeds into tests/fuzz/corpus/, keeping only those that add coverage.
//
// Sources, per target:
//   BootloaderReplies_fuzz   the 10-byte replies a virtual wired product sends
//                            to the updater of that target (product id 9, a
//                            4096-byte image), well behaved and in each of its
//                            misbehaviours
//   WinHidFrame_fuzz         input reports of the virtual radio module's HID
//                            interface during whole updates through the
//                            wireless manager, and output reports the host sent
//   GfMailDeliver_fuzz       the mails inside those frames, both directions
//   TarnVersionReply_fuzz    the module's answers to the version query
//   GfFwuMail_fuzz           what a virtual module says to the update engine
//                            while it updates a unit from the container that
//                            target serves, in each of the module's faults
//   FwuContainer_fuzz        that container, and the carried containers with
//                            their ranges cut short (whole, they are too big
//                            to be mutated quickly)
//   HidReportDescriptor_fuzz the report descriptors and
//   UsbStringDescriptor_fuzz the string descriptors that devices with the
//                            virtual devices' facts present on a real bus
//                            (the simulated bus hands over facts, not bytes)
#include "platform/Clock.h"
#include "platform/ForwardingHidHandle.h"
#include "platform/simulated/SimulatedHid.h"
#include "resources/FwuImages.h"
#include "rtx/fwu/GfApiTrace.h"
#include "rtx/fwu/GfFwu.h"
#include "rtx/gf/Gf.h"
#include "sim/VirtualRadioHidInterface.h"
#include "sim/VirtualRadioModule.h"
#include "sim/VirtualSkylet.h"
#include "sim/VirtualWiredProduct.h"
#include "tests/rtx/fwu/FwuTestFiles.h"
#include "usb/CFirmwareUpdater.h"
#include "usb/HidDevice.h"
#include "wireless/RTXDeviceManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace
{
// Set once in main before any recorder runs; writeSeed builds the folder of each target below it.
fs::path outputRoot;
// Counts calls of writeSeed, so a file that is written again under the same name counts again.
int written = 0;

// Creates the target's folder on first use. An existing file of that name is replaced, so names
// have to differ within a target unless the content is the same, as with "languages".
void writeSeed(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const fs::path folder = outputRoot / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ++written;
}

// The mask keeps the text at exactly four digits, which with the terminator fits the buffer: 0x4F1
// gives "04F1", and 0x1F067 gives "F067".
std::string hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

//==============================================================================
// Every report that goes through a handle of the bus, in order.
struct Traffic
{
    struct Report
    {
        // Path of the handle that the report went through; with the direction it is the key by
        // which of() picks reports.
        std::string path;
        // True for a report read from the device, false for one written to it.
        bool input;
        Bytes bytes;
    };

    // Copies the bytes, because the caller owns the buffer and may reuse it for the next report.
    // The lock lets handles on different threads share one log.
    void add(const std::string& path, bool input, const std::uint8_t* data, std::size_t length)
    {
        const std::lock_guard<std::mutex> hold(lock);
        reports.push_back({ path, input, Bytes(data, data + length) });
    }

    // Returns copies in the order of recording, so the result stays valid while other reports are
    // still being added. An unknown path gives an empty list.
    std::vector<Bytes> of(const std::string& path, bool input) const
    {
        const std::lock_guard<std::mutex> hold(lock);
        std::vector<Bytes> out;
        for (const auto& r : reports)
            if (r.path == path && r.input == input)
                out.push_back(r.bytes);
        return out;
    }

    // Mutable so that the const of() can take it too.
    mutable std::mutex lock;
    std::vector<Report> reports;
};

class RecordingHandle final : public platform::ForwardingHidHandle
{
public:
    // Takes over the wrapped handle but only refers to the log, so the log has to outlive this
    // handle and all its duplicates.
    RecordingHandle(platform::HidHandlePtr handle, Traffic& log)
        : ForwardingHidHandle(std::move(handle)), traffic(log)
    {
    }

    // The duplicate is wrapped as well and shares the log; handed out bare, its reports would be
    // missing from the seeds. A failed duplication passes through as null, with the error the
    // inner handle set.
    platform::HidHandlePtr duplicate(int* error) override
    {
        auto copy = inner->duplicate(error);
        return copy == nullptr ? nullptr : std::make_shared<RecordingHandle>(std::move(copy), traffic);
    }

    platform::HidIoResult writeReport(const std::uint8_t* report, std::size_t length, std::uint32_t timeoutMs,
                                      platform::Event* const* stopEvents, int stopCount) override
    {
        // The report goes out first and is logged only if that succeeded, so a write that failed
        // leaves no trace. A reply may be logged before its request this way, which does no harm:
        // the seeds take each direction separately.
        const auto result = inner->writeReport(report, length, timeoutMs, stopEvents, stopCount);
        if (result.ok())
            traffic.add(path(), false, report, length);
        return result;
    }
    platform::HidIoResult readReport(std::uint8_t* buffer, std::size_t capacity, std::uint32_t timeoutMs,
                                     platform::Event* const* stopEvents, int stopCount) override
    {
        const auto result = inner->readReport(buffer, capacity, timeoutMs, stopEvents, stopCount);
        // Logs the number of bytes that arrived, not the capacity; the rest of the buffer is not
        // part of the report.
        if (result.ok())
            traffic.add(path(), true, buffer, result.bytes);
        return result;
    }

private:
    Traffic& traffic;
};

/** The simulated bus, with every opened handle recording its reports. */
class RecordingBackend final : public platform::HidBackend
{
public:
    explicit RecordingBackend(platform::SimulatedHidBus& busToRecord) : bus(busToRecord) {}

    std::vector<platform::HidInterfaceInfo> enumerate() override { return bus.enumerate(); }
    platform::HidHandlePtr open(const std::string& path, platform::HidShare share, int* error) override
    {
        // Opening is the only call that is changed on its way to the bus. Listing and monitoring
        // need no wrapper, as no reports pass through them.
        auto handle = bus.open(path, share, error);
        return handle == nullptr ? nullptr : std::make_shared<RecordingHandle>(std::move(handle), traffic);
    }
    std::unique_ptr<platform::HidMonitor> startMonitor(platform::HidMonitorCallback callback, int* error) override
    {
        return bus.startMonitor(std::move(callback), error);
    }

    // One log for all handles opened here. They hold a reference to it, so they must be gone
    // before this backend is destroyed.
    Traffic traffic;

private:
    platform::SimulatedHidBus& bus;
};

//==============================================================================
// Descriptors of a device with these facts: one vendor collection of byte
// controls, the report id items only where the device numbers its reports.
Bytes reportDescriptorFor(const platform::VirtualHidDescription& d)
{
    // HID short items: usage page (two bytes, low byte first), usage, application collection,
    // logical minimum 0, logical maximum 255, report size 8 bits. The maximum takes the two-byte
    // form because a single 0xFF would be read as -1.
    Bytes out = { 0x06, static_cast<std::uint8_t>(d.usagePage), static_cast<std::uint8_t>(d.usagePage >> 8),
                  0x09, static_cast<std::uint8_t>(d.usage), 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08 };
    // Adds one report. The length counts the leading report id byte, so a length below 2 means
    // there is no data and no item is written.
    auto reportItems = [&](std::uint16_t length, std::uint8_t id, std::uint8_t main) {
        if (length < 2)
            return;
        if (id != 0)
            out.insert(out.end(), { 0x85, id });
        const unsigned count = length - 1u;
        // The low two bits of an item's first byte give its data size, so counts above 255 need
        // the 0x96 form. A length of 65 gives 95 40; a length of 1025 gives count 1024 and so 96
        // 00 04.
        if (count > 0xFF)
            out.insert(out.end(), { 0x96, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8) });
        else
            out.insert(out.end(), { 0x95, static_cast<std::uint8_t>(count) });
        // The usage is repeated for each report because local items lose their effect after a main
        // item. The final 0x02 marks the field as data, variable, absolute.
        out.insert(out.end(), { 0x09, 0x01, main, 0x02 });
    };
    // The last argument is the tag of the main item: 0x81 input, 0x91 output, 0xB1 feature.
    reportItems(d.inputReportLength, d.inputReportId, 0x81);
    reportItems(d.outputReportLength, d.outputReportId, 0x91);
    reportItems(d.featureReportLength, 0, 0xB1);
    // Closes the collection opened by A1 01.
    out.push_back(0xC0);
    return out;
}

// Layout of a USB string descriptor: total length in bytes, type 3, then UTF-16 with the low byte
// first. "QZ" gives 06 03 51 00 5A 00. The length byte has room for up to 126 code units.
Bytes stringDescriptorFor(const std::u16string& text)
{
    Bytes out = { static_cast<std::uint8_t>(2 + 2 * text.size()), 0x03 };
    for (const char16_t unit : text)
        out.insert(out.end(), { static_cast<std::uint8_t>(unit), static_cast<std::uint8_t>(unit >> 8) });
    return out;
}

void recordDescriptors(const std::string& name, const platform::VirtualHidDescription& d)
{
    writeSeed("HidReportDescriptor_fuzz", name, reportDescriptorFor(d));
    // String descriptor zero, the list of languages: four bytes long, type 3, one entry 0x0409 for
    // US English. It is the same for all devices, so later calls write the same content again.
    writeSeed("UsbStringDescriptor_fuzz", "languages", { 0x04, 0x03, 0x09, 0x04 });
    std::map<std::string, std::u16string> texts = { { "manufacturer", d.manufacturer },
                                                    { "product", d.product },
                                                    { "serial", d.serialNumber } };
    // Indexed strings get their number in the key, so index 4 becomes "string4" and ends up in the
    // file names.
    for (const auto& [index, text] : d.indexedStrings)
        texts["string" + std::to_string(index)] = text;
    for (const auto& [what, text] : texts)
    {
        // A text the device does not have gives no seed.
        if (text.empty())
            continue;
        writeSeed("UsbStringDescriptor_fuzz", name + "-" + what, stringDescriptorFor(text));
        // As sysfs shows it: the kernel's UTF-8 with a line end.
        Bytes utf8(text.begin(), text.end());
        utf8.push_back('\n');
        writeSeed("UsbStringDescriptor_fuzz", name + "-" + what + "-sysfs", utf8);
    }
}

//==============================================================================
// Wired: the replies a product sends to the updater of BootloaderReplies_fuzz.
const Bytes& wiredSeedImage()
{
    // Built on first use and kept until the program ends, so the pointer handed to the updater
    // stays valid. The bytes run 0, 7, 14 and wrap at 256: byte 37 is 259 - 256 = 3. As 7 is odd,
    // each run of 256 bytes holds every value once.
    static const Bytes image = [] {
        Bytes i(4096);
        for (std::size_t n = 0; n < i.size(); ++n)
            i[n] = static_cast<std::uint8_t>(n * 7);
        return i;
    }();
    return image;
}

struct WiredCase
{
    // Becomes the file name after "wired-", so it has to be unique. The name "update" also selects
    // the case that records the descriptors.
    const char* name;
    std::uint16_t pageSize;
    // Applied before the product is plugged in; empty for a well-behaved product.
    std::function<void(sim::VirtualWiredProduct&)> misbehave;
};

// Runs one whole update against a fresh bus and product, then writes the replies that were read as
// one seed. Nothing is carried over from one case to the next.
void recordWired(const WiredCase& c)
{
    platform::ManualClock clock(1000);
    platform::SimulatedHidBus bus;
    RecordingBackend recorder(bus);
    // The updater is not told which bus to use; it reaches the recorder through this selection,
    // which lasts until the end of the function.
    platform::ScopedHidBackend selected(recorder);

    // Product id 9 and the size 4096 have to agree with what the updater below is built with.
    const sim::VirtualWiredProduct::Model model{ "Seed", 9, 4096, c.pageSize, 0 };
    auto product = sim::VirtualWiredProduct::create(bus, model, 0x0109);
    // Mode and misbehaviour are set before plugIn, so the product shows them from its first
    // appearance on the bus.
    product->startInBootloader();
    if (c.misbehave)
        c.misbehave(*product);
    product->plugIn();
    // Path and report length are noted before the update starts, because in the vanishing cases
    // the product may be gone from the bus afterwards.
    const auto devices = bus.devices();
    const std::string path = devices.empty() ? std::string() : devices.front()->path();
    const std::uint16_t outputLength = devices.empty() ? 0 : devices.front()->description().outputReportLength;
    if (std::string(c.name) == "update")
        recordDescriptors("wired-bootloader", devices.front()->description());

    {
        CFirmwareUpdater updater(9, wiredSeedImage().data(), static_cast<std::uint32_t>(wiredSeedImage().size()));
        // Short limits, so that the cases in which the product goes silent or vanishes give up
        // soon.
        updater.timeLimits.reportMs = 100;
        updater.timeLimits.replyWindowMs = 300;
        std::atomic<int> progress{ -1 };
        // The restart follows only a successful update, as "vanish-at-restart" needs; its replies
        // belong to the seed too.
        if (updater.update(progress))
            updater.restartApplication();
    }
    // Handles still in this list refer to the recorder's log, which ends with this function, and
    // would be found again by the next case. They are closed and dropped here.
    for (auto& open : openHidDevices())
        open.close();
    openHidDevices().clear();

    // Two bytes of output report length (the target adds one), then the replies.
    const unsigned lengthField = outputLength > 0 ? outputLength - 1u : 0u;
    Bytes seed = { static_cast<std::uint8_t>(lengthField), static_cast<std::uint8_t>(lengthField >> 8) };
    // Only reports read from the product, joined without separators, in the order they arrived.
    for (const auto& reply : recorder.traffic.of(path, true))
        seed.insert(seed.end(), reply.begin(), reply.end());
    writeSeed("BootloaderReplies_fuzz", std::string("wired-") + c.name, seed);
    product.reset();
}

void recordWiredCases()
{
    using Step = sim::VirtualWiredProduct::Step;
    // Each case departs from the plain update in one respect. The 4096-byte image makes 4 pages of
    // 1024 bytes, 8 of 512, 16 of 256 or a single one of 4096, so the page sizes vary how often
    // the page steps repeat.
    const std::vector<WiredCase> cases = {
        { "update", 1024, nullptr },
        { "update-page-512", 512, nullptr },
        { "update-page-256", 256, nullptr },
        { "update-page-4096", 4096, nullptr },
        { "erase-refused", 1024, [](auto& p) { p.refuseEraseOf(2); } },
        { "page-size-0", 1024, [](auto& p) { p.setReportedPageSize(0); } },
        { "page-size-too-big", 1024, [](auto& p) { p.setReportedPageSize(2048); } },
        { "no-version", 1024, [](auto& p) { p.setNoVersionToReport(true); } },
        { "stale-replies", 1024, [](auto& p) { p.setStaleReplies(2); } },
        { "silent", 1024, [](auto& p) { p.setSilent(true); } },
        { "vanish-at-info", 1024, [](auto& p) { p.vanishAt(Step::info); } },
        { "vanish-at-erase", 1024, [](auto& p) { p.vanishAt(Step::erase, 1); } },
        { "vanish-at-page-data", 1024, [](auto& p) { p.vanishAt(Step::pageData, 3); } },
        { "vanish-at-restart", 1024, [](auto& p) { p.vanishAt(Step::bootloaderRestart); } },
    };
    for (const auto& c : cases)
        recordWired(c);

    // The application mode and the bootloader of every product, as they describe themselves.
    platform::SimulatedHidBus bus;
    for (const char* name : { "QZ-3", "Brisko", "Varnok Camtrel XR" })
    {
        // One product at a time: front() below has to be this one, so each is destroyed before the
        // next is created.
        auto product = sim::VirtualWiredProduct::createForProduct(bus, name, 0x0100);
        product->plugIn();
        // The number in the name is one below the bootloader's product id: 9 would give
        // "wired-application-8".
        recordDescriptors(std::string("wired-application-") + std::to_string(product->model().bootloaderProductId - 1),
                          bus.devices().front()->description());
        product.reset();
    }
}

//==============================================================================
// Wireless through the whole chain: the manager, its thread, the framework,
// the HID transport, a virtual Skylet behind a virtual HID interface.
struct Mail
{
    // Direction of the mail; it goes into the seed's name and decides whether a version reply is
    // saved for its own target.
    bool fromModule;
    std::uint8_t task;
    Bytes bytes;
};

class ConnectionWatch final : public RTXDeviceManagerListener
{
public:
    // Follows the latest state, so it can fall back to false when the module leaves, while
    // complete stays true once set.
    void rtxConnectionChanged(bool isConnected) override { connected = isConnected; }
    void rtxUpdateComplete() override { complete = true; }
    bool connected = false;
    bool complete = false;
};

// Runs the message loop in slices of 2 ms until the condition holds, so that messages posted to
// this thread are delivered meanwhile. The condition is tested before the limit: one that already
// holds returns true without waiting.
bool pumpUntil(const std::function<bool()>& condition, int limitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(limitMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    return true;
}

// The first two bytes, low byte first: 67 F0 gives 0xF067. A mail too short to hold them counts as
// 0.
std::uint16_t primitiveOf(const Bytes& mail) { return mail.size() < 2 ? 0 : static_cast<std::uint16_t>(mail[0] | mail[1] << 8); }

// Runs one session from plugging in to unplugging and records it at two levels: reports at the HID
// handles and mails at the module. Both are turned into seeds only after the manager's thread has
// been stopped.
void recordWireless(const std::string& name, const sim::VirtualRadioModule::Faults& faults, bool complete)
{
    platform::SimulatedHidBus bus;
    RecordingBackend recorder(bus);
    platform::ScopedHidBackend selected(recorder);

    std::mutex mailLock;
    std::vector<Mail> mails;
    const auto image = varnok::resources::fwuImageA();
    sim::VirtualSkylet::Options options;
    options.faults = faults;
    auto skylet = std::make_shared<sim::VirtualSkylet>(image.data, image.size, options);
    auto hid = std::make_shared<sim::VirtualRadioHidInterface>();
    // The mail handler below holds the skylet, so the skylet's sender may hold the interface only
    // weakly; two strong pointers would keep both alive for good.
    std::weak_ptr<sim::VirtualRadioHidInterface> weakHid = hid;
    skylet->setSender([&, weakHid](std::uint8_t task, const std::uint8_t* mail, std::size_t length) {
        {
            // The lock covers only the list and is released before the mail is passed on. Passing
            // it on can bring a mail the other way on the same thread, which would then wait for
            // its own lock.
            const std::lock_guard<std::mutex> hold(mailLock);
            mails.push_back({ true, task, Bytes(mail, mail + length) });
        }
        if (auto interface = weakHid.lock())
            interface->sendMail(task, mail, length);
    });
    hid->setMailHandler([&, skylet](std::uint8_t task, const std::uint8_t* mail, std::size_t length) {
        {
            const std::lock_guard<std::mutex> hold(mailLock);
            mails.push_back({ false, task, Bytes(mail, mail + length) });
        }
        skylet->receiveFromHost(task, mail, length);
    });

    ConnectionWatch watch;
    {
        RTXDeviceManager manager;
        // The listener is added before the thread starts and the module is plugged in after that,
        // so the watch cannot miss the connection.
        manager.addListener(&watch);
        manager.startDeviceThread();
        const std::string path = bus.plug(hid);
        if (name == "update")
        {
            recordDescriptors("radio", hid->description());
            recordDescriptors("radio-service", sim::makeServiceInterface()->description());
        }
        // Being connected is not enough: a version other than 0 shows that the module has answered
        // the version query, so that this answer is among the recorded mails.
        if (pumpUntil([&] { return watch.connected && manager.getFirmwareVersion() != 0; }, 20000))
        {
            manager.startUpdate();
            if (complete)
                pumpUntil([&] { return watch.complete; }, 60000);
            else  // a fault that stops the update: the traffic up to the standstill
                pumpUntil([&] { return watch.complete; }, 3000);
        }
        else
        {
            std::fprintf(stderr, "record_seeds: wireless case %s never connected\n", name.c_str());
        }
        // After these three steps no more traffic is expected, so the lists taken below are
        // complete.
        manager.removeListener(&watch);
        manager.stopDeviceThread();
        bus.unplug(*hid);

        // Frames: the first reports of the session, then the first report of
        // every kind of mail, then a run of output reports (a long frame).
        const auto input = recorder.traffic.of(path, true);
        // Seed layout: one byte with the report size, then up to count reports joined together,
        // fewer at the end of the list. Reports of 64 bytes give 0x40 first. Callers pass a list
        // that is not empty, with from inside it.
        auto reportsSeed = [](const std::vector<Bytes>& reports, std::size_t from, std::size_t count) {
            Bytes seed = { reports.empty() ? std::uint8_t{ 64 } : static_cast<std::uint8_t>(reports[from].size()) };
            for (std::size_t i = from; i < reports.size() && i < from + count; ++i)
                seed.insert(seed.end(), reports[i].begin(), reports[i].end());
            return seed;
        };
        if (!input.empty())
        {
            writeSeed("WinHidFrame_fuzz", name + "-input-start", reportsSeed(input, 0, 8));
            std::set<std::uint16_t> seen;
            for (std::size_t i = 0; i < input.size(); ++i)
            {
                // Report id, then the frame header of six bytes, then the mail.
                if (input[i].size() < 9 || input[i][1] != 0x10)
                    continue;
                // Position 7 is one byte of report id plus six of header. The size check above
                // guarantees that byte 8 exists.
                const auto primitive = static_cast<std::uint16_t>(input[i][7] | input[i][8] << 8);
                // Only the first report of each primitive starts a seed. The report after it goes
                // along, since a frame may run on into it.
                if (seen.insert(primitive).second)
                    writeSeed("WinHidFrame_fuzz", name + "-input-" + hex4(primitive), reportsSeed(input, i, 2));
            }
        }
        const auto output = recorder.traffic.of(path, false);
        if (!output.empty())
            writeSeed("WinHidFrame_fuzz", name + "-output", reportsSeed(output, 0, 24));
    }

    // Mails: one of each kind and length, both directions.
    std::set<std::pair<std::uint16_t, std::size_t>> seen;
    for (const auto& m : mails)
    {
        // The lock is not needed here any more: the manager is gone and the module unplugged.
        const auto primitive = primitiveOf(m.bytes);
        // The key has no direction, so if both sides send a mail of the same primitive and length,
        // only the first one is kept.
        if (!seen.insert({ primitive, m.bytes.size() }).second)
            continue;
        // The length is part of the name so that two lengths of one primitive do not overwrite
        // each other: "update-module-F067-12" beside "update-module-F067-20".
        const std::string mailName = name + (m.fromModule ? "-module-" : "-host-") + hex4(primitive) + "-"
                                     + std::to_string(m.bytes.size());
        // Byte 0: the decoded and the raw mail trace lines; byte 1: the task.
        Bytes seed = { 0x30, m.task };
        seed.insert(seed.end(), m.bytes.begin(), m.bytes.end());
        writeSeed("GfMailDeliver_fuzz", mailName, seed);
        // This target reads the bare mail, without the two bytes put in front above.
        if (m.fromModule && primitive == 0xF067)
            writeSeed("TarnVersionReply_fuzz", mailName, m.bytes);
    }
    // Errors are only reported; the seeds of the case stay.
    if (!skylet->errors().empty())
        std::fprintf(stderr, "record_seeds: wireless case %s: %s\n", name.c_str(), skylet->errors().front().c_str());
}

void recordWirelessCases()
{
    using Faults = sim::VirtualRadioModule::Faults;
    // The last argument tells whether the update is expected to finish. With true the recorder
    // waits up to 60 seconds for that, with false only 3.
    recordWireless("update", Faults{}, true);
    Faults f;
    f.singleChecksums = true;
    recordWireless("single-checksums", f, true);
    // Set back to the defaults before each case, so that faults do not pile up from one case to
    // the next.
    f = Faults{};
    f.oversizeRequests = true;
    f.unknownTransferRequests = true;
    f.pastImageRequest = true;
    recordWireless("odd-requests", f, true);
    f = Faults{};
    f.resetAfterBlocks = 2;
    recordWireless("module-reset", f, true);
    f = Faults{};
    f.vanishAfterBlocks = 2;
    recordWireless("unit-leaves", f, false);
    f = Faults{};
    f.refuseTerminalIdFeature = true;
    recordWireless("feature-refused", f, false);
}

//==============================================================================
// The update engine alone against a virtual module, serving the container of
// GfFwuMail_fuzz; the module's mails become that target's pieces.
const std::uint16_t fuzzPrimitives[] = { 0x4F01, 0x4F02, 0x4F05, 0x4F07, 0x4F09, 0x4F0B,
                                         0x4F0C, 0x4F0D, 0x4F11, 0xF0F4, 0x4F00, 0x4F13 };

// The driver's send function is a plain function pointer with no context argument, so it finds the
// module here. Set only while recordEngine runs.
sim::VirtualRadioModule* engineModule = nullptr;

// Where the engine's mails leave the framework: the payload goes straight to the virtual module.
// Without a module the mail is dropped.
std::uint8_t toModule(GfClassDescriptor*, GfMailHeader* mail)
{
    if (engineModule != nullptr)
        engineModule->receiveFromHost(GfMailPayload(mail), mail->length);
    return 1;
}

GfDriverClass engineDriver = { { GF_BASE_DRIVER, GF_DRIVER_BASE_VERSION, sizeof(GfDriverClass), "SeedDriver", 0x100,
                                 sizeof(GfDriverClass), nullptr, nullptr, 0, {} },
                               0, toModule, { nullptr, nullptr }, "", GF_ANY_DEVICE_ID, nullptr, nullptr };
// The components the framework runs with: the driver above, the trace and the update engine. The
// null pointer ends the list.
GfClassDescriptor* engineRegistry[] = { &engineDriver.common, &GfApiTrace.common, &GfFwu.component.common, nullptr };

void quiet(const char*, std::size_t) {}

// Connects the engine to a virtual module by direct calls, with no HID layer or thread between
// them, and moves time by hand. The pattern must match the container file that recordEngineCases
// has written.
void recordEngine(const std::string& name, const sim::VirtualRadioModule::Faults& faults, const std::string& pattern)
{
    platform::ManualClock clock(1000);
    const auto container = fwutest::fuzzServedContainer();
    sim::VirtualRadioModule::Unit unit;
    unit.deviceNr = 1;
    unit.deviceId = 0x0D9A007F;
    // Differs from the expected link date below, 0x22 against 0x23, so the unit does not already
    // have the version it is to be given.
    unit.linkDate = { 0x22, 0, 0, 0, 0 };
    unit.rangeStart = 0x80000;
    unit.rangeSize = 0x60000;
    unit.expectedLinkDate = { 0x23, 0, 0, 0, 0 };
    // The ranges end at 0x81003 and 0x90020, both inside the unit's 0x80000 to 0xE0000, with a gap
    // between them. Addresses, sizes and bytes have to match the served container.
    for (const auto& [address, size] : { std::pair<std::uint32_t, std::size_t>{ 0x80000, 0x1003 }, { 0x90000, 0x20 } })
    {
        sim::VirtualRadioModule::ImageRange range{ address, Bytes(size) };
        for (std::size_t i = 0; i < size; ++i)
            range.bytes[i] = static_cast<std::uint8_t>(i * 7);
        unit.expectedImage.push_back(std::move(range));
    }
    sim::VirtualRadioModule module({ unit }, faults);
    Bytes pieces;
    module.setSender([&pieces](std::uint8_t task, const std::uint8_t* mail, std::size_t length) {
        const Bytes copy(mail, mail + length);
        const auto primitive = primitiveOf(copy);
        // A piece is the primitive's index in the table, the payload length and the payload. A
        // 10-byte mail with 0x4F05 gives 02 08 and eight bytes. The order of the table is
        // therefore part of the seed format. Mails with another primitive or more than 255 payload
        // bytes give no piece but are still delivered.
        for (std::size_t i = 0; i < sizeof fuzzPrimitives / sizeof fuzzPrimitives[0]; ++i)
            if (fuzzPrimitives[i] == primitive && length - 2 <= 0xFF)
            {
                pieces.push_back(static_cast<std::uint8_t>(i));
                pieces.push_back(static_cast<std::uint8_t>(length - 2));
                pieces.insert(pieces.end(), copy.begin() + 2, copy.end());
            }
        // Delivered from a copy of its own that may be written to. The piece is stored before this
        // call, so mails that the module sends in answer to it follow in the right order.
        Bytes delivered = copy;
        GfMailDeliver(task, delivered.data(), static_cast<std::uint16_t>(delivered.size()));
    });
    engineModule = &module;

    GfTraceFlags.output = 0;
    // The registry has to be in place before GfInitialize. The path is added before the engine is
    // enabled, so that it has a file to offer from the start.
    GfSetRegistry(engineRegistry);
    GfInitialize();
    GfFwu.transferCounter = 0;  // as the target does before every run
    GfDriverPresence(&engineDriver, GF_DEVICE_PRESENT);
    GfFwu.CmdAddPath(&GfFwu, pattern.c_str());
    GfFwu.CmdEnable(&GfFwu, 1);
    // Each round lets the module work, moves the clock on by 4 seconds and lets expired timers
    // run. The limit of 8 rounds, 32 seconds of simulated time, ends the cases in which the update
    // never completes.
    for (int round = 0; round < 8 && module.completedUpdates() == 0; ++round)
    {
        module.run();
        clock.advanceMs(4000);
        GfTimerTick();
    }
    // Handles what the last timer tick has set off.
    module.run();
    // The module pointer is cleared only after the shutdown, so mails sent during it still find
    // the module, and before the module is destroyed.
    GfShutdown();
    engineModule = nullptr;
    writeSeed("GfFwuMail_fuzz", "engine-" + name, pieces);
}

void recordEngineCases()
{
    // A working folder for the engine, not a target; it is removed at the end so that only seeds
    // remain in the output.
    const fs::path folder = outputRoot / "engine-files";
    fs::create_directories(folder);
    fwutest::writeFile((folder / "a.fwu").string(), fwutest::fuzzServedContainer());
    const std::string pattern = (folder / "*.fwu").string();

    using Faults = sim::VirtualRadioModule::Faults;
    // The first case keeps all faults at their defaults, and each of the others sets a single one.
    std::vector<std::pair<std::string, Faults>> cases(9);
    cases[0].first = "update";
    cases[1] = { "single-checksums", {} };
    cases[1].second.singleChecksums = true;
    cases[2] = { "unknown-transfer", {} };
    cases[2].second.unknownTransferRequests = true;
    cases[3] = { "oversize", {} };
    cases[3].second.oversizeRequests = true;
    cases[4] = { "past-image", {} };
    cases[4].second.pastImageRequest = true;
    cases[5] = { "checksums-across-gaps", {} };
    cases[5].second.multiChecksumAcrossGaps = true;
    cases[6] = { "module-reset", {} };
    cases[6].second.resetAfterBlocks = 1;
    cases[7] = { "unit-leaves", {} };
    cases[7].second.vanishAfterBlocks = 1;
    cases[8] = { "enable-unconfirmed", {} };
    cases[8].second.unconfirmedEnableRequests = 2;
    for (const auto& [name, faults] : cases)
        recordEngine(name, faults, pattern);
    Faults refused;
    refused.refuseTerminalIdFeature = true;
    recordEngine("feature-refused", refused, pattern);
    fs::remove_all(folder);
}

//==============================================================================
// Containers: the served one whole, the carried ones with short ranges.
void recordContainers()
{
    writeSeed("FwuContainer_fuzz", "served", fwutest::fuzzServedContainer());
    const std::pair<const char*, varnok::resources::Blob> carried[] = { { "carried-a", varnok::resources::fwuImageA() },
                                                                         { "carried-b", varnok::resources::fwuImageB() } };
    for (const auto& [name, blob] : carried)
    {
        fwutest::Image images[2];
        // A container carries two banks and both are needed to build the short one. An invalid
        // bank ends the whole function, so containers later in the list are left out as well.
        for (int hi = 0; hi < 2; ++hi)
        {
            const auto bank = sim::readFwuBank(blob.data, blob.size, hi != 0);
            if (!bank.valid)
            {
                std::fprintf(stderr, "record_seeds: %s is not a valid container\n", name);
                return;
            }
            auto& image = images[hi];
            image.deviceId = bank.deviceId;
            image.start = bank.start;
            image.size = bank.size;
            std::copy(bank.linkDate.begin(), bank.linkDate.end(), image.linkDate);
            // Addresses, and above them the start and size of the image, stay as carried; only the
            // data is cut to at most 61 bytes. A range of 4096 bytes keeps 61, one of 20 keeps
            // all.
            for (const auto& range : bank.ranges)
                image.ranges.push_back({ range.address, Bytes(range.bytes.begin(),
                                                              range.bytes.begin()
                                                                  + static_cast<std::ptrdiff_t>(
                                                                      std::min<std::size_t>(range.bytes.size(), 61))) });
        }
        writeSeed("FwuContainer_fuzz", std::string(name) + "-short-ranges", fwutest::container(images[0], images[1]));
        // The header and the first range records as they are carried.
        writeSeed("FwuContainer_fuzz", std::string(name) + "-head",
                  Bytes(blob.data, blob.data + std::min<std::size_t>(blob.size, 1024)));
    }
}

// This program has no JUCE application object, so the creation hook returns null.
juce::JUCEApplicationBase* noApplication() { return nullptr; }
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    outputRoot = argv[1];
    fs::create_directories(outputRoot);

    // Set before JUCE is started, so that the hook is in place for all that follows.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    // Provides the message manager that pumpUntil runs; it has to live until the last wireless
    // case is done.
    juce::ScopedJuceInitialiser_GUI juce;
    // The radio side's trace lines would bury the recorder's own.
    GfTraceSink = quiet;
    recordWiredCases();
    recordContainers();
    recordEngineCases();
    recordWirelessCases();
    // Cases that went wrong have said so on stderr; they do not change the exit code.
    std::printf("record_seeds: %d seeds in %s\n", written, outputRoot.c_str());
    return 0;
}
