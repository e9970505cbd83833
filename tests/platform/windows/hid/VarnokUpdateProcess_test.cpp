// varnok-update.exe run as a process under Wine, as a Windows user runs it,
// against a Brisko emulated on the Linux side and read by Wine's HID bus: the
// whole wired update through SetupAPI and hid.dll. The test plays the product
// from the bus side: its application, which restarts into the bootloader when
// told, the bootloader that answers, erases and takes the pages, and the
// application again after the last restart, telling the new version.
#include <gtest/gtest.h>

#include "../WindowsTestSupport.h"
#include "platform/Hid.h"
#include "resources/FirmwareImages.h"
#include "support/MessageLoop.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
constexpr std::uint16_t kVendor = 0x2A3C;
constexpr std::uint16_t kApplication = 8;
constexpr std::uint16_t kBootloader = 9;
constexpr std::uint16_t kPageSize = 1024;
constexpr std::uint16_t kRunningVersion = 0x0105;
constexpr std::uint16_t kBootloaderVersion = 0x0104;
// Well inside the test's own limit: the program takes seconds.
constexpr unsigned kProgramLimitMs = 60000;

/** The application: no report ids; nine bytes each way. */
std::vector<std::uint8_t> applicationDescriptor()
{
    return { 0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
             0x95, 0x09, 0x09, 0x01, 0x81, 0x02,
             0x95, 0x09, 0x09, 0x01, 0x91, 0x02,
             0xC0 };
}

/** The bootloader: replies under id 1, commands under 2, a page of data under 3. */
std::vector<std::uint8_t> bootloaderDescriptor()
{
    return { 0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
             0x85, 0x01, 0x95, 0x09, 0x09, 0x01, 0x81, 0x02,
             0x85, 0x02, 0x95, 0x09, 0x09, 0x01, 0x91, 0x02,
             0x85, 0x03, 0x96, kPageSize & 0xFF, kPageSize >> 8, 0x09, 0x01, 0x91, 0x02,
             0xC0 };
}

std::uint16_t carriedVersionWord()
{
    const auto image = varnok::resources::briskoFirmware();
    return static_cast<std::uint16_t>(image.data[32] | image.data[33] << 8);
}

std::string versionText(std::uint16_t word)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X.%X.%X", word >> 8, (word >> 4) & 0x0F, word & 0x0F);
    return text;
}

/** The product, played from the bus side until the program has ended. */
class EmulatedBrisko
{
public:
    EmulatedBrisko(wintest::HidBus& busToUse, int refusedErasePage) : bus(busToUse), refusePage(refusedErasePage) {}

    std::vector<int> erased, written;  // page numbers, in the order they came
    std::vector<std::uint8_t> flash;
    bool toldToEnterBootloader = false, toldToRestartApplication = false;
    std::vector<std::string> unexpected;

    /** Plugs in the application and waits until the system lists it; its
        device number, or -1. */
    int plugIn() { return plug(kApplication, kRunningVersion, applicationDescriptor()); }

    void play(int device, const std::atomic<bool>& programEnded)
    {
        while (!programEnded && !toldToEnterBootloader)
        {
            // An output report without id reaches the device with a zero before it.
            const auto report = bus.written(device, 10);
            if (report.empty())
                continue;
            if (report[0] == 0 && report[1] == 'R')
            {
                bus.send(device, { 'R', 'A', 0, 0, 0, 0, 0, 0, 0 });
                heard('R');
                toldToEnterBootloader = true;
            }
            else
                unexpected.push_back("application got " + describe(report));
        }
        if (!toldToEnterBootloader)
            return;

        // The restart re-enumerates it in its bootloader.
        unplug(device, kApplication);
        device = plug(kBootloader, kBootloaderVersion, bootloaderDescriptor());
        ASSERT_GE(device, 0) << "the bootloader never reached the HID class";
        int erasedPage = -1;
        while (!programEnded && !toldToRestartApplication)
        {
            // Each report comes at its own length, its id first.
            const auto id = bus.written(device, 1);
            if (id.empty())
                continue;
            if (id[0] == 3)
            {
                const auto data = bus.written(device, kPageSize);
                ASSERT_EQ(data.size(), kPageSize) << "a page came short";
                ASSERT_GE(erasedPage, 0) << "data came before any erase";
                written.push_back(erasedPage);
                const auto at = static_cast<std::size_t>(erasedPage) * kPageSize;
                if (flash.size() < at + kPageSize)
                    flash.resize(at + kPageSize);
                std::copy(data.begin(), data.end(), flash.begin() + static_cast<long>(at));
                reply(device, { 'P', 'A' });
                continue;
            }
            const auto command = bus.written(device, 9);
            ASSERT_EQ(command.size(), 9u) << "a command came short";
            if (id[0] != 2)
            {
                unexpected.push_back("bootloader got report " + std::to_string(id[0]));
                continue;
            }
            switch (command[0])
            {
                case 'V':
                    reply(device, { 'V', 'A', kRunningVersion & 0xFF, kRunningVersion >> 8 });
                    break;
                case 'I':
                    reply(device, { 'I', 'A', kBootloaderVersion & 0xFF, kBootloaderVersion >> 8, kPageSize & 0xFF,
                                    kPageSize >> 8 });
                    break;
                case 'E':
                    erasedPage = command[1] | command[2] << 8;
                    erased.push_back(erasedPage);
                    reply(device, { 'E', erasedPage == refusePage ? std::uint8_t('N') : std::uint8_t('A') });
                    break;
                case 'R':
                    reply(device, { 'R', 'A' });
                heard('R');
                    toldToRestartApplication = true;
                    break;
                default:
                    unexpected.push_back("bootloader got command " + describe(command));
            }
        }
        if (!toldToRestartApplication)
            return;

        // Back as the application, telling the version it now runs.
        unplug(device, kBootloader);
        ASSERT_GE(plug(kApplication, carriedVersionWord(), applicationDescriptor()), 0)
            << "the application never came back to the HID class";
    }

private:
    /** Plugs in a mode of the product and, once the system lists it, opens a
        handle of the test's own on it: the HID class gives every open handle
        each input report. Its device number, or -1. */
    int plug(std::uint16_t productId, std::uint16_t release, const std::vector<std::uint8_t>& descriptor)
    {
        const int device = bus.plugIn([&] { return bus.add(kVendor, productId, release, descriptor); }, kVendor,
                                      productId);
        for (const auto& info : platform::systemHidBackend().enumerate())
            if (device >= 0 && info.vendorId == kVendor && info.productId == productId)
                listener = platform::systemHidBackend().open(info.path, platform::HidShare::shared);
        return listener != nullptr ? device : -1;
    }

    /** The re-enumeration of a restart: the mode leaves the system first. */
    void unplug(int device, std::uint16_t productId)
    {
        if (listener != nullptr)
            listener->close();
        listener = nullptr;
        if (!bus.unplug(device, kVendor, productId))
            unexpected.push_back("the system never saw product " + std::to_string(productId) + " leave");
    }

    /** Waits until the reply to a restart has reached the system's HID class
        (seen on the test's own handle), as a product's reply does before it
        restarts: removed at once, the reply could be lost with the device. */
    void heard(std::uint8_t command)
    {
        if (listener == nullptr)
            return;
        std::uint8_t report[16];
        for (int reads = 0; reads < 64; ++reads)
        {
            const auto got = listener->readReport(report, sizeof report, testsupport::generousWaitMs);
            if (!got.ok())
                break;
            if (got.bytes >= 2 && report[1] == command)
                return;
        }
        unexpected.push_back("the reply to a restart never reached the HID class");
    }


    void reply(int device, std::initializer_list<std::uint8_t> bytes)
    {
        std::vector<std::uint8_t> report(10, 0);
        report[0] = 1;
        std::copy(bytes.begin(), bytes.end(), report.begin() + 1);
        bus.send(device, report);
    }

    static std::string describe(const std::vector<std::uint8_t>& bytes)
    {
        std::string text;
        for (auto b : bytes)
        {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", b);
            text += hex;
        }
        return text;
    }

    wintest::HidBus& bus;
    const int refusePage;
    platform::HidHandlePtr listener;
};

class VarnokUpdateProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!bus.available())
            GTEST_SKIP() << "needs the emulated HID bus: runs under varnok-wine-hidbus";
    }

    /** Runs "varnok-update update Brisko --yes" while the product is played,
        once the system lists the product. */
    void run(EmulatedBrisko& brisko, wintest::ProcessResult& result)
    {
        const int device = brisko.plugIn();
        ASSERT_GE(device, 0) << "the emulated Brisko never reached the HID class";

        std::atomic<bool> ended{ false };
        const std::wstring command =
            L"\"" + wintest::windowsPath(VARNOK_UPDATE_PROGRAM) + L"\" update Brisko --yes";
        std::thread program([&] {
            result = wintest::runProcess(command, kProgramLimitMs);
            ended = true;
        });
        brisko.play(device, ended);
        program.join();
    }

    wintest::HidBus bus;
};

TEST_F(VarnokUpdateProcessTest, UpdatesABriskoFromItsApplicationThroughTheBootloaderAndReadsTheVersionBack)
{
    EmulatedBrisko brisko(bus, -1);
    wintest::ProcessResult result;
    run(brisko, result);

    EXPECT_EQ(result.exitCode, 0u) << result.output;
    EXPECT_TRUE(brisko.unexpected.empty()) << brisko.unexpected.front();
    EXPECT_TRUE(brisko.toldToEnterBootloader);
    EXPECT_TRUE(brisko.toldToRestartApplication);

    // Every page erased and then written, in order, with the carried bytes.
    const auto image = varnok::resources::briskoFirmware();
    const int pages = static_cast<int>(image.size / kPageSize);
    std::vector<int> inOrder(static_cast<std::size_t>(pages));
    for (int i = 0; i < pages; ++i)
        inOrder[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(brisko.erased, inOrder);
    EXPECT_EQ(brisko.written, inOrder);
    ASSERT_EQ(brisko.flash.size(), image.size);
    EXPECT_TRUE(std::equal(brisko.flash.begin(), brisko.flash.end(), image.data)) << "the written pages differ";

    EXPECT_NE(result.output.find("Brisko: Done 100 %"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Firmware update is now complete: the Brisko runs firmware "
                                 + versionText(carriedVersionWord()) + "."),
              std::string::npos)
        << result.output;
}

TEST_F(VarnokUpdateProcessTest, ARefusedEraseEndsWithExitCodeOneAndTheReason)
{
    constexpr int refused = 2;
    EmulatedBrisko brisko(bus, refused);
    wintest::ProcessResult result;
    run(brisko, result);

    EXPECT_EQ(result.exitCode, 1u) << result.output;
    EXPECT_TRUE(brisko.unexpected.empty()) << brisko.unexpected.front();
    EXPECT_EQ(brisko.erased, (std::vector<int>{ 0, 1, refused })) << "the update went on after the refusal";
    EXPECT_EQ(brisko.written, (std::vector<int>{ 0, 1 }));
    EXPECT_FALSE(brisko.toldToRestartApplication) << "a half-written product was restarted";
    EXPECT_NE(result.output.find("Brisko: firmware update failed: the Brisko refused to erase page 2. Unplug it, "
                                 "plug it in again and run the update again."),
              std::string::npos)
        << result.output;
}
} // namespace
