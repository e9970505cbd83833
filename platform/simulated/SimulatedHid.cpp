/*
 * Implements a HID bus in memory: devices are plugged into a shared state, opened by path, written
 * to, read from and watched for arrival and removal. An output report goes from a handle straight
 * to the device's own code on the writing thread; an input report is copied into the queue of each
 * open file, where readers wait for it. Monitors receive changes through a queue and report them
 * on their own thread. Locks nest in one direction: a handle's closeLock or a device's writeLock
 * first, then the bus's lock, then a file's lock, a plugLock or a monitor's queueLock.
 */
#include "platform/simulated/SimulatedHid.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <set>
#include <thread>

namespace platform
{
namespace simbus
{
// The kernel's limits, so that the simulation refuses what hidraw refuses.
constexpr std::size_t kQueuedReportsPerFile = 64;
constexpr std::size_t kMaxReportBytes = 4096;

/** One open of a device; duplicated handles share it and with it the queue
    of input reports, as duplicates of one open file do. */
struct SimOpenFile
{
    SimOpenFile(std::shared_ptr<VirtualHidDevice> d, HidShare s) : device(std::move(d)), share(s) {}

    const std::shared_ptr<VirtualHidDevice> device;
    const HidShare share;

    // Events are signalled and reset under this lock too where they mirror the queue, so that the
    // two cannot disagree.
    std::mutex lock;  // guards the fields below; taken after the bus's lock
    std::deque<std::vector<std::uint8_t>> queue;
    // Final for this open: a device plugged in again starts with no open files, and old handles
    // keep failing with ENODEV.
    bool unplugged = false;
    // Set to 1 by open, raised by duplicate and lowered by close; at 0 the file leaves the
    // device's list.
    int openHandles = 0;
    Event readable{ Event::Reset::manual };  // signalled while queue is not empty
    Event gone{ Event::Reset::manual };      // signalled once unplugged
};

// One device on the bus. It shares ownership of the device, and files has one entry for each
// successful open, not for each handle, since duplicates share an entry.
struct PluggedDevice
{
    std::shared_ptr<VirtualHidDevice> device;
    HidInterfaceInfo info;
    std::vector<std::shared_ptr<SimOpenFile>> files;
};

class SimMonitor;
} // namespace simbus

using namespace simbus;

// What the bus, its handles and its monitors share; each holds it by shared_ptr, so a handle can
// still be closed after the bus object is gone. The lock guards all the fields. The monitor
// pointers own nothing: a monitor adds itself when built and takes itself out when destroyed.
struct SimulatedHidBusState
{
    std::mutex lock;
    std::vector<PluggedDevice> plugged;
    int nextNumber = 0;
    std::vector<SimMonitor*> monitors;

    /** Hands one output report to its device, one write at a time. */
    static VirtualHidDevice::WriteOutcome deliver(VirtualHidDevice& device, const std::uint8_t* report,
                                                  std::size_t length)
    {
        // Only writeLock is held during the device's code, which may therefore call back into the
        // bus. It must not write to the same device from there, as this lock is not recursive.
        std::lock_guard<std::mutex> l(device.writeLock);
        return device.onOutputReport(report, length);
    }

    // Both find methods need the bus's lock held by the caller. The pointer leads into the vector
    // and is good only until a device is plugged or unplugged or the lock is released.
    PluggedDevice* find(const std::string& path)
    {
        for (auto& p : plugged)
            if (p.info.path == path)
                return &p;
        return nullptr;
    }
    PluggedDevice* find(const VirtualHidDevice& device)
    {
        for (auto& p : plugged)
            if (p.device.get() == &device)
                return &p;
        return nullptr;
    }
};

// ----------------------------------------------------------------------------
// Monitor

namespace simbus
{
// Turns changes of the bus into callbacks on a thread of its own. The bus only queues a notice, so
// plug and unplug never wait for a callback, and the callback runs with no lock held here and may
// use the bus itself.
class SimMonitor final : public HidMonitor
{
public:
    SimMonitor(std::shared_ptr<SimulatedHidBusState> busState, HidMonitorCallback cb)
        : bus(std::move(busState)), callback(std::move(cb))
    {
        // Snapshot and registration under one lock: nothing is missed or
        // reported twice between the first enumeration and the changes.
        std::lock_guard<std::mutex> busLock(bus->lock);
        for (const auto& p : bus->plugged)
            post(HidMonitorEvent::arrived, &p.info);
        // Queued behind the arrivals of the snapshot, so the callback hears of every device
        // already present before this mark.
        post(HidMonitorEvent::initialEnumerationDone, nullptr);
        bus->monitors.push_back(this);
    }

    /** Started apart from the constructor so that the object is complete first. */
    void start() { thread = std::thread([this] { run(); }); }

    ~SimMonitor() override
    {
        {
            // Leaving the list comes first: post runs under the same lock, so after this block no
            // bus thread can reach the object being destroyed.
            std::lock_guard<std::mutex> busLock(bus->lock);
            auto& m = bus->monitors;
            m.erase(std::remove(m.begin(), m.end(), this), m.end());
        }
        stop.signal();
        // Waits for a callback in progress to return. For that reason the monitor must not be
        // destroyed from inside its own callback, which runs on the thread joined here.
        if (thread.joinable())
            thread.join();
    }

    /** Called with the bus's lock held. */
    void post(HidMonitorEvent event, const HidInterfaceInfo* info)
    {
        std::lock_guard<std::mutex> l(queueLock);
        // The info is copied, since the bus may erase its entry before the monitor thread gets to
        // the notice.
        pending.push_back({ event, info != nullptr ? *info : HidInterfaceInfo{}, info != nullptr });
        wake.signal();
    }

private:
    struct Notice
    {
        HidMonitorEvent event;
        HidInterfaceInfo info;
        bool hasInfo;
    };

    void run()
    {
        Event* events[] = { &stop, &wake };
        for (;;)
        {
            // Index 1 is wake; stop, or a wait that fails, ends the thread.
            if (waitAny(events, 2, kWaitForever) != 1)
                return;
            // The queue is drained to the end on each wake, because wake resets itself and several
            // posts may leave only one signal behind.
            for (;;)
            {
                Notice n;
                {
                    std::lock_guard<std::mutex> l(queueLock);
                    if (pending.empty())
                        break;
                    n = std::move(pending.front());
                    pending.pop_front();
                }
                // Looked at before each notice, so that notices still queued at a stop are dropped
                // rather than delivered.
                if (stop.isSignalled())
                    return;
                deliver(n);
            }
        }
    }

    void deliver(const Notice& n)
    {
        // Keeps arrivals and removals in pairs for each path: a second arrival of a known path and
        // a removal of an unknown one are swallowed. The enumeration mark passes both tests.
        if (n.event == HidMonitorEvent::arrived && !known.insert(n.info.path).second)
            return;
        if (n.event == HidMonitorEvent::removed && known.erase(n.info.path) == 0)
            return;
        // The pointer leads into the notice held by run, so the callback has to copy what it wants
        // to keep.
        callback(n.event, n.hasInfo ? &n.info : nullptr);
    }

    const std::shared_ptr<SimulatedHidBusState> bus;
    const HidMonitorCallback callback;
    Event stop{ Event::Reset::manual };
    Event wake{ Event::Reset::automatic };
    std::mutex queueLock;
    std::deque<Notice> pending;
    std::set<std::string> known;  // monitor thread only
    std::thread thread;
};

// ----------------------------------------------------------------------------
// Handles

class SimHandle final : public HidHandle
{
public:
    // Does not count itself: whoever builds a handle has already raised openHandles for it, and
    // close lowers the count once.
    SimHandle(std::shared_ptr<SimulatedHidBusState> busState, std::shared_ptr<SimOpenFile> f,
              std::string p)
        : bus(std::move(busState)), file(std::move(f)), openedPath(std::move(p))
    {
    }

    ~SimHandle() override { close(); }

    const std::string& path() const override { return openedPath; }
    bool isOpen() const override { return !closed.isSignalled(); }

    void close() override
    {
        // Makes a second close, such as the one from the destructor, return early instead of
        // lowering the count twice.
        std::lock_guard<std::mutex> l(closeLock);
        if (closed.isSignalled())
            return;
        // Signalled before the other locks are taken, so that waiting calls are released without
        // delay.
        closed.signal();  // wakes reads and writes in progress
        std::lock_guard<std::mutex> busLock(bus->lock);
        std::lock_guard<std::mutex> fileLock(file->lock);
        // Only the last duplicate takes the file off the device, which is what frees an exclusive
        // open. After an unplug the device is no longer found and there is nothing to take off.
        if (--file->openHandles == 0)
            if (auto* p = bus->find(*file->device))
                p->files.erase(std::remove(p->files.begin(), p->files.end(), file), p->files.end());
    }

    HidHandlePtr duplicate(int* error) override
    {
        // Holding closeLock keeps this handle open meanwhile, so the count is at least 1 and the
        // file cannot leave the device's list before the new handle is counted.
        std::lock_guard<std::mutex> l(closeLock);
        if (closed.isSignalled())
            return fail(error, EBADF);
        {
            std::lock_guard<std::mutex> fileLock(file->lock);
            ++file->openHandles;
        }
        if (error != nullptr)
            *error = 0;
        return std::make_shared<SimHandle>(bus, file, openedPath);
    }

    int getAttributes(HidAttributes& out) override
    {
        if (const int e = usable())
            return e;
        const auto& d = facts();
        out = { d.vendorId, d.productId, d.releaseNumber };
        return 0;
    }

    int getCapabilities(HidCapabilities& out) override
    {
        if (const int e = usable())
            return e;
        const auto& d = facts();
        out.usagePage = d.usagePage;
        out.usage = d.usage;
        out.inputReportLength = d.inputReportLength;
        out.outputReportLength = d.outputReportLength;
        out.featureReportLength = d.featureReportLength;
        out.inputReportId = d.inputReportId;
        out.outputReportId = d.outputReportId;
        return 0;
    }

    int getManufacturerString(std::u16string& out) override { return text(facts().manufacturer, out); }
    int getProductString(std::u16string& out) override { return text(facts().product, out); }
    int getSerialNumberString(std::u16string& out) override { return text(facts().serialNumber, out); }

    int getIndexedString(std::uint8_t index, std::u16string& out) override
    {
        if (const int e = usable())
            return e;
        const auto& strings = facts().indexedStrings;
        const auto it = strings.find(index);
        if (it == strings.end())
            return ENOENT;
        out = it->second;
        return 0;
    }

    int getInputBufferCount(std::uint32_t& out) override
    {
        if (const int e = usable())
            return e;
        // The nominal size of the queue; one place is kept free, so 63 reports fit.
        out = static_cast<std::uint32_t>(kQueuedReportsPerFile);
        return 0;
    }

    int setInputBufferCount(std::uint32_t) override
    {
        if (const int e = usable())
            return e;
        return ENOTSUP;
    }

    HidIoResult writeReport(const std::uint8_t* report, std::size_t length, std::uint32_t timeoutMs,
                            Event* const* stopEvents, int stopCount) override
    {
        if (const int e = usable())
            return failed(e);
        if (report == nullptr || length == 0 || length > kMaxReportBytes)
            return failed(EINVAL);
        // Two places of the wait array are taken by the handle's own events; the caller's stops
        // get the rest.
        if (stopCount < 0 || stopCount > kMaxWaitEvents - 2 || (stopCount > 0 && stopEvents == nullptr))
            return failed(EINVAL);

        // The device's code runs to its end on this thread. timeoutMs and the stops come into play
        // only once it has answered stall.
        switch (SimulatedHidBusState::deliver(*file->device, report, length))
        {
            case VirtualHidDevice::WriteOutcome::accept:
            {
                HidIoResult r;
                r.status = HidIoStatus::done;
                r.bytes = length;
                return r;
            }
            case VirtualHidDevice::WriteOutcome::fail:
                return failed(EPIPE);
            case VirtualHidDevice::WriteOutcome::stall:
                break;
        }
        // The transfer never completes; only the limit, a stop, a close or an
        // unplug ends the wait.
        Event* waits[kMaxWaitEvents] = { &closed, &file->gone };
        for (int i = 0; i < stopCount; ++i)
            waits[2 + i] = stopEvents[i];
        const int which = waitAny(waits, 2 + stopCount, timeoutMs);
        return afterWait(which);
    }

    HidIoResult readReport(std::uint8_t* buffer, std::size_t capacity, std::uint32_t timeoutMs,
                           Event* const* stopEvents, int stopCount) override
    {
        // Only the close is tested here; the loop tests for an unplug under the same lock as the
        // queue.
        if (closed.isSignalled())
            return failed(EBADF);
        if (buffer == nullptr || capacity == 0)
            return failed(EINVAL);
        if (stopCount < 0 || stopCount > kMaxWaitEvents - 2 || (stopCount > 0 && stopEvents == nullptr))
            return failed(EINVAL);

        // gone is not needed here, because an unplug signals readable as well.
        Event* waits[kMaxWaitEvents] = { &closed, &file->readable };
        for (int i = 0; i < stopCount; ++i)
            waits[2 + i] = stopEvents[i];
        // One deadline for the whole call, however often the wait wakes.
        const auto start = std::chrono::steady_clock::now();
        for (;;)
        {
            {
                // The queue is looked at before any wait, so a report already there is returned
                // even with a timeout of 0.
                std::lock_guard<std::mutex> l(file->lock);
                if (file->unplugged)
                    return failed(ENODEV);
                if (!file->queue.empty())
                {
                    const auto report = std::move(file->queue.front());
                    file->queue.pop_front();
                    // Reset under the file's lock, under which pushInputReport also signals.
                    // Outside it, a report pushed in between could lose its signal and leave a
                    // reader waiting.
                    if (file->queue.empty())
                        file->readable.reset();
                    HidIoResult r;
                    r.status = HidIoStatus::done;
                    // One call takes one whole report off the queue: with a capacity of 16, a
                    // report of 64 bytes yields 16 and the other 48 are gone.
                    r.bytes = std::min(capacity, report.size());
                    std::copy_n(report.begin(), r.bytes, buffer);
                    return r;
                }
            }
            std::uint32_t left = kWaitForever;
            if (timeoutMs != kWaitForever)
            {
                const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
                // With a limit of 100 ms and 30 ms spent, the next wait gets 70; once the limit is
                // reached it gets 0 and does not wrap below zero.
                left = spent >= timeoutMs ? 0 : static_cast<std::uint32_t>(timeoutMs - spent);
            }
            const int which = waitAny(waits, 2 + stopCount, left);
            // Index 1 means that readable was signalled, yet a duplicate handle may have taken the
            // report first. The loop looks at the queue again instead of trusting the wake.
            if (which != 1)
                return afterWait(which);
        }
    }

private:
    static HidHandlePtr fail(int* error, int code)
    {
        if (error != nullptr)
            *error = code;
        return nullptr;
    }

    static HidIoResult failed(int code)
    {
        HidIoResult r;
        r.status = HidIoStatus::failed;
        r.error = code;
        return r;
    }

    /** Maps a wait on {closed, readable-or-gone, stops...} to a result. */
    HidIoResult afterWait(int which)
    {
        HidIoResult r;
        if (which == kWaitTimedOut)
        {
            r.status = HidIoStatus::timedOut;
            r.error = ETIMEDOUT;
        }
        else if (which == 0)
            r = failed(EBADF);
        else if (which == 1)
            r = failed(ENODEV);
        else if (which >= 2)
        {
            r.status = HidIoStatus::stopped;
            // Turned back into the caller's numbering: wait index 3 is stopEvents[1].
            r.stopIndex = which - 2;
        }
        else
            r = failed(EINVAL);
        return r;
    }

    // Returns 0 or the errno to report, a close going before an unplug. The answer describes this
    // moment only; either may happen right after it.
    int usable()
    {
        if (closed.isSignalled())
            return EBADF;
        std::lock_guard<std::mutex> l(file->lock);
        return file->unplugged ? ENODEV : 0;
    }

    // Needs no lock: the description is const for the life of the device, and the file keeps the
    // device alive even after an unplug.
    const VirtualHidDescription& facts() const { return file->device->description(); }

    int text(const std::u16string& value, std::u16string& out)
    {
        if (const int e = usable())
            return e;
        // An empty text stands for a string the device does not have, so the caller gets ENOENT
        // and out stays as it was.
        if (value.empty())
            return ENOENT;
        out = value;
        return 0;
    }

    const std::shared_ptr<SimulatedHidBusState> bus;
    const std::shared_ptr<SimOpenFile> file;
    const std::string openedPath;
    std::mutex closeLock;
    Event closed{ Event::Reset::manual };
};
} // namespace simbus

// ----------------------------------------------------------------------------
// Devices

VirtualHidDevice::VirtualHidDevice(VirtualHidDescription description) : facts(std::move(description)) {}

VirtualHidDevice::~VirtualHidDevice() = default;

void VirtualHidDevice::pushInputReport(const std::uint8_t* report, std::size_t length)
{
    if (report == nullptr || length == 0)
        return;
    std::shared_ptr<SimulatedHidBusState> bus;
    {
        // plugLock is released again before the bus's lock is taken. Holding it across would turn
        // round the order used by plug and could deadlock with it.
        std::lock_guard<std::mutex> l(plugLock);
        bus = busState.lock();
    }
    if (bus == nullptr)
        return;
    std::lock_guard<std::mutex> busLock(bus->lock);
    auto* p = bus->find(*this);
    // The device may have been unplugged between the two locks, so its entry is looked up afresh.
    if (p == nullptr)
        return;
    for (auto& file : p->files)
    {
        std::lock_guard<std::mutex> l(file->lock);
        // As hidraw: one place of the queue always stays free, and a report
        // that finds no room is the one lost.
        if (file->queue.size() >= kQueuedReportsPerFile - 1)
            continue;
        // Each open gets its own copy, while duplicates of one open compete for the same one.
        file->queue.emplace_back(report, report + length);
        file->readable.signal();
    }
}

bool VirtualHidDevice::isPlugged() const
{
    std::lock_guard<std::mutex> l(plugLock);
    // The path is set by plug and cleared by unplug together with busState, so it serves as the
    // plugged mark.
    return !busPath.empty();
}

std::string VirtualHidDevice::path() const
{
    std::lock_guard<std::mutex> l(plugLock);
    return busPath;
}

int VirtualHidDevice::openHandleCount() const
{
    std::shared_ptr<SimulatedHidBusState> bus;
    {
        std::lock_guard<std::mutex> l(plugLock);
        bus = busState.lock();
    }
    if (bus == nullptr)
        return 0;
    // As in pushInputReport, taken only after plugLock is released. The sum counts duplicates one
    // by one: an open with two duplicates gives 3.
    std::lock_guard<std::mutex> busLock(bus->lock);
    int count = 0;
    if (auto* p = bus->find(*this))
        for (auto& file : p->files)
        {
            std::lock_guard<std::mutex> l(file->lock);
            count += file->openHandles;
        }
    return count;
}

EchoHidDevice::EchoHidDevice(VirtualHidDescription description) : VirtualHidDevice(std::move(description)) {}

VirtualHidDevice::WriteOutcome EchoHidDevice::onOutputReport(const std::uint8_t* report, std::size_t length)
{
    {
        // Released before the answer is pushed, so received never waits on the bus.
        std::lock_guard<std::mutex> l(receivedLock);
        reports.emplace_back(report, report + length);
    }
    const std::size_t inputLength = description().inputReportLength;
    if (answering.load() && inputLength > 0)
    {
        // With an input length of 8, a report of 5 bytes gives the input id, its 4 bytes after the
        // id and 3 zeros; one of 20 bytes gives the id and 7 bytes. length must be at least 1, or
        // the subtraction below wraps; writeReport refuses empty reports.
        std::vector<std::uint8_t> answer(inputLength, 0);
        answer[0] = description().inputReportId;
        std::copy_n(report + 1, std::min(length, inputLength) - 1, answer.begin() + 1);
        pushInputReport(answer);
    }
    return WriteOutcome::accept;
}

std::vector<std::vector<std::uint8_t>> EchoHidDevice::received() const
{
    std::lock_guard<std::mutex> l(receivedLock);
    return reports;
}

// ----------------------------------------------------------------------------
// Bus

SimulatedHidBus::SimulatedHidBus() : state(std::make_shared<SimulatedHidBusState>()) {}

SimulatedHidBus::~SimulatedHidBus()
{
    // devices returns a copied list, so unplug can erase entries from the bus while the loop runs.
    // The copy also keeps each device alive during its own unplug.
    for (auto& device : devices())
        unplug(*device);
}

std::string SimulatedHidBus::plug(std::shared_ptr<VirtualHidDevice> device)
{
    if (device == nullptr)
        return {};
    std::lock_guard<std::mutex> busLock(state->lock);
    std::lock_guard<std::mutex> l(device->plugLock);
    // Tested under plugLock, which stays held until the new path is set, so two threads plugging
    // one device cannot both add it.
    if (!device->busPath.empty())
        return device->busPath;

    const int number = state->nextNumber++;
    const auto& d = device->description();
    PluggedDevice p;
    p.device = device;
    p.info.path = "sim:hidraw" + std::to_string(number);
    char identity[64];
    // The ids are 16 bits wide and take four digits each, so the text has at most 32 characters
    // even with a ten-digit number, and fits.
    std::snprintf(identity, sizeof identity, "sim#VID_%04X&PID_%04X#%d", d.vendorId, d.productId, number);
    p.info.identity = identity;
    p.info.vendorId = d.vendorId;
    p.info.productId = d.productId;
    p.info.releaseNumber = d.releaseNumber;
    p.info.usagePage = d.usagePage;

    // Held weakly by the device: the state owns the plugged device, and a strong reference back
    // would keep both alive for good.
    device->busState = state;
    device->busPath = p.info.path;
    state->plugged.push_back(std::move(p));
    // Still under the bus's lock, so a monitor being built either finds the device in its snapshot
    // or is in this list, not both.
    for (auto* m : state->monitors)
        m->post(HidMonitorEvent::arrived, &state->plugged.back().info);
    return device->busPath;
}

void SimulatedHidBus::unplug(VirtualHidDevice& device)
{
    std::lock_guard<std::mutex> busLock(state->lock);
    auto it = std::find_if(state->plugged.begin(), state->plugged.end(),
                           [&](const PluggedDevice& p) { return p.device.get() == &device; });
    if (it == state->plugged.end())
        return;
    for (auto& file : it->files)
    {
        std::lock_guard<std::mutex> l(file->lock);
        // Set before the events are signalled and under the file's lock, so a woken reader finds
        // the mark and an empty queue.
        file->unplugged = true;
        file->queue.clear();
        // Ends writes that wait on a stalled transfer.
        file->gone.signal();
        file->readable.signal();  // wakes readers, who then see the unplug
    }
    // Has to come before the erase below, which invalidates the entry that the info is read from.
    for (auto* m : state->monitors)
        m->post(HidMonitorEvent::removed, &it->info);
    {
        std::lock_guard<std::mutex> l(device.plugLock);
        device.busState.reset();
        device.busPath.clear();
    }
    // The device may be owned only by the bus: let it go after the locks.
    auto keep = std::move(it->device);
    state->plugged.erase(it);
    (void)keep;
}

std::vector<std::shared_ptr<VirtualHidDevice>> SimulatedHidBus::devices() const
{
    std::lock_guard<std::mutex> busLock(state->lock);
    std::vector<std::shared_ptr<VirtualHidDevice>> result;
    for (const auto& p : state->plugged)
        result.push_back(p.device);
    return result;
}

std::vector<HidInterfaceInfo> SimulatedHidBus::enumerate()
{
    ++enumerations;
    std::lock_guard<std::mutex> busLock(state->lock);
    std::vector<HidInterfaceInfo> result;
    result.reserve(state->plugged.size());
    for (const auto& p : state->plugged)
        result.push_back(p.info);
    return result;
}

HidHandlePtr SimulatedHidBus::open(const std::string& path, HidShare share, int* error)
{
    auto fail = [error](int code) -> HidHandlePtr {
        if (error != nullptr)
            *error = code;
        return nullptr;
    };
    std::lock_guard<std::mutex> busLock(state->lock);
    auto* p = state->find(path);
    if (p == nullptr)
        return fail(ENOENT);
    // Asked before the sharing test, so a device set to refuse gives its own code even when EBUSY
    // would also apply.
    if (const int refusal = p->device->openRefusal())
        return fail(refusal);
    // An exclusive open needs a device with no open file, and an existing exclusive file turns
    // away every newcomer. Two opens that are both not exclusive can stand side by side.
    for (const auto& file : p->files)
        if (share == HidShare::exclusive || file->share == HidShare::exclusive)
            return fail(EBUSY);

    // The test above and the entry below happen under one hold of the bus's lock, so two exclusive
    // opens cannot both succeed.
    auto file = std::make_shared<SimOpenFile>(p->device, share);
    file->openHandles = 1;
    p->files.push_back(file);
    if (error != nullptr)
        *error = 0;
    return std::make_shared<SimHandle>(state, std::move(file), path);
}

std::unique_ptr<HidMonitor> SimulatedHidBus::startMonitor(HidMonitorCallback callback, int* error)
{
    if (!callback)
    {
        if (error != nullptr)
            *error = EINVAL;
        return nullptr;
    }
    // The monitor is registered from here on; changes that come before start are queued and
    // delivered once the thread runs.
    auto monitor = std::make_unique<SimMonitor>(state, std::move(callback));
    monitor->start();
    if (error != nullptr)
        *error = 0;
    return monitor;
}
} // namespace platform
