// The real HID backend: hidraw nodes, found and described through libudev.
//
// What each interface tells the rest of the program, and where it comes from:
// - path: the hidraw device node (/dev/hidrawN);
// - identity, vendor and product id, release number: the USB device parent's
//   idVendor, idProduct and bcdDevice (HID_ID of the hid parent for devices
//   that are not on USB, whose release number is then 0);
// - usage page and report facts: the report descriptor, read from sysfs for
//   the enumeration and with HIDIOCGRDESC on an open handle;
// - manufacturer, product and serial: the USB device parent's sysfs texts;
// - indexed strings: a GET_DESCRIPTOR control transfer on the USB device node
//   (/dev/bus/usb/BBB/DDD), which hidraw itself cannot ask for.
//
// "Exclusive" opens are advisory: flock(LOCK_EX) against flock(LOCK_SH) of
// shared opens. It keeps instances of this program apart; a program that
// does not lock the node is neither kept out nor noticed.
//
// hidraw writes are synchronous in the kernel (an interrupt OUT transfer or
// SET_REPORT, bounded there by 5 s): the write limit bounds the wait until the
// node accepts the report, a stop event can end only that wait.
#include "platform/CallGate.h"
#include "platform/Hid.h"
#include "platform/HidReportDescriptor.h"
#include "platform/linux/PollWait.h"
#include "platform/UsbStringDescriptor.h"

#include <libudev.h>
#include <linux/hidraw.h>
#include <linux/usbdevice_fs.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace platform
{
namespace
{
constexpr std::uint32_t kHidrawQueuedReports = 64;    // the kernel's per-file queue
constexpr std::size_t kMaxReportBytes = 4096;          // HID_MAX_BUFFER_SIZE
constexpr unsigned kControlTimeoutMs = 1000;
constexpr std::uint8_t kUsbGetDescriptor = 6;
constexpr std::uint8_t kUsbDeviceToHost = 0x80;
constexpr std::uint16_t kStringDescriptor = 0x0300;

// ----------------------------------------------------------------------------
// Small owners of C resources

struct Udev
{
    udev* u = udev_new();
    ~Udev()
    {
        if (u != nullptr)
            udev_unref(u);
    }
};

struct UdevDevice
{
    udev_device* d = nullptr;
    explicit UdevDevice(udev_device* device) : d(device) {}
    ~UdevDevice()
    {
        if (d != nullptr)
            udev_device_unref(d);
    }
    UdevDevice(const UdevDevice&) = delete;
    UdevDevice& operator=(const UdevDevice&) = delete;
};

struct Fd
{
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// ----------------------------------------------------------------------------
// Facts from sysfs and udev

/** Four hexadecimal digits at most, nothing else but trailing blanks. */
bool parseHex16(const char* text, std::uint16_t& out)
{
    if (text == nullptr || *text == '\0')
        return false;
    std::uint32_t value = 0;
    int digits = 0;
    const char* c = text;
    for (; *c != '\0' && *c != '\n' && *c != ' '; ++c)
    {
        int d;
        if (*c >= '0' && *c <= '9')
            d = *c - '0';
        else if (*c >= 'a' && *c <= 'f')
            d = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'F')
            d = *c - 'A' + 10;
        else
            return false;
        if (++digits > 8)
            return false;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    if (digits == 0 || value > 0xFFFF)
        return false;
    out = static_cast<std::uint16_t>(value);
    return true;
}

/** HID_ID is "bus:vendor:product" in hex, e.g. "0003:00002A3C:00000001". */
bool parseHidId(const char* text, std::uint16_t& vendorId, std::uint16_t& productId)
{
    if (text == nullptr)
        return false;
    unsigned bus = 0, vendor = 0, product = 0;
    char tail = 0;
    if (std::sscanf(text, "%x:%x:%x%c", &bus, &vendor, &product, &tail) != 3)
        return false;
    if (vendor > 0xFFFF || product > 0xFFFF)
        return false;
    vendorId = static_cast<std::uint16_t>(vendor);
    productId = static_cast<std::uint16_t>(product);
    return true;
}

udev_device* usbDeviceOf(udev_device* hidraw)
{
    return udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
}

udev_device* hidDeviceOf(udev_device* hidraw)
{
    return udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
}

bool readIds(udev_device* hidraw, HidAttributes& out)
{
    if (udev_device* usb = usbDeviceOf(hidraw))
    {
        HidAttributes a;
        if (parseHex16(udev_device_get_sysattr_value(usb, "idVendor"), a.vendorId)
            && parseHex16(udev_device_get_sysattr_value(usb, "idProduct"), a.productId))
        {
            if (!parseHex16(udev_device_get_sysattr_value(usb, "bcdDevice"), a.versionNumber))
                a.versionNumber = 0;
            out = a;
            return true;
        }
    }
    if (udev_device* hid = hidDeviceOf(hidraw))
    {
        HidAttributes a;
        if (parseHidId(udev_device_get_property_value(hid, "HID_ID"), a.vendorId, a.productId))
        {
            out = a;
            return true;
        }
    }
    return false;
}

/** The report descriptor as sysfs keeps it, without opening the node. */
bool readSysfsReportDescriptor(udev_device* hidraw, HidCapabilities& caps)
{
    udev_device* hid = hidDeviceOf(hidraw);
    const char* sys = hid != nullptr ? udev_device_get_syspath(hid) : nullptr;
    if (sys == nullptr)
        return false;
    const std::string file = std::string(sys) + "/report_descriptor";
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.fd < 0)
        return false;
    std::uint8_t buffer[HID_MAX_DESCRIPTOR_SIZE];
    std::size_t got = 0;
    while (got < sizeof buffer)
    {
        const ssize_t n = ::read(fd.fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    parseHidReportDescriptor(buffer, got, caps);
    return got > 0;
}

bool describe(udev_device* hidraw, HidInterfaceInfo& info)
{
    const char* node = udev_device_get_devnode(hidraw);
    HidAttributes ids;
    if (node == nullptr || !readIds(hidraw, ids))
        return false;
    info.path = node;
    info.vendorId = ids.vendorId;
    info.productId = ids.productId;
    info.releaseNumber = ids.versionNumber;
    info.identity = "hid#" + hidMatchText(ids.vendorId, ids.productId) + "#" + info.path;
    HidCapabilities caps;
    info.usagePage = readSysfsReportDescriptor(hidraw, caps) ? caps.usagePage : 0;
    return true;
}

/** Every hidraw interface present. With unsettled, the paths of those that
    udev has not finished setting up (their access rights may still be
    missing) are listed there too. */
std::vector<HidInterfaceInfo> enumerateWith(udev* u, std::set<std::string>* unsettled = nullptr)
{
    std::vector<HidInterfaceInfo> result;
    udev_enumerate* e = udev_enumerate_new(u);
    if (e == nullptr)
        return result;
    udev_enumerate_add_match_subsystem(e, "hidraw");
    udev_enumerate_scan_devices(e);
    for (udev_list_entry* entry = udev_enumerate_get_list_entry(e); entry != nullptr;
         entry = udev_list_entry_get_next(entry))
    {
        UdevDevice device(udev_device_new_from_syspath(u, udev_list_entry_get_name(entry)));
        HidInterfaceInfo info;
        if (device.d != nullptr && describe(device.d, info))
        {
            if (unsettled != nullptr && udev_device_get_is_initialized(device.d) == 0)
                unsettled->insert(info.path);
            result.push_back(std::move(info));
        }
    }
    udev_enumerate_unref(e);
    return result;
}

/** The udev device of a node path we handed out (/dev/hidrawN). */
udev_device* hidrawDeviceFor(udev* u, const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return udev_device_new_from_subsystem_sysname(u, "hidraw", name.c_str());
}

/** The report descriptor of an open hidraw node. */
int readReportDescriptor(int fd, std::vector<std::uint8_t>& out)
{
    int size = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0)
        return errno;
    if (size < 0 || size > HID_MAX_DESCRIPTOR_SIZE)
        return EPROTO;
    auto descriptor = std::make_unique<hidraw_report_descriptor>();
    descriptor->size = static_cast<std::uint32_t>(size);
    if (::ioctl(fd, HIDIOCGRDESC, descriptor.get()) < 0)
        return errno;
    // The answer's own size field is device side too: never past the buffer.
    const std::size_t bytes = std::min<std::size_t>(descriptor->size, static_cast<std::size_t>(size));
    out.assign(descriptor->value, descriptor->value + bytes);
    return 0;
}

// ----------------------------------------------------------------------------
// Handles

class LinuxHidHandle final : public HidHandle
{
public:
    /** unnumbered: the device uses no report ids, so hidraw hands its input
        reports over without the id byte that every caller expects first. */
    LinuxHidHandle(int descriptor, std::string p, bool unnumberedReports)
        : fd(descriptor), openedPath(std::move(p)), unnumbered(unnumberedReports)
    {
    }
    ~LinuxHidHandle() override { close(); }

    /** A handle whose wake-up event could not be made could not end a wait
        when closed: such a handle is not handed out. Takes the descriptor
        in every case. */
    static HidHandlePtr make(int descriptor, std::string p, bool unnumberedReports, int* error)
    {
        auto handle = std::make_shared<LinuxHidHandle>(descriptor, std::move(p), unnumberedReports);
        if (!handle->wake.valid())
            return fail(error, EMFILE);
        if (error != nullptr)
            *error = 0;
        return handle;
    }

    const std::string& path() const override { return openedPath; }

    bool isOpen() const override { return gate.isOpen(); }

    void close() override
    {
        // The descriptor is released only when nobody polls or reads it any
        // more, so that its number cannot be reused under a running call.
        gate.close([this] { wake.signal(); },
                   [this]
                   {
                       ::close(fd);
                       fd = -1;
                   });
    }

    HidHandlePtr duplicate(int* error) override
    {
        Use use(gate);
        if (!use)
            return fail(error, EBADF);
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return fail(error, errno);
        return make(copy, openedPath, unnumbered, error);
    }

    int getAttributes(HidAttributes& out) override
    {
        Use use(gate);
        if (!use)
            return EBADF;
        Udev u;
        UdevDevice device(u.u != nullptr ? hidrawDeviceFor(u.u, openedPath) : nullptr);
        if (device.d == nullptr)
            return ENODEV;
        return readIds(device.d, out) ? 0 : ENODEV;
    }

    int getCapabilities(HidCapabilities& out) override
    {
        Use use(gate);
        if (!use)
            return EBADF;
        std::vector<std::uint8_t> descriptor;
        if (const int e = readReportDescriptor(fd, descriptor))
            return e;
        HidCapabilities caps;
        parseHidReportDescriptor(descriptor.data(), descriptor.size(), caps);
        out = caps;
        return 0;
    }

    int getManufacturerString(std::u16string& out) override { return usbText("manufacturer", nullptr, out); }
    int getProductString(std::u16string& out) override { return usbText("product", "HID_NAME", out); }
    int getSerialNumberString(std::u16string& out) override { return usbText("serial", "HID_UNIQ", out); }

    int getIndexedString(std::uint8_t index, std::u16string& out) override
    {
        Use use(gate);
        if (!use)
            return EBADF;
        const std::string node = usbDeviceNode();
        if (node.empty())
            return ENODEV;
        Fd usb(::open(node.c_str(), O_RDWR | O_CLOEXEC));
        if (usb.fd < 0)
            return errno;

        std::uint8_t buffer[255];
        std::size_t got = 0;
        if (const int e = control(usb.fd, kStringDescriptor, 0, buffer, got))
            return e;
        std::uint16_t language = 0;
        if (!firstUsbLanguageId(buffer, got, language))
            return ENOENT;
        if (const int e = control(usb.fd, static_cast<std::uint16_t>(kStringDescriptor | index), language,
                                  buffer, got))
            return e == EPIPE ? ENOENT : e;  // a stall: no string at that index
        std::u16string text;
        if (!decodeUsbStringDescriptor(buffer, got, text))
            return EPROTO;
        out = std::move(text);
        return 0;
    }

    int getInputBufferCount(std::uint32_t& out) override
    {
        Use use(gate);
        if (!use)
            return EBADF;
        out = kHidrawQueuedReports;
        return 0;
    }

    int setInputBufferCount(std::uint32_t) override
    {
        Use use(gate);
        return use ? ENOTSUP : EBADF;
    }

    HidIoResult writeReport(const std::uint8_t* report, std::size_t length, std::uint32_t timeoutMs,
                            Event* const* stopEvents, int stopCount) override
    {
        Use use(gate);
        if (!use)
            return failed(EBADF);
        if (report == nullptr || length == 0 || length > kMaxReportBytes || !stopsValid(stopEvents, stopCount))
            return failed(EINVAL);
        const Deadline deadline(timeoutMs);
        std::size_t sent = 0;
        for (;;)
        {
            const ssize_t n = ::write(fd, report + sent, length - sent);
            if (n > 0)
            {
                // A hidraw node takes a report whole; only an emulated byte
                // stream takes part of one, and then gets the rest next.
                sent += static_cast<std::size_t>(n);
                if (sent == length)
                    return done(sent);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN)
                return failed(errno);
            HidIoResult r;
            if (!waitFor(POLLOUT, deadline, stopEvents, stopCount, r))
                return r;
        }
    }

    HidIoResult readReport(std::uint8_t* buffer, std::size_t capacity, std::uint32_t timeoutMs,
                           Event* const* stopEvents, int stopCount) override
    {
        Use use(gate);
        if (!use)
            return failed(EBADF);
        if (buffer == nullptr || capacity == 0 || !stopsValid(stopEvents, stopCount))
            return failed(EINVAL);
        // Reports without a number get the id byte 0 in front, as everywhere
        // else; a buffer of one byte still takes (and drops) the report.
        std::uint8_t scratch[1];
        std::uint8_t* target = buffer;
        std::size_t room = capacity;
        if (unnumbered)
        {
            target = capacity > 1 ? buffer + 1 : scratch;
            room = capacity > 1 ? capacity - 1 : 1;
        }
        const Deadline deadline(timeoutMs);
        for (;;)
        {
            const ssize_t n = ::read(fd, target, room);
            if (n > 0 && !unnumbered)
                return done(static_cast<std::size_t>(n));
            if (n > 0)
            {
                buffer[0] = 0;
                return done(target == scratch ? 1 : static_cast<std::size_t>(n) + 1);
            }
            if (n == 0)
                return failed(ENODEV);
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return failed(errno == EIO ? ENODEV : errno);  // hidraw says EIO once unplugged
            HidIoResult r;
            if (!waitFor(POLLIN, deadline, stopEvents, stopCount, r))
                return r;
        }
    }

private:
    using Use = CallGate::Use;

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

    static HidIoResult done(std::size_t bytes)
    {
        HidIoResult r;
        r.status = HidIoStatus::done;
        r.bytes = bytes;
        return r;
    }

    static bool stopsValid(Event* const* stops, int count)
    {
        if (count < 0 || count > kMaxWaitEvents - 2 || (count > 0 && stops == nullptr))
            return false;
        for (int i = 0; i < count; ++i)
            if (stops[i] == nullptr || !stops[i]->valid())
                return false;
        return true;
    }

    /** Waits until the node is ready for `what`. True: try the I/O again;
        false: result holds why not (limit, stop, close, unplug). */
    bool waitFor(short what, const Deadline& deadline, Event* const* stops, int stopCount, HidIoResult& result)
    {
        pollfd fds[kMaxWaitEvents];
        fds[0] = { fd, what, 0 };
        fds[1] = { pollDescriptor(wake), POLLIN, 0 };
        for (int i = 0; i < stopCount; ++i)
            fds[2 + i] = { pollDescriptor(*stops[i]), POLLIN, 0 };
        const int ready = pollFor(fds, static_cast<nfds_t>(2 + stopCount), deadline);
        if (ready < 0)
        {
            result = failed(errno);
            return false;
        }
        if (ready == 0)
        {
            result.status = HidIoStatus::timedOut;
            result.error = ETIMEDOUT;
            return false;
        }
        if ((fds[1].revents & POLLIN) != 0)
        {
            result = failed(EBADF);
            return false;
        }
        for (int i = 0; i < stopCount; ++i)
            if ((fds[2 + i].revents & POLLIN) != 0)
            {
                result.status = HidIoStatus::stopped;
                result.stopIndex = i;
                return false;
            }
        // A stop event destroyed under the wait would make every poll return
        // at once: fail instead of spinning.
        for (int i = 1; i < 2 + stopCount; ++i)
            if ((fds[i].revents & (POLLNVAL | POLLERR)) != 0)
            {
                result = failed(EBADF);
                return false;
            }
        if ((fds[0].revents & what) != 0)
            return true;
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        {
            result = failed(ENODEV);
            return false;
        }
        return true;
    }

    /** One sysfs text of the USB device parent, or a property of the hid
        parent for devices that are not on USB. */
    int usbText(const char* attribute, const char* hidProperty, std::u16string& out)
    {
        Use use(gate);
        if (!use)
            return EBADF;
        Udev u;
        UdevDevice device(u.u != nullptr ? hidrawDeviceFor(u.u, openedPath) : nullptr);
        if (device.d == nullptr)
            return ENODEV;
        const char* value = nullptr;
        if (udev_device* usb = usbDeviceOf(device.d))
            value = udev_device_get_sysattr_value(usb, attribute);
        else if (hidProperty != nullptr)
            if (udev_device* hid = hidDeviceOf(device.d))
                value = udev_device_get_property_value(hid, hidProperty);
        if (value == nullptr || *value == '\0')
            return ENOENT;
        out = utf8ToUtf16(value, std::strlen(value));
        return 0;
    }

    std::string usbDeviceNode()
    {
        Udev u;
        UdevDevice device(u.u != nullptr ? hidrawDeviceFor(u.u, openedPath) : nullptr);
        udev_device* usb = device.d != nullptr ? usbDeviceOf(device.d) : nullptr;
        if (usb == nullptr)
            return {};
        if (const char* node = udev_device_get_devnode(usb))
            return node;
        std::uint16_t bus = 0, address = 0;
        const char* busText = udev_device_get_sysattr_value(usb, "busnum");
        const char* devText = udev_device_get_sysattr_value(usb, "devnum");
        unsigned b = 0, d = 0;
        if (busText == nullptr || devText == nullptr || std::sscanf(busText, "%u", &b) != 1
            || std::sscanf(devText, "%u", &d) != 1 || b > 999 || d > 999)
            return {};
        bus = static_cast<std::uint16_t>(b);
        address = static_cast<std::uint16_t>(d);
        char node[32];
        std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", bus, address);
        return node;
    }

    static int control(int usbFd, std::uint16_t value, std::uint16_t index, std::uint8_t (&buffer)[255],
                       std::size_t& got)
    {
        usbdevfs_ctrltransfer transfer{};
        transfer.bRequestType = kUsbDeviceToHost;
        transfer.bRequest = kUsbGetDescriptor;
        transfer.wValue = value;
        transfer.wIndex = index;
        transfer.wLength = sizeof buffer;
        transfer.timeout = kControlTimeoutMs;
        transfer.data = buffer;
        int n;
        do
            n = ::ioctl(usbFd, USBDEVFS_CONTROL, &transfer);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return errno;
        got = static_cast<std::size_t>(n) > sizeof buffer ? sizeof buffer : static_cast<std::size_t>(n);
        return 0;
    }

    CallGate gate;
    int fd;
    const std::string openedPath;
    const bool unnumbered;
    Event wake{ Event::Reset::manual };  // signalled by close() to end waits
};

// ----------------------------------------------------------------------------
// Monitor

class LinuxHidMonitor final : public HidMonitor
{
public:
    LinuxHidMonitor(udev* context, udev_monitor* monitor, HidMonitorCallback cb)
        : u(context), mon(monitor), callback(std::move(cb))
    {
        thread = std::thread([this] { run(); });
    }

    ~LinuxHidMonitor() override
    {
        stop.signal();
        if (thread.joinable())
            thread.join();
        udev_monitor_unref(mon);
        udev_unref(u);
    }

private:
    void run()
    {
        // Receiving was enabled before this enumeration, so an interface that
        // arrives meanwhile is seen twice at most, and reported once.
        for (auto& info : enumerateWith(u, &unsettled))
            arrived(info);
        callback(HidMonitorEvent::initialEnumerationDone, nullptr);

        pollfd fds[2] = { { udev_monitor_get_fd(mon), POLLIN, 0 }, { pollDescriptor(stop), POLLIN, 0 } };
        const Deadline forever(kWaitForever);
        for (;;)
        {
            if (pollFor(fds, 2, forever) < 0 || (fds[1].revents & POLLIN) != 0)
                return;
            if ((fds[0].revents & POLLIN) == 0)
                continue;
            UdevDevice device(udev_monitor_receive_device(mon));
            if (device.d == nullptr)
                continue;
            const char* action = udev_device_get_action(device.d);
            const char* node = udev_device_get_devnode(device.d);
            if (action == nullptr || node == nullptr)
                continue;
            if (std::strcmp(action, "add") == 0)
            {
                HidInterfaceInfo info;
                if (!describe(device.d, info))
                    continue;
                // Found before udev had finished with it, it may have been
                // impossible to open then; now that it is ready its users
                // get another chance, as if it had just been plugged in.
                if (unsettled.erase(info.path) != 0)
                    gone(info.path);
                arrived(info);
            }
            else if (std::strcmp(action, "remove") == 0)
            {
                unsettled.erase(node);
                gone(node);
            }
        }
    }

    void arrived(const HidInterfaceInfo& info)
    {
        if (known.emplace(info.path, info).second)
            callback(HidMonitorEvent::arrived, &info);
    }

    void gone(const std::string& path)
    {
        const auto it = known.find(path);
        if (it == known.end())
            return;
        const HidInterfaceInfo info = it->second;
        known.erase(it);
        callback(HidMonitorEvent::removed, &info);
    }

    udev* const u;
    udev_monitor* const mon;
    const HidMonitorCallback callback;
    Event stop{ Event::Reset::manual };
    std::map<std::string, HidInterfaceInfo> known;  // monitor thread only
    std::set<std::string> unsettled;                // monitor thread only
    std::thread thread;
};

// ----------------------------------------------------------------------------
// Backend

class LinuxHidBackend final : public HidBackend
{
public:
    std::vector<HidInterfaceInfo> enumerate() override
    {
        Udev u;
        if (u.u == nullptr)
            return {};
        return enumerateWith(u.u);
    }

    HidHandlePtr open(const std::string& path, HidShare share, int* error) override
    {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return fail(error, errno);
        const int how = (share == HidShare::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        int locked;
        do
            locked = ::flock(fd, how);
        while (locked < 0 && errno == EINTR);
        if (locked < 0)
        {
            const int e = errno == EWOULDBLOCK ? EBUSY : errno;
            ::close(fd);
            return fail(error, e);
        }
        // Whether reports carry an id byte is fixed by the descriptor; without
        // one to read, reports are passed on as they come.
        std::vector<std::uint8_t> descriptor;
        bool numbered = true;
        if (readReportDescriptor(fd, descriptor) == 0)
        {
            HidCapabilities caps;
            parseHidReportDescriptor(descriptor.data(), descriptor.size(), caps, &numbered);
        }
        return LinuxHidHandle::make(fd, path, !numbered, error);
    }

    std::unique_ptr<HidMonitor> startMonitor(HidMonitorCallback callback, int* error) override
    {
        if (!callback)
        {
            if (error != nullptr)
                *error = EINVAL;
            return nullptr;
        }
        udev* u = udev_new();
        if (u == nullptr)
        {
            if (error != nullptr)
                *error = ENOMEM;
            return nullptr;
        }
        udev_monitor* mon = udev_monitor_new_from_netlink(u, "udev");
        int e = 0;
        if (mon == nullptr)
            e = errno != 0 ? errno : ENODEV;
        else if (udev_monitor_filter_add_match_subsystem_devtype(mon, "hidraw", nullptr) < 0
                 || udev_monitor_enable_receiving(mon) < 0)
            e = errno != 0 ? errno : EIO;
        if (e != 0)
        {
            if (mon != nullptr)
                udev_monitor_unref(mon);
            udev_unref(u);
            if (error != nullptr)
                *error = e;
            return nullptr;
        }
        if (error != nullptr)
            *error = 0;
        return std::make_unique<LinuxHidMonitor>(u, mon, std::move(callback));
    }

private:
    static HidHandlePtr fail(int* error, int code)
    {
        if (error != nullptr)
            *error = code;
        return nullptr;
    }
};
} // namespace

HidBackend& systemHidBackend()
{
    static LinuxHidBackend backend;
    return backend;
}
} // namespace platform
