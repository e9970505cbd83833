// varnok-update run as a process, as a person or a script runs it, against a
// Brisko emulated in sysfs, udev and /dev that sits in its bootloader: the
// program finds it through the real Linux backend, and the test answers the
// bootloader's commands on the device's side of the hidraw node.
#include "platform/linux/EmulatedHid.h"
#include "resources/FirmwareImages.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Runs before main: everything below needs the emulation preloaded.
const bool preloaded = (emulated::ensureEmulationPreloaded(), true);

constexpr std::uint16_t vendorId = 0x2A3C;
constexpr std::uint16_t briskoBootloader = 9;
constexpr std::uint16_t pageSize = 1024;
constexpr std::uint8_t replyId = 1;
constexpr std::size_t replyLength = 10;          // report id and 9 bytes
constexpr std::size_t outputLength = pageSize + 1; // the longest output report and its id

/** Report ids 2 (commands) and 3 (a page of data) out, 1 (replies) in. */
std::vector<std::uint8_t> bootloaderDescriptor()
{
    return { 0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
             0x85, replyId, 0x95, 0x09, 0x09, 0x01, 0x81, 0x02,
             0x85, 0x02, 0x95, 0x09, 0x09, 0x01, 0x91, 0x02,
             0x85, 0x03, 0x96, pageSize & 0xFF, pageSize >> 8, 0x09, 0x01, 0x91, 0x02,
             0xC0 };
}

emulated::UsbHidDescription brisko (std::uint16_t productId, std::uint16_t bcdDevice)
{
    emulated::UsbHidDescription d;
    d.vendorId = vendorId;
    d.productId = productId;
    d.bcdDevice = bcdDevice;
    d.manufacturer = "Varnok";
    d.product = "Brisko";
    d.reportDescriptor = bootloaderDescriptor();
    return d;
}

/** The bootloader's side: answers every command until it is told to restart
    its application, then comes back as that application. */
class EmulatedBootloader
{
public:
    EmulatedBootloader (emulated::Testbed& bedToUse, std::uint16_t runningWord)
        : bed (bedToUse), device (&bed.add (brisko (briskoBootloader, 0))), versionWord (runningWord),
          worker ([this] { run(); })
    {
    }

    ~EmulatedBootloader()
    {
        stop = true;
        worker.join();
    }

    std::vector<std::uint8_t> flash;
    std::atomic<bool> restarted { false };
    std::atomic<int> commands { 0 };

private:
    void reply (std::initializer_list<std::uint8_t> bytes)
    {
        std::vector<std::uint8_t> report (replyLength, 0);
        report[0] = replyId;
        std::copy (bytes.begin(), bytes.end(), report.begin() + 1);
        bed.sendReport (*device, report);
    }

    void run()
    {
        int erasedPage = -1;
        while (! stop && ! restarted)
        {
            // The program writes each report at the interface's output length.
            const auto report = bed.readWritten (*device, outputLength);
            if (report.empty())
                continue;
            ++commands;

            if (report[0] == 3)
            {
                const auto at = (std::size_t) erasedPage * pageSize;
                if (flash.size() < at + pageSize)
                    flash.resize (at + pageSize);
                std::copy (report.begin() + 1, report.begin() + 1 + pageSize, flash.begin() + (long) at);
                reply ({ 'P', 'A' });
                continue;
            }

            switch (report[1])
            {
                case 'V': reply ({ 'V', 'A', (std::uint8_t) versionWord, (std::uint8_t) (versionWord >> 8) }); break;
                case 'I': reply ({ 'I', 'A', 0x00, 0x01, pageSize & 0xFF, pageSize >> 8 }); break;
                case 'E':
                    erasedPage = report[2] | report[3] << 8;
                    reply ({ 'E', 'A' });
                    break;
                case 'R':
                    reply ({ 'R', 'A' });
                    restarted = true;
                    break;
                default: break;
            }
        }

        if (restarted)
        {
            // The restart re-enumerates it: the bootloader goes, the
            // application comes, telling its new version as the release number.
            bed.remove (*device);
            const auto image = varnok::resources::briskoFirmware();
            const std::uint16_t written = (std::uint16_t) (image.data[32] | image.data[33] << 8);
            bed.add (brisko (briskoBootloader - 1, written), true);
        }
    }

    emulated::Testbed& bed;
    emulated::UsbHid* device;
    const std::uint16_t versionWord;
    std::atomic<bool> stop { false };
    std::thread worker;
};

TEST (VarnokUpdateProcess, UpdatesAProductFoundInItsBootloader)
{
    ASSERT_TRUE (preloaded);
    emulated::Testbed bed;
    EmulatedBootloader bootloader (bed, 0x0105);

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { VARNOK_UPDATE_PROGRAM, "update", "brisko", "--yes" },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = program.readAllProcessOutput();
    ASSERT_TRUE (program.waitForProcessToFinish (60000)) << output;

    EXPECT_EQ (program.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("Brisko: Preparing")) << output;
    EXPECT_TRUE (output.contains ("Brisko: Done 100 %")) << output;
    EXPECT_TRUE (output.contains ("Firmware update is now complete: the Brisko runs firmware 1.1.0.")) << output;
    EXPECT_FALSE (output.contains ("\r")) << "not a terminal: no redrawn line";

    EXPECT_TRUE (bootloader.restarted);
    const auto image = varnok::resources::briskoFirmware();
    ASSERT_EQ (bootloader.flash.size(), image.size);
    EXPECT_TRUE (std::equal (bootloader.flash.begin(), bootloader.flash.end(), image.data));
}

TEST (VarnokUpdateProcess, ListsItAsAReinstallInJson)
{
    ASSERT_TRUE (preloaded);
    emulated::Testbed bed;
    EmulatedBootloader bootloader (bed, 0x0105);

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { VARNOK_UPDATE_PROGRAM, "list", "--json" },
                                juce::ChildProcess::wantStdOut));
    const auto output = program.readAllProcessOutput();
    ASSERT_TRUE (program.waitForProcessToFinish (60000)) << output;
    EXPECT_EQ (program.getExitCode(), 0u) << output;

    const auto listing = juce::JSON::parse (output);
    ASSERT_EQ (listing["products"].size(), 1) << output;
    const auto product = listing["products"][0];
    EXPECT_EQ (product["name"].toString(), "Brisko");
    EXPECT_EQ (product["mode"].toString(), "bootloader");
    EXPECT_EQ (product["version"].toString(), "1.0.5");
    EXPECT_EQ (product["verdict"].toString(), "reinstall-required");
    EXPECT_TRUE (bootloader.flash.empty()) << "listing wrote nothing";
}
} // namespace
