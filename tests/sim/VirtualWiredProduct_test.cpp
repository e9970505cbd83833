// The virtual wired product on its own, spoken to in raw reports through the
// simulated bus, so that its side of the protocol is checked without the
// host's code.
#include "sim/VirtualWiredProduct.h"

#include "platform/simulated/SimulatedHid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using sim::VirtualWiredProduct;

namespace
{
using Bytes = std::vector<std::uint8_t>;

// The host's end of the protocol in raw reports. open() picks an interface by product id and notes
// its release number and output report length; request() then makes one exchange and needs an open
// handle.
class RawHost
{
public:
    explicit RawHost(platform::SimulatedHidBus& busToUse) : bus(busToUse) {}

    /** The one interface present with this product id, opened. */
    bool open(std::uint16_t productId)
    {
        // Dropped first, so that a search without a match leaves no handle and returns false.
        handle.reset();
        for (const auto& info : bus.enumerate())
            if (info.vendorId == 0x2A3C && info.productId == productId)
            {
                handle = bus.open(info.path, platform::HidShare::shared);
                release = info.releaseNumber;
                platform::HidCapabilities caps;
                // Zero means success. The length read here sizes every report that request()
                // sends, so a request relies on this call having worked.
                if (handle != nullptr && handle->getCapabilities(caps) == 0)
                    outputLength = caps.outputReportLength;
            }
        return handle != nullptr;
    }

    void close()
    {
        // The check allows a second close, which happens when a test has closed the host before
        // the fixture's destructor does.
        if (handle != nullptr)
            handle->close();
        handle.reset();
    }

    /** Sends report id and payload, zero-padded to the output report length;
        returns the 9 bytes of the reply behind its report id, or nothing. */
    Bytes request(std::uint8_t reportId, Bytes payload)
    {
        // The payload must be at least one byte shorter than the report, since the id takes the
        // first byte. With 1025 bytes, a page of 1024 just fits.
        Bytes report(outputLength, 0);
        report[0] = reportId;
        std::copy(payload.begin(), payload.end(), report.begin() + 1);
        // A failed write and a missing reply both give an empty result; the tests use that to
        // recognise a silent or vanished product.
        if (!handle->writeReport(report.data(), report.size(), 100).ok())
            return {};
        std::uint8_t in[10] = {};
        if (!handle->readReport(in, sizeof in, 20).ok())
            return {};
        return Bytes(in + 1, in + 10);
    }

    platform::SimulatedHidBus& bus;
    platform::HidHandlePtr handle;
    std::uint16_t release = 0;
    std::uint16_t outputLength = 0;
};

// Fills up with zeros to the nine bytes request() returns, so a comparison also checks that the
// rest of the reply is zero: P A is followed by seven zeros.
Bytes answer(std::initializer_list<std::uint8_t> head)
{
    Bytes b(head);
    b.resize(9, 0);
    return b;
}

class VirtualProduct : public ::testing::Test
{
protected:
    VirtualProduct()
    {
        // 0x0123 is the version the application reports at first. With automatic switching off, a
        // test decides when the product changes its mode.
        product = VirtualWiredProduct::createForProduct(bus, "Brisko", 0x0123);
        product->setAutomaticReEnumeration(false);
    }
    // Closes the handle while the product and the bus still exist; the members are destroyed only
    // after this body.
    ~VirtualProduct() override { host.close(); }

    /** The host lets go of the interface and looks again. */
    bool reEnumerateTo(std::uint16_t productId)
    {
        // Must come first: the product does not switch while the host holds the interface.
        host.close();
        // The new interface is looked for only if a switch took place.
        return product->reEnumerateIfDue() && host.open(productId);
    }

    // Programs 23 pages of 1024 bytes, 0x5C00 in all. A failed ASSERT leaves only this helper, and
    // the calling test goes on.
    void programWholeFlash(std::uint8_t fill)
    {
        for (int page = 0; page < 23; ++page)
        {
            // Each page needs its own erase just before its data: the program report carries no
            // page number, and an erase is good for one page only.
            ASSERT_EQ(host.request(2, { 'E', static_cast<std::uint8_t>(page), 0 }), answer({ 'E', 'A' }));
            Bytes data(1024, fill);
            // Low byte first, so the version becomes 0x0110. That differs from the 0x0123 of the
            // start, which lets a test tell the new application from the old.
            data[32] = 0x10;  // the version word, where page 0 keeps it
            data[33] = 0x01;
            ASSERT_EQ(host.request(3, data), answer({ 'P', 'A' }));
        }
    }

    // Declared first because the host refers to it: it is built before the host and destroyed
    // after it.
    platform::SimulatedHidBus bus;
    RawHost host{ bus };
    std::shared_ptr<VirtualWiredProduct> product;
};

TEST_F(VirtualProduct, ApplicationModeIsTheBootloaderIdMinusOneWithItsVersionAsRelease)
{
    product->plugIn();
    ASSERT_TRUE(host.open(8));
    EXPECT_EQ(host.release, 0x0123);
    EXPECT_EQ(host.outputLength, 1025);
    EXPECT_TRUE(product->flash().size() == 0x5C00);
}

TEST_F(VirtualProduct, ApplicationRestartsIntoTheBootloaderAfterReplying)
{
    product->plugIn();
    ASSERT_TRUE(host.open(8));
    // No answer at all, rather than a refusal.
    EXPECT_TRUE(host.request(2, { 'V' }).empty());  // the application knows no bootloader commands
    // The restart goes out under report id 0 in the application, but under id 2 in the bootloader.
    EXPECT_EQ(host.request(0, { 'R' }), answer({ 'R', 'A' }));
    EXPECT_TRUE(product->reEnumerationPending());
    // The refused attempt must leave the switch pending, or the next step could not succeed.
    EXPECT_FALSE(product->reEnumerateIfDue());  // not while the host holds it

    ASSERT_TRUE(reEnumerateTo(9));
    EXPECT_EQ(product->mode(), VirtualWiredProduct::Mode::bootloader);
    EXPECT_EQ(host.request(2, { 'V' }), answer({ 'V', 'A', 0x23, 0x01 }));
    // Bytes 4 and 5 are the page size, low byte first: 00 04 is 0x0400, or 1024. Then comes the
    // page count, 23.
    EXPECT_EQ(host.request(2, { 'I' }), answer({ 'I', 'A', 0x04, 0x01, 0x00, 0x04, 23, 0 }));
}

TEST_F(VirtualProduct, ErasesAndProgramsPagesInPairs)
{
    product->startInBootloader();
    product->plugIn();
    ASSERT_TRUE(host.open(9));

    EXPECT_EQ(host.request(3, Bytes(1024, 0x11)), answer({ 'P', 'N' }));  // nothing erased for it
    // Pages count from 0, so 22 is the last one.
    EXPECT_EQ(host.request(2, { 'E', 23, 0 }), answer({ 'E', 'N' }));     // past the flash
    EXPECT_EQ(host.request(2, { 'E', 1, 0 }), answer({ 'E', 'A' }));
    EXPECT_EQ(host.request(3, Bytes(1024, 0x5A)), answer({ 'P', 'A' }));
    EXPECT_EQ(host.request(3, Bytes(1024, 0x11)), answer({ 'P', 'N' }));  // one page per erase

    const auto flash = product->flash();
    // Page 1 covers bytes 1024 to 2047. It must hold 0x5A throughout, which shows that the two
    // refused reports of 0x11 did not reach it.
    EXPECT_EQ(Bytes(flash.begin() + 1024, flash.begin() + 2048), Bytes(1024, 0x5A));
    // Programming has begun and is not complete: no version, no application.
    EXPECT_FALSE(product->applicationValid());
    EXPECT_EQ(host.request(2, { 'V' }), answer({ 'V', 'E' }));
    // The restart is answered even without a valid application; the product then comes up in its
    // bootloader again, still as product id 9.
    EXPECT_EQ(host.request(2, { 'R' }), answer({ 'R', 'A' }));
    ASSERT_TRUE(reEnumerateTo(9));
    EXPECT_EQ(product->mode(), VirtualWiredProduct::Mode::bootloader);
}

TEST_F(VirtualProduct, StartsTheNewApplicationOnceEveryPageIsProgrammed)
{
    product->startInBootloader();
    product->plugIn();
    ASSERT_TRUE(host.open(9));
    programWholeFlash(0x77);
    EXPECT_TRUE(product->applicationValid());
    // The version now comes from the programmed data, no longer from the 0x0123 given at creation.
    EXPECT_EQ(host.request(2, { 'V' }), answer({ 'V', 'A', 0x10, 0x01 }));

    EXPECT_EQ(host.request(2, { 'R' }), answer({ 'R', 'A' }));
    ASSERT_TRUE(reEnumerateTo(8));
    EXPECT_EQ(host.release, 0x0110);
}

TEST_F(VirtualProduct, MisbehavesWhenToldTo)
{
    product->startInBootloader();
    product->plugIn();
    ASSERT_TRUE(host.open(9));

    product->refuseEraseOf(3);
    EXPECT_EQ(host.request(2, { 'E', 3, 0 }), answer({ 'E', 'N' }));
    product->setReportedPageSize(0);
    const auto info = host.request(2, { 'I' });
    // An unanswered request gives an empty vector, so the size must be checked before indexing.
    ASSERT_EQ(info.size(), 9u);
    EXPECT_EQ(info[4], 0);
    product->setNoVersionToReport(true);
    EXPECT_EQ(host.request(2, { 'V' }), answer({ 'V', 'E' }));

    product->setStaleReplies(1);
    const auto first = host.request(2, { 'I' });
    ASSERT_EQ(first.size(), 9u);
    EXPECT_EQ(first[0], 'V');  // the earlier answer first
    std::uint8_t in[10];
    // Fetches the delayed reply without sending another request; left unread, it could be taken
    // for the answer to the next one. Byte 0 is the report id, so the letter is at 1.
    ASSERT_TRUE(host.handle->readReport(in, sizeof in, 20).ok());
    EXPECT_EQ(in[1], 'I');
    product->setStaleReplies(0);

    product->setSilent(true);
    EXPECT_TRUE(host.request(2, { 'V' }).empty());
    product->setSilent(false);

    // The second erase from here on makes the product vanish. The refused erase of page 3 above
    // does not count: page 1 is still answered, page 2 is not.
    product->vanishAt(VirtualWiredProduct::Step::erase, 2);
    EXPECT_EQ(host.request(2, { 'E', 1, 0 }), answer({ 'E', 'A' }));
    EXPECT_TRUE(host.request(2, { 'E', 2, 0 }).empty());
    EXPECT_FALSE(product->isPlugged());
    EXPECT_TRUE(bus.enumerate().empty());
}

TEST_F(VirtualProduct, ComesBackFromTheApplicationRestartAsToldTo)
{
    struct Case
    {
        const char* what;
        VirtualWiredProduct::Return how;
        bool back;
        std::uint16_t productId;  // of what comes back
        std::uint16_t release;    // the application's release number
    };
    for (const auto& c : { Case{ "as built", VirtualWiredProduct::Return::asBuilt, true, 8, 0x0110 },
                           Case{ "in its bootloader", VirtualWiredProduct::Return::inBootloader, true, 9, 0 },
                           Case{ "with its old version", VirtualWiredProduct::Return::withOldVersion, true, 8, 0x0123 },
                           Case{ "never", VirtualWiredProduct::Return::never, false, 0, 0 } })
    {
        SCOPED_TRACE(c.what);
        // Replaces the fixture's product, so each case starts with the old version and an empty
        // programming record.
        product = VirtualWiredProduct::createForProduct(bus, "Brisko", 0x0123);
        product->setAutomaticReEnumeration(false);
        product->setReturn(c.how);
        product->startInBootloader();
        product->plugIn();
        ASSERT_TRUE(host.open(9));
        programWholeFlash(0x77);
        EXPECT_EQ(host.request(2, { 'R' }), answer({ 'R', 'A' })) << "it always answers";
        host.close();
        // Not reEnumerateTo(), which would also demand an interface to open; the product that
        // never returns has carried out its switch but offers none.
        EXPECT_TRUE(product->reEnumerateIfDue());
        EXPECT_EQ(product->isPlugged(), c.back);
        if (c.back)
        {
            ASSERT_TRUE(host.open(c.productId));
            // The release number is compared for the application only; the 0 in the bootloader row
            // is not checked.
            if (c.productId == 8)
                EXPECT_EQ(host.release, c.release);
            host.close();
        }
        else
        {
            EXPECT_TRUE(bus.enumerate().empty());
            // Plugged in by hand, it runs what it was given.
            product->setReturn(VirtualWiredProduct::Return::asBuilt);
            // The programmed data has survived the absence: the new application starts and reports
            // 0x0110.
            product->plugIn();
            ASSERT_TRUE(host.open(8));
            EXPECT_EQ(host.release, 0x0110);
            host.close();
        }
        // Takes the interface off the shared bus, where the next round looks for the same product
        // ids.
        product->unplug();
    }
}

TEST_F(VirtualProduct, ListsEveryMisbehaviourOnceInOrderAndForgetsThemWhenToldToBehave)
{
    const auto& table = VirtualWiredProduct::misbehaviours();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        // Each entry sits at the index equal to its enum value, so the table can be indexed by the
        // enumerator.
        EXPECT_EQ(static_cast<std::size_t>(table[i].which), i);
        EXPECT_EQ(std::count(names.begin(), names.end(), table[i].name), 0) << table[i].name;
        names.push_back(table[i].name);
    }
    EXPECT_EQ(table.back().which, VirtualWiredProduct::Misbehaviour::neverComeBack) << "a new one must be listed";

    product->startInBootloader();
    product->plugIn();
    ASSERT_TRUE(host.open(9));
    product->misbehave(VirtualWiredProduct::Misbehaviour::silent);
    EXPECT_TRUE(host.request(2, { 'V' }).empty());
    // If the silence still applied, this request would return nothing and the size check would
    // fail.
    product->misbehave(VirtualWiredProduct::Misbehaviour::reportPageSizeZero);  // replaces the silence
    const auto info = host.request(2, { 'I' });
    ASSERT_EQ(info.size(), 9u);
    EXPECT_EQ(info[4] | info[5] << 8, 0);
    product->behave();
    EXPECT_EQ(host.request(2, { 'I' }), answer({ 'I', 'A', 0x04, 0x01, 0x00, 0x04, 23, 0 }));
}

TEST_F(VirtualProduct, SwitchesByItselfOnceTheHostLetsGo)
{
    // Undoes the fixture's setting, so this test makes no call to reEnumerateIfDue().
    product->setAutomaticReEnumeration(true);
    product->plugIn();
    ASSERT_TRUE(host.open(8));
    EXPECT_EQ(host.request(0, { 'R' }), answer({ 'R', 'A' }));
    host.close();
    // The mode changes a moment before the new interface is on the bus:
    // wait for what the host sees.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool bootloaderOpened = false;
    // Tries to open before it looks at the clock, so there is at least one attempt. Only product
    // id 9 counts, so the old application interface cannot end the wait.
    while (!(bootloaderOpened = host.open(9)) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(bootloaderOpened);
    EXPECT_EQ(product->mode(), VirtualWiredProduct::Mode::bootloader);
}

TEST(VirtualProductModels, ExistForTheWiredCatalogueNames)
{
    struct Case
    {
        const char* name;
        std::uint16_t bootloaderProductId;
        std::uint32_t flashSize;
    };
    for (const auto& c : { Case{ "QZ-3", 11, 0x4800 }, Case{ "Brisko", 9, 0x5C00 },
                           Case{ "Varnok Camtrel XR", 27, 0xB800 } })
    {
        const auto model = VirtualWiredProduct::modelFor(c.name);
        // Must be an ASSERT, because the lines below dereference the optional.
        ASSERT_TRUE(model.has_value()) << c.name;
        EXPECT_EQ(model->bootloaderProductId, c.bootloaderProductId);
        EXPECT_EQ(model->flashSize, c.flashSize);
    }
    platform::SimulatedHidBus bus;
    // A name without a wired model gives a null pointer, so callers with other names must check
    // the result.
    EXPECT_EQ(VirtualWiredProduct::createForProduct(bus, "Skylet", 0x0100), nullptr);
}
} // namespace
