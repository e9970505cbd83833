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
    /** Plugs in a device with the given report descriptor; its number, or -1. */
    int add(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t release,
            const std::vector<std::uint8_t>& reportDescriptor);
    bool remove(int device);
    /** Says again that the device arrived ("add") or left ("remove"): the
        emulation can lose an announcement. */
    bool announce(int device, const char* action);
    /** Takes the device out without announcing it (after "remove" was). */
    bool forget(int device);

    /** Plugs a device in with add (one of the calls above) and waits until
        the system lists an interface with its ids. When none comes within a
        few seconds (the emulation can lose the announcement, and Wine's HID
        bus then, or when the emulation answers its descriptor request
        wrongly, never makes the interface), the device is taken out and
        plugged in anew, up to the generous limit. Its number, or -1. */
    int plugIn(const std::function<int()>& add, std::uint16_t vendorId, std::uint16_t productId);
    /** Unplugs the device and waits until the system no longer lists its
        ids, announcing the removal again when it takes long. */
    bool unplug(int device, std::uint16_t vendorId, std::uint16_t productId);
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

/** The Windows name of a file of the machine that runs Wine (the build
    folder's paths are compiled into the tests as they are there). */
std::wstring windowsPath(const std::string& hostPath);

/** Runs a command line to its end, or until the time limit (then ends it);
    exitCode is ~0u when it could not start or did not end in time. */
struct ProcessResult
{
    unsigned exitCode = ~0u;
    std::string output;  // standard output and error, as they came
};
ProcessResult runProcess(const std::wstring& commandLine, unsigned limitMs);

/** UTF-8 to UTF-16 and back. */
std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& text);

/** What a program file carries, read from the file as the system reads it:
    its application manifests (RT_MANIFEST, each as text; a program has one,
    id 1), the fixed file version ("1.7.27.0"), and the texts of its version
    resource by name (CompanyName, ...) in the language it lists first. */
struct ProgramResources
{
    bool readable = false;
    std::vector<std::string> manifests;
    std::string fileVersion;
    std::vector<std::pair<std::string, std::string>> texts;

    std::string text(const std::string& name) const;
};
ProgramResources resourcesOf(const std::wstring& file);
} // namespace wintest
