// The bootloader protocol against a virtual product, driven from the test
// thread. The reply window runs on a ManualClock; failed reads advance it.
#include "WiredTestRig.h"

#include "resources/FirmwareImages.h"
#include "usb/BriskoUpdater.h"
#include "usb/CamtrelXRUpdater.h"
#include "usb/QZ3Updater.h"

#include <gtest/gtest.h>

using sim::VirtualWiredProduct;
using wiredtest::commandsOf;

namespace
{
// Runs the updater directly on the test thread against the rig's product. Members are destroyed in
// reverse order, so the updater goes before the rig and the clock it was used with.
class BootloaderProtocol : public ::testing::Test
{
protected:
    BootloaderProtocol()
    {
        // Reads of a silent product give up after 1 ms of real time.
        updater.timeLimits.reportMs = 1;
    }

    // The mode is set before plugging in, so the product is a bootloader from its first appearance
    // on the bus. The default word 0x0100 stands for version 1.0.0.
    std::shared_ptr<VirtualWiredProduct> bootloaderProduct(std::uint16_t versionWord = 0x0100)
    {
        auto p = rig.makeProduct("Brisko", versionWord);
        p->startInBootloader();
        p->plugIn();
        return p;
    }

    // Compares with the updater's own image, so the check follows the carried firmware when that
    // is replaced.
    bool flashHoldsImage(const VirtualWiredProduct& p) const
    {
        return p.flashEquals(updater.image, updater.imageSize);
    }

    platform::ManualClock clock{ 1000 };
    wiredtest::WiredRig rig;
    BriskoUpdater updater;
    // Stays at -1 until an update reports progress, which lets a test tell "not begun" from 0
    // percent.
    std::atomic<int> progress{ -1 };
};

TEST_F(BootloaderProtocol, UpdateProgramsEveryPageInOrder)
{
    auto product = bootloaderProduct();

    ASSERT_TRUE(updater.update(progress));

    EXPECT_EQ(progress.load(), 100);
    // The image has 23 pages and the value is the page's number times 100 / 23, rounded down: 4
    // for the first page, 8 for the second, 95 for the 22nd. The last page gives 100, and the end
    // of the update reports 100 once more.
    EXPECT_EQ(rig.progress(), (std::vector<int>{ 4, 8, 13, 17, 21, 26, 30, 34, 39, 43, 47, 52, 56, 60, 65, 69, 73, 78,
                                                 82, 86, 91, 95, 100, 100 }));
    // The version and page information requests come first, then each page is erased and
    // programmed before the next is touched. Comparing the full list also rules out repeated
    // commands.
    std::vector<std::string> expected{ "V", "I" };
    for (int page = 0; page < 23; ++page)
    {
        expected.push_back("E" + std::to_string(page));
        expected.push_back("P" + std::to_string(page));
    }
    EXPECT_EQ(commandsOf(*product), expected);
    // Whole reports: the page behind its report id, nothing cut.
    for (const auto& r : product->received())
        EXPECT_EQ(r.length, 1025u);
    EXPECT_TRUE(flashHoldsImage(*product));
    EXPECT_TRUE(product->applicationValid());
}

TEST_F(BootloaderProtocol, RefusedEraseEndsTheUpdate)
{
    auto product = bootloaderProduct();
    product->refuseEraseOf(5);

    EXPECT_FALSE(updater.update(progress));

    const auto traces = rig.traces();
    const std::vector<std::string> tail(traces.end() - 3, traces.end());
    EXPECT_EQ(tail, (std::vector<std::string>{ "Erase page 5", "Erase page 5 - NAK", "Erase failed" }));
    const auto values = rig.progress();
    ASSERT_GE(values.size(), 2u);
    // Page 5 is the sixth page, and 600 / 23 gives 26: a page's progress is reported before its
    // erase is answered. The closing 100 follows on failure too, so progress alone does not tell
    // success.
    EXPECT_EQ(values[values.size() - 2], 26);
    EXPECT_EQ(values.back(), 100);
    EXPECT_EQ(progress.load(), 100);
    EXPECT_EQ(commandsOf(*product).back(), "E5");  // nothing after the refusal, no restart
    EXPECT_FALSE(flashHoldsImage(*product));
    EXPECT_FALSE(product->applicationValid());
}

// A reply has to be matched to the command that is waiting for it; taking a leftover one as the
// answer would make an erase or a write look refused.
TEST_F(BootloaderProtocol, RepliesToOtherCommandsAreSkipped)
{
    auto product = bootloaderProduct();
    product->setStaleReplies(2);

    EXPECT_TRUE(updater.update(progress));
    EXPECT_TRUE(flashHoldsImage(*product));
    EXPECT_FALSE(rig.traced("Erase failed"));
    EXPECT_FALSE(rig.traced("Write failed"));
}

// Whatever the bootloader says about its pages, the update either writes the
// whole image in whole pages or erases nothing.
struct UnusablePageCase
{
    const char* what;
    std::uint16_t reportedPageSize;
    std::uint16_t outputReportLength;  // 0: the product's own
};

// GoogleTest finds this overload by its name and uses it to show the parameter, which would
// otherwise be printed as raw bytes.
void PrintTo(const UnusablePageCase& c, std::ostream* os) { *os << c.what; }

class UnusablePageSize : public BootloaderProtocol, public ::testing::WithParamInterface<UnusablePageCase>
{
};

TEST_P(UnusablePageSize, FailsBeforeErasingAnything)
{
    const auto& c = GetParam();
    // The model is copied, so changing its report length affects this test's product alone.
    auto model = *VirtualWiredProduct::modelFor("Brisko");
    if (c.outputReportLength != 0)
        model.outputReportLength = c.outputReportLength;
    auto product = rig.makeProduct(model, 0x0100);
    product->setReportedPageSize(c.reportedPageSize);
    product->startInBootloader();
    product->plugIn();
    // Taken before the update, because the flash must be unchanged and not merely differ from the
    // image.
    const auto flashBefore = product->flash();

    EXPECT_FALSE(updater.update(progress));

    // No page was begun, so the closing 100 is the only value.
    EXPECT_EQ(rig.progress(), std::vector<int>{ 100 });
    EXPECT_EQ(commandsOf(*product), (std::vector<std::string>{ "V", "I" }));
    EXPECT_EQ(product->flash(), flashBefore);
}

// The 23 pages of 1024 bytes make 23552 bytes, which 1000 does not divide. A report also carries
// its id in one byte, so a 1024-byte page needs a report of 1025; a report of 1024 leaves room for
// 1023.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusablePageSize,
    ::testing::Values(UnusablePageCase{ "no page size", 0, 0 },
                      UnusablePageCase{ "image not a whole number of pages", 1000, 0 },
                      UnusablePageCase{ "page larger than the report", 1024, 513 },
                      UnusablePageCase{ "page just one byte too large", 1024, 1024 }));

struct VersionCase
{
    const char* what;
    bool bootloader;
    bool noVersionToReport;
    std::uint16_t versionWord;
    VersionTriple expected;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.what; }

class FirmwareVersion : public BootloaderProtocol, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(FirmwareVersion, IsReadFromTheModePresent)
{
    const auto& c = GetParam();
    auto product = rig.makeProduct("Brisko", c.versionWord);
    product->setNoVersionToReport(c.noVersionToReport);
    if (c.bootloader)
        product->startInBootloader();
    product->plugIn();

    // The argument picks the mode to look for: true for the application, false for the bootloader.
    ASSERT_TRUE(updater.openDevice(!c.bootloader));

    EXPECT_EQ(updater.firmwareVersion, c.expected);
    // The page size comes from the bootloader's reply to "I", so it stays 0 when the application
    // is opened.
    EXPECT_EQ(updater.pageSize, c.bootloader ? 1024 : 0);
    // The application is asked nothing; the bootloader "V" then "I".
    EXPECT_EQ(commandsOf(*product), c.bootloader ? (std::vector<std::string>{ "V", "I" }) : std::vector<std::string>{});
}

// The word's high byte is the major number and the two halves of its low byte are minor and patch:
// 0x01A3 gives 1, A, 3 and 0x0201 gives 2, 0, 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareVersion,
    ::testing::Values(VersionCase{ "application release number", false, false, 0x01A3, { 1, 0xA, 3 } },
                      VersionCase{ "bootloader version reply", true, false, 0x0201, { 2, 0, 1 } },
                      VersionCase{ "bootloader without a version", true, true, 0x0201, VersionTriple::none() }));

// The product is present, but as a bootloader; a search for the application must not settle for it
// or keep a version from it.
TEST_F(BootloaderProtocol, OpeningFailsWhenTheModeIsAbsent)
{
    auto product = bootloaderProduct();
    EXPECT_FALSE(updater.openDevice(true));
    EXPECT_FALSE(updater.device.isOpen());
    EXPECT_TRUE(updater.firmwareVersion.isNone());
}

TEST_F(BootloaderProtocol, SilentBootloaderFailsTheVersionRequestAfterTheWindow)
{
    auto product = bootloaderProduct();
    product->setSilent(true);
    const auto start = clock.tickMs();

    EXPECT_FALSE(updater.openDevice(false));

    // Measured on the manual clock, which the failed reads move forward, so the ten seconds of the
    // window pass without being waited out in real time.
    EXPECT_GE(clock.tickMs() - start, 10000u);
    EXPECT_TRUE(rig.traced("GetHidReply failed"));
    EXPECT_EQ(rig.traces().back(), "GetFwVersion failed");
    EXPECT_EQ(commandsOf(*product), std::vector<std::string>{ "V" });  // never sent twice
}

// The product is plugged in but openDevice was not called. Without an open device the call fails
// before it sends or traces anything.
TEST_F(BootloaderProtocol, EnterBootloaderWithNothingOpenSendsNothing)
{
    auto product = rig.makeProduct("Brisko", 0x0100);
    product->plugIn();

    EXPECT_FALSE(updater.enterBootloader());

    EXPECT_TRUE(product->received().empty());
    EXPECT_TRUE(rig.traces().empty());
}

TEST_F(BootloaderProtocol, RestartsMoveTheProductBetweenItsModes)
{
    auto product = rig.makeProduct("Brisko", 0x0100);
    product->plugIn();

    ASSERT_TRUE(updater.openDevice(true));
    EXPECT_TRUE(updater.enterBootloader());
    // Each restart closes the device, since the product comes back as a different one; openDevice
    // or update has to find it again.
    EXPECT_FALSE(updater.device.isOpen());
    EXPECT_EQ(rig.traces(), std::vector<std::string>{ "Reset 1" });

    ASSERT_TRUE(updater.update(progress));  // its search lets the product re-enumerate
    EXPECT_EQ(product->mode(), VirtualWiredProduct::Mode::bootloader);
    EXPECT_TRUE(updater.restartApplication());
    EXPECT_FALSE(updater.device.isOpen());

    ASSERT_TRUE(updater.openDevice(true));
    EXPECT_EQ(product->mode(), VirtualWiredProduct::Mode::application);
    // The product started at 1.0.0, so 1.1.0 shows that the application now running is the one
    // just programmed.
    EXPECT_EQ(updater.firmwareVersion, (VersionTriple{ 1, 1, 0 }));
    // The traced number is not the one sent: entering the bootloader sends R0 and traces "Reset
    // 1", while restarting the application sends R2 and traces "Reset 0".
    EXPECT_EQ(commandsOf(*product).front(), "R0");
    EXPECT_EQ(commandsOf(*product).back(), "R2");
    EXPECT_EQ(rig.traces().back(), "Reset 0");
}

TEST_F(BootloaderProtocol, RestartWithoutReplyFails)
{
    auto product = rig.makeProduct("Brisko", 0x0100);
    product->plugIn();
    product->vanishAt(VirtualWiredProduct::Step::applicationRestart);

    ASSERT_TRUE(updater.openDevice(true));
    const auto start = clock.tickMs();
    EXPECT_FALSE(updater.enterBootloader());

    // A product that has gone ends the wait early, unlike a silent one, which uses up the whole
    // window.
    EXPECT_LT(clock.tickMs() - start, updater.timeLimits.replyWindowMs);
    EXPECT_FALSE(updater.device.isOpen());
    EXPECT_EQ(rig.traces().back(), "Reset failed");
}

struct VanishCase
{
    const char* what;
    VirtualWiredProduct::Step step;
    // Expected as the last trace, which shows at which step the update gave up.
    const char* failureTrace;
};

void PrintTo(const VanishCase& c, std::ostream* os) { *os << c.what; }

class VanishingProduct : public BootloaderProtocol, public ::testing::WithParamInterface<VanishCase>
{
};

TEST_P(VanishingProduct, FailsTheUpdate)
{
    auto product = bootloaderProduct();
    product->vanishAt(GetParam().step, 7);
    const auto start = clock.tickMs();

    EXPECT_FALSE(updater.update(progress));

    EXPECT_LT(clock.tickMs() - start, updater.timeLimits.replyWindowMs)
        << "a product that is gone is not waited for";

    EXPECT_EQ(progress.load(), 100);
    EXPECT_EQ(rig.traces().back(), GetParam().failureTrace);
    EXPECT_FALSE(flashHoldsImage(*product));
    // Erasing had already begun, so the old application is lost and the new one is incomplete.
    EXPECT_FALSE(product->applicationValid());
}

INSTANTIATE_TEST_SUITE_P(Cases, VanishingProduct,
                         ::testing::Values(VanishCase{ "at an erase", VirtualWiredProduct::Step::erase, "Erase failed" },
                                           VanishCase{ "at page data", VirtualWiredProduct::Step::pageData,
                                                       "Write failed" }));

TEST(BootloaderProtocolWithoutImage, EveryDeviceOperationFails)
{
    wiredtest::WiredRig rig;
    auto product = rig.makeProduct("Brisko", 0x0100);
    product->startInBootloader();
    product->plugIn();
    // Product id 9 is the plugged bootloader's, so the device could be found; the missing image
    // alone makes the calls fail.
    CFirmwareUpdater updater(9, nullptr, 0);
    std::atomic<int> progress{ -1 };

    EXPECT_FALSE(updater.openDevice(false));
    EXPECT_FALSE(updater.update(progress));
    // Without an image the update ends before it reports progress, so not even the closing 100
    // appears.
    EXPECT_EQ(progress.load(), -1);
    EXPECT_TRUE(product->received().empty());
}

// Each product's own image, through its own ids.
template <typename Updater>
void updateProduct(const std::string& name, int pages)
{
    platform::ManualClock clock;
    wiredtest::WiredRig rig;
    auto product = rig.makeProduct(name, 0x0001);
    product->startInBootloader();
    product->plugIn();
    Updater updater;
    std::atomic<int> progress{ -1 };

    ASSERT_TRUE(updater.update(progress));
    // Two requests at the start and two commands for each page: 18 pages make 38 commands, 46
    // pages make 94.
    EXPECT_EQ(commandsOf(*product).size(), 2u + 2u * static_cast<unsigned>(pages));
    EXPECT_TRUE(product->flashEquals(updater.image, updater.imageSize));
}

TEST(ProductUpdate, QZ3) { updateProduct<QZ3Updater>("QZ-3", 18); }
TEST(ProductUpdate, CamtrelXR) { updateProduct<CamtrelXRUpdater>("Varnok Camtrel XR", 46); }
} // namespace
