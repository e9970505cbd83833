/*
 * Plays the kernel's part for USB HID devices inside a umockdev testbed. Testbed::add writes the
 * sysfs chain from the USB device down to its hidraw child, puts a byte stream behind both device
 * nodes and attaches one ioctl handler that answers from the description stored in the UsbHid.
 * Reports then travel over hidrawStream: readWritten takes what the program wrote, sendReport
 * supplies what it will read. The handler keeps a plain pointer to the UsbHid, so the testbed
 * holds every added device until its own destruction, even after remove. The constructor throws
 * unless the process was started with the preload.
 */
#include "EmulatedHid.h"

#include <umockdev.h>

#include <linux/hidraw.h>
#include <linux/usbdevice_fs.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

namespace emulated
{
namespace
{
constexpr const char* kPreload = "libumockdev-preload.so.0";

std::string hex4(std::uint16_t v, bool upper)
{
    // Four digits and the terminator take five bytes, and a 16-bit value cannot need more: 0x00AB
    // gives "00ab" or "00AB".
    char text[8];
    std::snprintf(text, sizeof text, upper ? "%04X" : "%04x", v);
    return text;
}

/** Replaces the ioctl's output buffer (at offset 0 of the pointed-to struct,
    or of the buffer that field `at` points to) with bytes. */
bool answer(UMockdevIoctlData* arg, std::size_t structSize, const void* bytes, std::size_t length)
{
    // The ioctl argument is a pointer into the client's memory. Resolving it fetches a local copy
    // of structSize bytes, and changes to that copy travel back when the ioctl is completed.
    UMockdevIoctlData* target = umockdev_ioctl_data_resolve(arg, 0, structSize, nullptr);
    if (target == nullptr)
        return false;
    umockdev_ioctl_data_update(target, 0, static_cast<guint8*>(const_cast<void*>(bytes)),
                               static_cast<gint>(length));
    // Resolving returned a reference of its own; arg still keeps the data alive for the
    // completion.
    g_object_unref(target);
    return true;
}

// Serves both nodes of a device, told apart by the request code alone. Every path that returns
// TRUE has completed the client exactly once; FALSE declines the request and must leave it
// uncompleted.
gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user)
{
    auto* device = static_cast<UsbHid*>(user);
    const auto request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    const auto& descriptor = device->description.reportDescriptor;

    if (request == HIDIOCGRDESCSIZE)
    {
        const int size = static_cast<int>(descriptor.size());
        if (!answer(arg, sizeof size, &size, sizeof size))
            return FALSE;
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    if (request == HIDIOCGRDESC)
    {
        UMockdevIoctlData* target = umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), nullptr);
        if (target == nullptr)
            return FALSE;
        // The caller states how many bytes it wants in the size field, which is the first member,
        // so it is read from the start of the struct.
        std::uint32_t asked = 0;
        std::memcpy(&asked, target->data, sizeof asked);
        // Neither side is overrun: with a 31-byte descriptor, a request for 31 copies all of it
        // and a request for 8 copies the first 8.
        const std::size_t given = std::min<std::size_t>(asked, descriptor.size());
        umockdev_ioctl_data_update(target, offsetof(hidraw_report_descriptor, value),
                                   const_cast<guint8*>(descriptor.data()), static_cast<gint>(given));
        g_object_unref(target);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    if (request == USBDEVFS_CONTROL)
    {
        // This request takes two steps of resolving: first the transfer struct, then the data
        // buffer that the struct points to.
        UMockdevIoctlData* transfer = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_ctrltransfer), nullptr);
        if (transfer == nullptr)
            return FALSE;
        usbdevfs_ctrltransfer t;
        std::memcpy(&t, transfer->data, sizeof t);
        std::vector<std::uint8_t> reply;
        // A standard device-to-host GET_DESCRIPTOR for a string: the high byte of wValue is the
        // type, the low byte the index. String 82 arrives as wValue 0x0352.
        if (t.bRequestType == 0x80 && t.bRequest == 6 && (t.wValue >> 8) == 3)
        {
            // Counted before the lookup, so the language list and indexes without a string count
            // as well.
            ++device->descriptorRequests;
            const std::uint8_t index = t.wValue & 0xFF;
            if (index == 0)
                reply = { 4, 3, 0x09, 0x04 };  // English (US)
            else if (t.wIndex == 0x0409)
            {
                const auto it = device->description.strings.find(index);
                if (it != device->description.strings.end())
                {
                    // The length byte covers the two header bytes and two bytes for each UTF-16
                    // unit: ten units give 22. A byte can hold this for up to 126 units.
                    reply = { static_cast<std::uint8_t>(2 + 2 * it->second.size()), 3 };
                    for (const char16_t unit : it->second)
                    {
                        // Low byte first, as USB sends UTF-16.
                        reply.push_back(static_cast<std::uint8_t>(unit & 0xFF));
                        reply.push_back(static_cast<std::uint8_t>(unit >> 8));
                    }
                }
            }
        }
        // Reached for an unknown index, another language and any control request other than a
        // string read.
        if (reply.empty())
        {
            g_object_unref(transfer);
            umockdev_ioctl_client_complete(client, -1, EPIPE);  // the device stalls the request
            return TRUE;
        }
        // Must come before the copy, because the caller's buffer has wLength bytes. A 22-byte
        // string asked for with wLength 4 is cut to 4 bytes, while its length byte still says 22.
        if (reply.size() > t.wLength)
            reply.resize(t.wLength);
        UMockdevIoctlData* data =
            umockdev_ioctl_data_resolve(transfer, offsetof(usbdevfs_ctrltransfer, data), t.wLength, nullptr);
        if (data != nullptr)
        {
            umockdev_ioctl_data_update(data, 0, reply.data(), static_cast<gint>(reply.size()));
            g_object_unref(data);
        }
        g_object_unref(transfer);
        // The ioctl's result is the number of bytes transferred, after the cut to wLength.
        umockdev_ioctl_client_complete(client, static_cast<glong>(reply.size()), 0);
        return TRUE;
    }
    return FALSE;
}
} // namespace

void ensureEmulationPreloaded()
{
    const char* preload = std::getenv("LD_PRELOAD");
    // This check ends the re-execution: the new process finds the library's name in the variable
    // and returns here.
    if (preload != nullptr && std::strstr(preload, "umockdev-preload") != nullptr)
        return;

    // An existing preload list is kept in front: "a.so" becomes "a.so:libumockdev-preload.so.0".
    std::string value = preload != nullptr && *preload != '\0' ? std::string(preload) + ":" + kPreload : kPreload;
    setenv("LD_PRELOAD", value.c_str(), 1);
    // The sanitizer runtime wants to come first; the preload comes before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanValue = (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string())
                                  + "verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", asanValue.c_str(), 1);
#ifdef VARNOK_TEST_TMPDIR
    // A test that crashes leaves its emulated tree behind: keep those here.
    setenv("TMPDIR", VARNOK_TEST_TMPDIR, 0);
#endif

    // The kernel lists the arguments here with a NUL after each, so splitting at NUL restores
    // them, spaces and test filters included, without needing main's argv.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(cmdline, arg, '\0'))
        args.push_back(arg);
    // These pointers lead into the strings of args, which must stay unchanged until execv.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The link names the running binary whatever argv[0] or the working directory is. The
    // variables set above are passed on, and execv returns only on failure.
    execv("/proc/self/exe", argv.data());
    std::perror("re-executing with the device emulation preloaded");
    std::_Exit(127);
}

Testbed::Testbed() : bed(umockdev_testbed_new())
{
    if (!umockdev_in_mock_environment())
        throw std::runtime_error("device emulation is not preloaded");
}

Testbed::~Testbed()
{
    // Covers removed devices too, since remove leaves both the entry and its ioctls in place.
    for (auto& d : devices)
        if (d->ioctls != nullptr)
            g_object_unref(d->ioctls);
    g_object_unref(bed);
}

UsbHid& Testbed::add(const UsbHidDescription& description, bool announceArrival)
{
    auto device = std::make_unique<UsbHid>();
    UsbHid& d = *device;
    d.description = description;
    d.number = nextNumber++;
    // Device 0 gets number 2 and so the node /dev/bus/usb/001/002.
    const int devnum = d.number + 2;
    char usbNode[32];
    std::snprintf(usbNode, sizeof usbNode, "/dev/bus/usb/001/%03d", devnum);
    d.usbNode = usbNode;
    d.hidrawNode = "/dev/hidraw" + std::to_string(d.number);

    const std::string n = std::to_string(d.number);
    const std::string usbName = "1-" + n;
    // A flat list of names and values in turn, so entries have to be added in pairs.
    std::vector<std::string> attrs = { "idVendor", hex4(description.vendorId, description.upperCaseHex), "idProduct", hex4(description.productId, description.upperCaseHex),
                                       "bcdDevice", hex4(description.bcdDevice, description.upperCaseHex), "busnum", "1",
                                       "devnum", std::to_string(devnum), "dev", "189:" + std::to_string(devnum) };
    if (!description.manufacturer.empty())
        attrs.insert(attrs.end(), { "manufacturer", description.manufacturer });
    if (!description.product.empty())
        attrs.insert(attrs.end(), { "product", description.product });
    if (!description.serial.empty())
        attrs.insert(attrs.end(), { "serial", description.serial });
    // Pointers are collected only once attrs is complete, because a later insertion could move the
    // strings.
    std::vector<gchar*> a;
    for (auto& s : attrs)
        a.push_back(s.data());
    a.push_back(nullptr);
    // The kernel's own line for a USB device and each of its interfaces: ids
    // and release in lower-case hex without leading zeros. Wine's HID bus
    // takes the release from the interface's.
    char productLine[32];
    // For example, 0x2A3C, 0x00AB and 0x0116 give "2a3c/ab/116".
    std::snprintf(productLine, sizeof productLine, "%x/%x/%x", description.vendorId, description.productId,
                  description.bcdDevice);
    std::string devtype = "DEVTYPE", usbDevice = "usb_device", devname = "DEVNAME", usbNodeText = d.usbNode,
                product = "PRODUCT", productText = productLine;
    gchar* props[] = { devtype.data(), usbDevice.data(), devname.data(), usbNodeText.data(), product.data(),
                       productText.data(), nullptr };
    gchar* usb = umockdev_testbed_add_devicev(bed, "usb", usbName.c_str(), nullptr, a.data(), props);
    // The first nullptr ends the attributes and the second ends the properties. The returned path
    // becomes the next device's parent.
    gchar* intf = umockdev_testbed_add_device(bed, "usb", (usbName + ":1.0").c_str(), usb, "bInterfaceClass", "03",
                                              nullptr, "DEVTYPE", "usb_interface", "PRODUCT", productLine, nullptr);
    char hidName[40], hidId[40];
    // Device 0 with ids 2A3C and 00AB is named "0003:2A3C:00AB.0001".
    std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", description.vendorId, description.productId,
                  d.number + 1);
    std::snprintf(hidId, sizeof hidId, "0003:%08X:%08X", description.vendorId, description.productId);
    const std::string hidProductName = description.manufacturer + " " + description.product;
    gchar* hid = umockdev_testbed_add_device(bed, "hid", hidName, intf, nullptr, "HID_ID", hidId, "HID_NAME",
                                             hidProductName.c_str(), nullptr);
    // Set as binary with an explicit length, because a descriptor can contain zero bytes that
    // would end a text attribute.
    umockdev_testbed_set_attribute_binary(bed, hid, "report_descriptor", d.description.reportDescriptor.data(),
                                          static_cast<gint>(description.reportDescriptor.size()));
    const std::string rawName = "hidraw" + n, rawDev = "247:" + n;
    gchar* raw = umockdev_testbed_add_device(bed, "hidraw", rawName.c_str(), hid, "dev", rawDev.c_str(), nullptr,
                                             "DEVNAME", d.hidrawNode.c_str(), nullptr);
    // The order is relied on: announce takes entry 3, the hidraw device, and remove walks the list
    // backwards.
    d.syspaths = { usb, intf, hid, raw };
    g_free(usb);
    g_free(intf);
    g_free(hid);
    g_free(raw);

    // Byte streams behind both nodes: a terminal device of the emulation
    // whose node name is the node's.
    const std::string streams = "P: /devices/virtual/tty/hidstream" + n + "\nE: SUBSYSTEM=tty\nN: " + rawName
                                + "\n\nP: /devices/virtual/tty/usbstream" + n + "\nE: SUBSYSTEM=tty\nN: "
                                + d.usbNode.substr(5) + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(bed, streams.c_str(), &error))
        throw std::runtime_error(error->message);
    d.syspaths.push_back("/sys/devices/virtual/tty/hidstream" + n);
    d.syspaths.push_back("/sys/devices/virtual/tty/usbstream" + n);
    d.hidrawStream = umockdev_testbed_get_dev_fd(bed, d.hidrawNode.c_str());

    // The handler is connected before the nodes are attached, so no request can arrive without an
    // answer. The address of d stays valid because the UsbHid lives on the heap and only its
    // owning pointer moves.
    d.ioctls = umockdev_ioctl_base_new();
    g_signal_connect(d.ioctls, "handle-ioctl", G_CALLBACK(onIoctl), &d);
    if (!umockdev_testbed_attach_ioctl(bed, d.hidrawNode.c_str(), d.ioctls, &error)
        || !umockdev_testbed_attach_ioctl(bed, d.usbNode.c_str(), d.ioctls, &error))
        throw std::runtime_error(error->message);

    // Comes last so that a monitor opening the node at once finds its stream and ioctls ready.
    if (announceArrival)
        announce(d, "add");
    devices.push_back(std::move(device));
    return d;
}

void Testbed::announce(UsbHid& device, const char* action)
{
    umockdev_testbed_uevent(bed, device.syspaths[3].c_str(), action);
}

void Testbed::remove(UsbHid& device, bool announceRemoval)
{
    // The event has to go out while the device is still in sysfs.
    if (announceRemoval)
        announce(device, "remove");
    umockdev_testbed_detach_ioctl(bed, device.hidrawNode.c_str(), nullptr);
    umockdev_testbed_detach_ioctl(bed, device.usbNode.c_str(), nullptr);
    // Children go before their parents: the two streams first, the USB device last. The UsbHid
    // itself stays, so the test's reference remains usable.
    for (auto it = device.syspaths.rbegin(); it != device.syspaths.rend(); ++it)
        umockdev_testbed_remove_device(bed, it->c_str());
}

std::vector<std::uint8_t> Testbed::readWritten(UsbHid& device, std::size_t length)
{
    std::vector<std::uint8_t> bytes(length);
    std::size_t got = 0;
    // A stream may hand over 64 bytes in pieces, such as 40 and then 24. Each wait gets its own
    // second, and pieces already read are dropped on failure.
    while (got < length)
    {
        pollfd p{ device.hidrawStream, POLLIN, 0 };
        if (::poll(&p, 1, 1000) <= 0)
            return {};
        const ssize_t n = ::read(device.hidrawStream, bytes.data() + got, length - got);
        if (n <= 0)
            return {};
        got += static_cast<std::size_t>(n);
    }
    return bytes;
}

void Testbed::sendReport(UsbHid& device, const std::vector<std::uint8_t>& report)
{
    // A short write counts as a failure just like -1, since the program would see a torn report.
    if (::write(device.hidrawStream, report.data(), report.size()) != static_cast<ssize_t>(report.size()))
        throw std::runtime_error("cannot send a report");
}

// An id of 0 leaves out that side's id item. The byte counts exclude the id, so id 5 with 63 bytes
// makes reports of 64 bytes.
std::vector<std::uint8_t> vendorDescriptor(std::uint16_t usagePage, std::uint8_t inputId, std::uint8_t inputBytes,
                                           std::uint8_t outputId, std::uint8_t outputBytes)
{
    // The usage page goes in low byte first: 0xFF58 becomes 0x58, 0xFF.
    std::vector<std::uint8_t> d = { 0x06, static_cast<std::uint8_t>(usagePage & 0xFF),
                                    static_cast<std::uint8_t>(usagePage >> 8), 0x09, 0x01, 0xA1, 0x01,
                                    0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08 };
    if (inputId != 0)
        d.insert(d.end(), { 0x85, inputId });
    d.insert(d.end(), { 0x95, inputBytes, 0x09, 0x01, 0x81, 0x02 });
    if (outputId != 0)
        d.insert(d.end(), { 0x85, outputId });
    d.insert(d.end(), { 0x95, outputBytes, 0x09, 0x01, 0x91, 0x02, 0xC0 });
    return d;
}
} // namespace emulated
