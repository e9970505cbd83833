#pragma once
// Helpers of the Windows backend's tests: folders with given access lists,
// links, processes, and the control line of the emulated HID bus that
// varnok-wine-hidbus (tests/platform/linux/winehidbus) runs the tests on.
#include <cstdint>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

namespace wintest
{
/** A folder whose access list lets everybody write. */
bool makeFolderOpenToEverybody(const std::string& path);

/** The folder's owner and access list as security descriptor text. */
std::string accessListOf(const std::string& path);

/** A symbolic link to a file (to a folder); false when this user may not
    make links here, or when the system does not keep them as links (Wine
    8.0 makes them, but then reports neither the link nor a reparse point). */
bool makeFileLink(const std::filesystem::path& target, const std::filesystem::path& link);
bool makeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link);

/** The id of a running process other than this one, 0 if none is seen. */
unsigned anotherRunningProcessId();

/** The control line of the emulated bus. Every call waits for its answer. */
class HidBus
{
public:
    /** Connects to the bus named by VARNOK_HIDBUS_PORT; available() tells
        whether this process runs on one. */
    HidBus();
    ~HidBus();
    HidBus(const HidBus&) = delete;
    HidBus& operator=(const HidBus&) = delete;

    bool available() const { return connection != ~std::uintptr_t(0); }

    /** Plugs in a device with one vendor-page collection; its number, or -1. */
    int add(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t release, std::uint16_t usagePage,
            std::uint8_t inputId, std::uint8_t inputBytes, std::uint8_t outputId, std::uint8_t outputBytes);
    bool remove(int device);
    /** What the program wrote to the device: exactly length bytes, or empty
        when they did not come within a second. */
    std::vector<std::uint8_t> written(int device, std::size_t length);
    /** A report from the device, as it would send it (report id first when
        it numbers its reports). */
    bool send(int device, const std::vector<std::uint8_t>& report);

private:
    std::string request(const std::string& line);
    std::uintptr_t connection;
};

/** Waits, up to the generous limit, until the condition holds. */
bool waitFor(const std::function<bool()>& condition);
} // namespace wintest
