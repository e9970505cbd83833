#pragma once
// USB HID devices emulated in sysfs, udev and /dev for the real backend's
// tests: each one is a usb_device with its sysfs texts, a usb_interface, a hid
// device with its report descriptor and a hidraw node. Both device nodes are
// byte streams the test holds the other end of; the ioctls the backend uses
// (the report descriptor on the hidraw node, GET_DESCRIPTOR on the USB node)
// are answered here from the description.
//
// Needs the process to run with the emulation preloaded: call
// ensureEmulationPreloaded() before anything else (it re-executes the test
// program once with the preload set).
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;

namespace emulated
{
/** Re-executes this program with the emulation library preloaded, unless it
    already is; also points TMPDIR into the build tree when it is unset. */
void ensureEmulationPreloaded();

struct UsbHidDescription
{
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t bcdDevice = 0;
    bool upperCaseHex = false;  // sysfs ids in upper case, as no kernel writes them
    std::string manufacturer;  // empty: the attribute is not there
    std::string product;
    std::string serial;
    std::vector<std::uint8_t> reportDescriptor;
    std::map<std::uint8_t, std::u16string> strings;  // string descriptors by index
};

/** One emulated device and what happened to it. */
struct UsbHid
{
    UsbHidDescription description;
    int number = 0;
    std::string hidrawNode;   // /dev/hidrawN
    std::string usbNode;      // /dev/bus/usb/001/DDD
    std::vector<std::string> syspaths;  // parents first
    int hidrawStream = -1;    // the device's end of the hidraw node
    std::atomic<int> descriptorRequests{ 0 };  // GET_DESCRIPTOR transfers seen
    UMockdevIoctlBase* ioctls = nullptr;
};

class Testbed final
{
public:
    Testbed();
    ~Testbed();
    Testbed(const Testbed&) = delete;
    Testbed& operator=(const Testbed&) = delete;

    /** Adds a device; with announce, udev monitors hear an "add". Node
        numbers are never reused. */
    UsbHid& add(const UsbHidDescription& description, bool announceArrival = false);
    /** Announces the removal (unless told not to) and takes the device out
        of sysfs and /dev. */
    void remove(UsbHid& device, bool announceRemoval = true);

    /** Sends udev monitors an event ("add", "remove") for a device that is
        still in sysfs. The emulation's preload library maps descriptors to
        paths through buffers that all threads share, so an announcement made
        while another thread is inside the library can get lost (it prints
        "uevent_sender_send: No such device"); a test that must see one
        announces again when it does not arrive. */
    void announce(UsbHid& device, const char* action);

    /** Reads what the program wrote to the hidraw node: exactly `length`
        bytes, waiting up to a second for them. Empty on time-out. */
    std::vector<std::uint8_t> readWritten(UsbHid& device, std::size_t length);
    /** Sends bytes to the program as if the device had reported them. */
    void sendReport(UsbHid& device, const std::vector<std::uint8_t>& report);

private:
    UMockdevTestbed* bed;
    int nextNumber = 0;
    std::vector<std::unique_ptr<UsbHid>> devices;
};

/** A report descriptor for a vendor-page interface with report ids. */
std::vector<std::uint8_t> vendorDescriptor(std::uint16_t usagePage, std::uint8_t inputId, std::uint8_t inputBytes,
                                           std::uint8_t outputId, std::uint8_t outputBytes);
} // namespace emulated
