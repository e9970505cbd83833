/*
 * Drives GfWinHidDriver and the WinHid layer end to end against simulated HID interfaces on a
 * virtual bus. A test plugs a module, starts the framework and pumps events until a report, mail,
 * trace line or state shows up; callbacks do their work while the test pumps, so a wait without
 * pumping holds them back. Mails go out through GfMailAlloc and GfMailSend and are checked as
 * reports at the module; raw input reports go the other way and are checked as received mails.
 * Reports, trace lines and states pile up during a test, so loops over cases count from a
 * remembered total or clear the list first.
 */
#include "HidTestSupport.h"

#include "sim/VirtualRadioHidInterface.h"

#include <cerrno>
#include <cstring>
#include <future>

using namespace hidtest;
using Radio = sim::VirtualRadioHidInterface;

namespace
{
constexpr std::uint8_t kInputId = 1;
constexpr std::uint8_t kOutputId = 2;

// The defaults give the serial that the trace checks look for and a string that the driver
// accepts. Tests with two modules pass another serial to tell them apart.
std::shared_ptr<Radio> radio(std::u16string serial = u"SKY0001", std::u16string eaiName = u"RTX EAI")
{
    Radio::Options o;
    o.serialNumber = std::move(serial);
    o.eaiName = std::move(eaiName);
    return std::make_shared<Radio>(o);
}

/** A mail of the test primitive with `parameters` counted bytes after it. */
std::vector<std::uint8_t> testMail(std::size_t parameters, std::uint16_t primitive = kTestPrimitive)
{
    // The primitive goes low byte first, so 0x4F0C becomes 0C 4F. The frame length in frameOf has
    // the opposite order.
    std::vector<std::uint8_t> mail = { static_cast<std::uint8_t>(primitive), static_cast<std::uint8_t>(primitive >> 8) };
    // The bytes run 1, 8, 15 and so on, and repeat only after 256 of them, so a lost, doubled or
    // swapped 63-byte slice changes the mail and fails the comparison.
    for (std::size_t i = 0; i < parameters; ++i)
        mail.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    return mail;
}

/** Input reports carrying raw frame bytes: 63 per report, the tail 0xEE. */
std::vector<std::vector<std::uint8_t>> inputReports(const std::vector<std::uint8_t>& frameBytes)
{
    std::vector<std::vector<std::uint8_t>> reports;
    for (std::size_t at = 0; at < frameBytes.size(); at += 63)
    {
        // Filling the whole report first leaves the padding behind whatever is copied in. A 9-byte
        // frame takes bytes 1 to 9, and bytes 10 to 63 stay 0xEE.
        std::vector<std::uint8_t> r(64, 0xEE);
        r[0] = kInputId;
        // The minimum keeps the last slice within the frame: for 130 bytes the slices start at 0,
        // 63 and 126, and the last one copies only 4.
        std::copy_n(frameBytes.begin() + static_cast<std::ptrdiff_t>(at), std::min<std::size_t>(63, frameBytes.size() - at),
                    r.begin() + 1);
        reports.push_back(std::move(r));
    }
    return reports;
}

/** A frame's bytes as the module sends it. */
std::vector<std::uint8_t> frameOf(const std::vector<std::uint8_t>& mail, std::uint8_t task = 1)
{
    // The length counts what follows the length field: three more head bytes and the mail. A mail
    // of 3 bytes gives 6 in a frame of 9 bytes, so a frame is always 6 bytes longer than its mail.
    const std::size_t l = mail.size() + 3;
    std::vector<std::uint8_t> f = { 0x10, static_cast<std::uint8_t>(l >> 8), static_cast<std::uint8_t>(l), 0x30, 0x00, task };
    f.insert(f.end(), mail.begin(), mail.end());
    return f;
}

void sendMail(const std::vector<std::uint8_t>& mail, std::uint8_t source = 2, std::uint8_t destination = 1)
{
    // The returned pointer is the payload inside a larger buffer that also holds the frame head.
    // Once GfMailSend has it, the helper neither touches nor frees it.
    std::uint8_t* payload = GfMailAlloc(source, destination, static_cast<std::uint16_t>(mail.size()));
    std::memcpy(payload, mail.data(), mail.size());
    GfMailSend(payload);
}

// Only the returned number of records matters here; the text written to the buffer is discarded.
std::size_t listedDevices()
{
    char list[512];
    return WinHidDeviceList(&GfWinHidDriver.common, list, sizeof list);
}

// Adds waits to the transport fixture. Each wait pumps events on the test's thread until its
// condition holds and returns false if that does not happen in time, so callers have to check the
// result.
class DriverTest : public TransportTest
{
protected:
    /** Plugs the module, starts the framework and waits until it runs. */
    std::shared_ptr<Radio> startWithRadio()
    {
        auto r = radio();
        // Plugging before the start makes the module part of the first enumeration, not a later
        // arrival.
        bus.plug(r);
        startFramework();
        // An ASSERT macro cannot be used in a function that returns a value, so a failed wait is
        // recorded and the test goes on.
        EXPECT_TRUE(waitForDevice());
        return r;
    }

    // The count covers every report since the module was made, so a test that sends several mails
    // has to pass the running total.
    static bool waitForReports(Radio& r, std::size_t count)
    {
        return EventHost::pumpUntil([&] { return r.outputReports().size() >= count; });
    }

    // Mails of all primitives count, including the closing mails that some tests send.
    static bool waitForMails(std::size_t count)
    {
        return EventHost::pumpUntil([&] { return receivedMails().size() >= count; });
    }

    // Finds the driver's device event by its registered callback, so a test can wait on it without
    // running that callback. Gives nullptr while the driver has no such registration.
    platform::Event* deviceEventsEvent()
    {
        for (const auto& r : EventHost::registrations())
            if (r.callback == &WinHidDeviceEvents)
                return r.event;
        return nullptr;
    }
};
} // namespace

TEST_F(DriverTest, AModulePresentAtStartIsRecordedSelectedAndStartsTheFramework)
{
    auto module = startWithRadio();
    EXPECT_TRUE(traced("WinHid: Varnok Skylet Radio [0x2A3C0A01] [SKY0001]"));
    EXPECT_TRUE(traced("GfWinHidDriver device present."));
    EXPECT_EQ(std::string(WinHidDevicePath(&GfWinHidDriver.common)), module->path());
    EXPECT_EQ(listedDevices(), 1u);
    EXPECT_EQ(EventHost::registrations().size(), 2u);

    GfShutdown();
    EXPECT_TRUE(traced("GfWinHidDriver device absent."));
    EXPECT_TRUE(EventHost::registrations().empty()) << "both events are handed back";
    EXPECT_EQ(module->openHandleCount(), 0) << "nothing of the module is left open";
    EXPECT_EQ(std::string(WinHidDevicePath(&GfWinHidDriver.common)), "");
}

TEST_F(DriverTest, WithoutADeviceTheWaitingStateIsAnnouncedAgainAfterTheFirstEnumeration)
{
    startFramework();
    // The second announcement marks the end of the first enumeration. Checking after the first one
    // would prove nothing, as the enumeration could still bring a device.
    ASSERT_TRUE(EventHost::pumpUntil([] { return std::count(states().begin(), states().end(), 2u) == 2; }));
    EXPECT_EQ(GfState(), GF_STATE_WAITING);
    EXPECT_EQ(GfActiveDriver(), nullptr);
}

// ---------------------------------------------------------------------------
// Mails out

TEST_F(DriverTest, AShortMailGoesOutAsOneReportPaddedWithEE)
{
    auto module = startWithRadio();
    std::uint8_t* payload = GfMailAlloc(2, 1, 3);
    // The sequence byte is read before sending, because the buffer is out of the test's hands
    // afterwards.
    const std::uint8_t sequence = GfMailHeaderOf(payload)->frame[3];
    payload[0] = 0x0C;
    payload[1] = 0x4F;
    payload[2] = 0x99;
    GfMailSend(payload);
    ASSERT_TRUE(waitForReports(*module, 1));

    // After the report id comes the frame: 0x10, the length 0x0006 for 3 head bytes and 3 mail
    // bytes, the sequence, two more head bytes and the mail. That makes 10 bytes, and the resize
    // fills the other 54.
    std::vector<std::uint8_t> expected = { kOutputId, 0x10, 0x00, 0x06, sequence, 0x00, 0x01, 0x0C, 0x4F, 0x99 };
    expected.resize(64, 0xEE);
    EXPECT_EQ(module->outputReports(), std::vector<std::vector<std::uint8_t>>{ expected });
    // The message after the check is evaluated only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(module->errors().empty()) << module->errors().front();
}

TEST_F(DriverTest, AMailIsSlicedIntoAsManyReportsAsItsFrameNeeds)
{
    struct Case
    {
        std::size_t frameBytes;
        std::vector<std::size_t> perReport;  // frame bytes in each report
    };
    // Sizes are whole frames, from the shortest (6 head bytes and the primitive) to the longest.
    // 63 and 64 lie on either side of the point where a second report is needed; 1032 is 16 full
    // reports and one with 24 bytes, which the loop appends.
    const Case cases[] = {
        { 8, { 8 } }, { 63, { 63 } }, { 64, { 63, 1 } }, { 130, { 63, 63, 4 } }, { 1032, std::vector<std::size_t>(16, 63) },
    };
    auto module = startWithRadio();
    std::size_t reportsSoFar = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frameBytes);
        auto perReport = c.perReport;
        if (c.frameBytes == 1032)
            perReport.push_back(24);
        // Eight bytes are not parameters: six of the frame head and two of the primitive. A frame
        // of 130 bytes therefore needs 122 parameters.
        const auto mail = testMail(c.frameBytes - 8);
        sendMail(mail);
        reportsSoFar += perReport.size();
        ASSERT_TRUE(waitForReports(*module, reportsSoFar));

        const auto reports = module->outputReports();
        const std::size_t first = reportsSoFar - perReport.size();
        for (std::size_t i = 0; i < perReport.size(); ++i)
        {
            const auto& r = reports[first + i];
            ASSERT_EQ(r.size(), 64u);
            EXPECT_EQ(r[0], kOutputId);
            // A report has 63 bytes after its id. The last report of the 130-byte frame carries 4
            // of them, so its final 59 must be 0xEE; a full report has no padding and the count
            // runs over nothing.
            const std::size_t padding = 63 - perReport[i];
            EXPECT_EQ(std::count(r.end() - static_cast<std::ptrdiff_t>(padding), r.end(), 0xEE),
                      static_cast<std::ptrdiff_t>(padding))
                << "report " << i;
        }
        const auto frames = module->framesReceived();
        ASSERT_FALSE(frames.empty());
        // The six head bytes are skipped because they hold the sequence, which the test does not
        // predict.
        EXPECT_EQ(std::vector<std::uint8_t>(frames.back().begin() + 6, frames.back().end()), mail);
    }
    EXPECT_TRUE(module->errors().empty()) << module->errors().front();
}

TEST_F(DriverTest, ReportDumpsShowEveryReportSentAndReceived)
{
    auto module = startWithRadio();
    GfTraceFlags.output |= TRACE_REPORT_DUMP;
    sendMail(testMail(1));
    ASSERT_TRUE(waitForReports(*module, 1));
    const auto received = inputReports(frameOf(testMail(1)));
    module->pushInputReport(received.at(0));
    ASSERT_TRUE(waitForMails(1));

    auto hexLine = [](const std::vector<std::uint8_t>& bytes) {
        std::string line = "<pre>";
        // Room for two hex digits, the space and the closing null.
        char cell[4];
        for (auto b : bytes)
        {
            std::snprintf(cell, sizeof cell, "%02X ", b);
            line += cell;
        }
        return line + "</pre>";
    };
    const auto lines = traceLines();
    // The title and the dump are separate trace lines, so the dump is looked for right after the
    // title. It must show the whole report, with id and padding.
    const auto tx = std::find(lines.begin(), lines.end(), "WinHid TX: ");
    ASSERT_NE(tx, lines.end());
    ASSERT_NE(tx + 1, lines.end());
    EXPECT_EQ(*(tx + 1), hexLine(module->outputReports().at(0)));
    const auto rx = std::find(lines.begin(), lines.end(), "WinHid RX: ");
    ASSERT_NE(rx, lines.end());
    ASSERT_NE(rx + 1, lines.end());
    EXPECT_EQ(*(rx + 1), hexLine(received.at(0)));
}

TEST_F(DriverTest, AMailWithoutASelectedDeviceIsDroppedSilently)
{
    startFramework();
    std::uint8_t* payload = GfMailAlloc(2, 1, 3);
    // The transmit function is called directly to see its result. Nonzero means the driver did not
    // take the mail, so the test still owns it and frees it below.
    EXPECT_NE(WinHidTransmit(&GfWinHidDriver.common, GfMailHeaderOf(payload)), 0) << "the sender frees it";
    GfMailFree(payload);
    EXPECT_TRUE(traceStartingWith("WinHid").empty());
}

// ---------------------------------------------------------------------------
// Mails in

TEST_F(DriverTest, FramesAreRebuiltFromReportsAndBadHeadsAreDropped)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<std::uint8_t>> reports;
        std::vector<std::vector<std::uint8_t>> mails;  // delivered, in order
        std::vector<std::string> lines;                // "Bad ..." lines, in order
    };
    std::vector<std::uint8_t> withTrailer = inputReports(frameOf(testMail(1))).at(0);
    const auto trailer = frameOf(testMail(2));
    // The first frame is 9 bytes long and starts behind the report id, so the second head lands at
    // offset 10. Its mail is not expected: the rest of a report after a frame's end is ignored,
    // and the next frame starts with a new report.
    std::copy(trailer.begin(), trailer.end(), withTrailer.begin() + 1 + 9);  // a head after the frame's end
    auto badDle = inputReports(frameOf(testMail(1))).at(0);
    badDle[1] = 0x11;
    // Builds one report whose head claims the given length, with only a primitive behind it. The
    // length alone decides here, so no matching mail is needed.
    auto sizeOf = [](std::uint16_t l) {
        std::vector<std::uint8_t> head = { 0x10, static_cast<std::uint8_t>(l >> 8), static_cast<std::uint8_t>(l), 0, 0, 1, 0x0C, 0x4F };
        return inputReports(head);
    };
    auto concat = [](std::vector<std::vector<std::uint8_t>> a, const std::vector<std::vector<std::uint8_t>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    // The accepted lengths run from 5 (three head bytes and a bare primitive) to 1029 (1024
    // parameters more), and the cases with 4 and 1030 sit just outside. The bad DLE case also
    // shows that a dropped head does not spoil the report after it.
    const Case cases[] = {
        { "one report", inputReports(frameOf(testMail(3))), { testMail(3) }, {} },
        { "primitive only (L = 5)", inputReports(frameOf(testMail(0))), { testMail(0) }, {} },
        { "longest (L = 1029)", inputReports(frameOf(testMail(1024))), { testMail(1024) }, {} },
        { "three reports", inputReports(frameOf(testMail(122))), { testMail(122) }, {} },
        { "L = 4", sizeOf(4), {}, { "Bad RX size 4" } },
        { "L = 1030", sizeOf(1030), {}, { "Bad RX size 1030" } },
        { "bad DLE, then a good head", concat({ badDle }, inputReports(frameOf(testMail(1)))), { testMail(1) }, { "Bad DLE 11" } },
        { "a frame ending inside a report", concat({ withTrailer }, inputReports(frameOf(testMail(4)))),
          { testMail(1), testMail(4) }, {} },
    };

    auto module = startWithRadio();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        receivedMails().clear();
        // Trace lines are not cleared between cases, so the number of earlier "Bad" lines is kept
        // to compare only the new ones.
        const std::size_t badBefore = traceStartingWith("Bad ").size();
        for (const auto& r : c.reports)
            module->pushInputReport(r);
        // A mail of another primitive closes the case: all before it is handled.
        module->sendMail(1, testMail(0, kOtherPrimitive));
        ASSERT_TRUE(EventHost::pumpUntil(
            [] { return !receivedMails().empty() && receivedMails().back().primitive == kOtherPrimitive; }));

        // The closing mail is left out, so a case that should deliver nothing compares with an
        // empty list.
        std::vector<std::vector<std::uint8_t>> delivered;
        for (const auto& m : receivedMails())
            if (m.primitive == kTestPrimitive)
                delivered.push_back(m.mail);
        EXPECT_EQ(delivered, c.mails);
        const auto bad = traceStartingWith("Bad ");
        EXPECT_EQ(std::vector<std::string>(bad.begin() + static_cast<std::ptrdiff_t>(badBefore), bad.end()), c.lines);
    }
}

TEST_F(DriverTest, ReportsTooShortForAFrameHeadStillCarryWholeFrames)
{
    // Two frame bytes per report: the length of a frame arrives in its second report.
    Radio::Options o;
    // One byte for the report id and two for the frame, so even the six-byte head spans three
    // reports.
    o.reportLength = 3;
    auto module = std::make_shared<Radio>(o);
    bus.plug(module);
    startFramework();
    ASSERT_TRUE(waitForDevice());

    module->sendMail(1, testMail(5));
    ASSERT_TRUE(waitForMails(1));
    EXPECT_EQ(receivedMails().at(0).mail, testMail(5));
    // The two reports together give the length 0x0406, which is 1030 and one too many. The mail
    // sent next must still arrive, so reassembly has to start afresh after the refusal.
    module->pushInputReport(std::vector<std::uint8_t>{ kInputId, 0x10, 0x04 });
    module->pushInputReport(std::vector<std::uint8_t>{ kInputId, 0x06, 0x00 });
    module->sendMail(1, testMail(0, kOtherPrimitive));
    ASSERT_TRUE(waitForMails(2));
    EXPECT_EQ(traceStartingWith("Bad "), std::vector<std::string>{ "Bad RX size 1030" });

    sendMail(testMail(3));
    ASSERT_TRUE(waitForReports(*module, 6));  // a frame of 11 bytes, 2 per report
    EXPECT_TRUE(module->errors().empty()) << module->errors().front();
    ASSERT_EQ(module->framesReceived().size(), 1u);
}

TEST_F(DriverTest, AnInterfaceWhoseOutputReportsCarryNoFrameByteSendsNothing)
{
    Radio::Options o;
    o.reportLength = 1;
    auto module = std::make_shared<Radio>(o);
    bus.plug(module);
    startFramework();
    ASSERT_TRUE(waitForDevice());
    sendMail(testMail(3));  // returns: nothing to slice the frame into
    // Nothing signals that a report was not sent, so the test pumps for a fixed time before it
    // checks.
    EventHost::pumpFor(20);
    EXPECT_TRUE(module->outputReports().empty());
}

TEST_F(DriverTest, AFrameCompletedWhileAnotherDriverIsActiveIsDropped)
{
    static GfDriverClass other = { { GF_BASE_DRIVER, GF_DRIVER_BASE_VERSION, sizeof(GfDriverClass), "OtherDriver", 0x100,
                                     sizeof(GfDriverClass),
                                     [](GfClassDescriptor* self) { GfDriverPresence(GfAsDriver(self), GF_DEVICE_PRESENT); },
                                     nullptr, -1, { nullptr, nullptr } },
                                   0, nullptr, { nullptr, nullptr }, "", GF_ANY_DEVICE_ID, nullptr, nullptr };
    GfClassDescriptor* const withOther[] = { &other.common, &GfWinHidDriver.common, &recordingComponent().common, nullptr };
    auto module = radio();
    bus.plug(module);
    GfSetRegistry(withOther);
    GfInitialize();
    // The module is still detected and traced although its driver is not the active one, so this
    // line shows that the mails below have a reader to reach.
    ASSERT_TRUE(EventHost::pumpUntil([] { return traced("WinHid: Varnok Skylet Radio [0x2A3C0A01] [SKY0001]"); }));
    EXPECT_EQ(GfActiveDriver(), &other);

    module->sendMail(1, testMail(1));
    module->sendMail(1, testMail(0, kOtherPrimitive));
    EventHost::pumpFor(100);
    EXPECT_TRUE(receivedMails().empty());
    EXPECT_FALSE(traced("GfWinHidDriver device present."));
}

// ---------------------------------------------------------------------------
// Which interfaces are used

TEST_F(DriverTest, OnlyAnInterfaceWhoseString82BeginsWithRtxIsAccepted)
{
    struct Case
    {
        std::u16string string82;
        bool accepted;
        const char* line;  // traced when refused, or nullptr
    };
    // The match is a case-sensitive prefix: "RTXanything" passes, while "RT" is too short and "rtx
    // eai" differs in case. A nullptr line means that the trace is not checked for that case.
    const Case cases[] = {
        { u"RTX EAI", true, nullptr },
        { u"RTX", true, nullptr },
        { u"RTXanything", true, nullptr },
        { u"RTY EAI", false, nullptr },
        { u"RT", false, nullptr },
        { u"rtx eai", false, nullptr },
        { u"", false, "WinHid: RTX EAI not found for 2A3C:0A01" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.string82.begin(), c.string82.end()));
        auto module = radio(u"SKY0001", c.string82);
        bus.plug(module);
        startFramework();
        // A refused interface leaves the framework waiting, which the end of
        // the first enumeration announces again.
        if (c.accepted)
            ASSERT_TRUE(waitForDevice());
        else
            ASSERT_TRUE(EventHost::pumpUntil([] { return std::count(states().begin(), states().end(), 2u) >= 2; }));
        EXPECT_EQ(GfActiveDriver() == &GfWinHidDriver, c.accepted);
        EXPECT_EQ(listedDevices(), c.accepted ? 1u : 0u);
        if (c.line != nullptr)
            EXPECT_TRUE(traced(c.line));
        // Each case ends with a full shutdown, so the next one enumerates again. The states are
        // cleared too, as old waiting states would satisfy the count before the new enumeration is
        // done.
        GfShutdown();
        EXPECT_EQ(module->openHandleCount(), 0);
        bus.unplug(*module);
        states().clear();
    }
}

TEST_F(DriverTest, AServiceInterfaceOfTheSameUsagePageIsIgnored)
{
    auto service = sim::makeServiceInterface();
    bus.plug(service);
    auto module = startWithRadio();
    EXPECT_EQ(listedDevices(), 1u);
    EXPECT_EQ(std::string(WinHidDevicePath(&GfWinHidDriver.common)), module->path());
    sendMail(testMail(1));
    ASSERT_TRUE(waitForReports(*module, 1));
    EXPECT_TRUE(service->received().empty());
    EXPECT_EQ(service->openHandleCount(), 1) << "only the detector's handle; the transport let go of it";
}

TEST_F(DriverTest, ASecondModuleIsOnlyTracedAndNotTakenWhenTheFirstGoes)
{
    auto first = startWithRadio();
    auto second = radio(u"SKY0002");
    bus.plug(second);
    ASSERT_TRUE(EventHost::pumpUntil([] { return traced("WinHid: Varnok Skylet Radio [0x2A3C0A01] [SKY0002]"); }));
    EXPECT_EQ(listedDevices(), 2u);

    sendMail(testMail(1));
    ASSERT_TRUE(waitForReports(*first, 1));
    // A mail from the module that is not selected: if the transport read from it, the mail would
    // turn up during the pumping below.
    second->sendMail(1, testMail(1));
    EventHost::pumpFor(50);
    EXPECT_TRUE(second->outputReports().empty());
    EXPECT_TRUE(receivedMails().empty()) << "the second module is not listened to";

    bus.unplug(*first);
    ASSERT_TRUE(waitForNoDevice());
    EXPECT_EQ(GfState(), GF_STATE_WAITING);
    // The second module keeps its record but is not selected. Only an arrival triggers a
    // selection, not the loss of the selected module.
    EXPECT_EQ(listedDevices(), 1u);
    EventHost::pumpFor(50);
    EXPECT_EQ(GfActiveDriver(), nullptr) << "the second is taken only when it arrives again";
}

TEST_F(DriverTest, AModuleRemovedWhileNotSelectedLeavesOnlyItsRecord)
{
    auto first = startWithRadio();
    auto second = radio(u"SKY0002");
    bus.plug(second);
    ASSERT_TRUE(EventHost::pumpUntil([] { return listedDevices() == 2; }));
    bus.unplug(*second);
    ASSERT_TRUE(EventHost::pumpUntil([] { return listedDevices() == 1; }));
    EXPECT_EQ(GfActiveDriver(), &GfWinHidDriver);
    EXPECT_FALSE(traced("GfWinHidDriver device absent."));

    // Arriving again, it is a new record: traced again.
    bus.plug(second);
    ASSERT_TRUE(EventHost::pumpUntil([] { return listedDevices() == 2; }));
    // One line from the first arrival and one from the second. A record that had survived the
    // removal would leave the count at 1.
    EXPECT_EQ(tracedCount("WinHid: Varnok Skylet Radio [0x2A3C0A01] [SKY0002]"), 2u);
}

TEST_F(DriverTest, TheNextModuleStartsWithAnEmptyReassemblyAfterARemovalMidFrame)
{
    auto first = startWithRadio();
    GfTraceFlags.output |= TRACE_REPORT_DUMP;
    // The frame has 108 bytes, so 45 are still missing after this report.
    first->pushInputReport(inputReports(frameOf(testMail(100))).at(0));  // the first of two reports
    // The dump line shows that the report was read before the module goes. Without this wait the
    // removal could come first and no partial frame would exist.
    ASSERT_TRUE(EventHost::pumpUntil([] { return traced("WinHid RX: "); }));
    bus.unplug(*first);
    ASSERT_TRUE(waitForNoDevice());

    auto second = radio(u"SKY0002");
    bus.plug(second);
    ASSERT_TRUE(waitForDevice());
    second->sendMail(1, testMail(2));
    ASSERT_TRUE(waitForMails(1));
    // Had the partial frame been kept, this module's report would have been taken for its missing
    // 45 bytes and the mail would be lost.
    EXPECT_EQ(receivedMails().at(0).mail, testMail(2));
    EXPECT_TRUE(traceStartingWith("Bad ").empty());
}

TEST_F(DriverTest, AnInterfaceGoneBeforeItsArrivalIsHandledIsLeftAlone)
{
    startFramework();
    auto module = radio();
    // The first enumeration has to be over, so that the device event awaited below comes from the
    // plugged module.
    ASSERT_TRUE(EventHost::pumpUntil([] { return std::count(states().begin(), states().end(), 2u) >= 2; }));
    platform::Event* deviceEvents = deviceEventsEvent();
    ASSERT_NE(deviceEvents, nullptr);
    bus.plug(module);
    // The arrival waits in the ring while the interface goes away.
    ASSERT_TRUE(deviceEvents->wait(5000));
    // Nothing has been pumped since the module was plugged, so the driver handles the arrival only
    // after the interface is gone, and opening it for transport fails.
    bus.unplug(*module);
    ASSERT_TRUE(EventHost::pumpUntil([] { return traced("HidIoInit failed 0xE"); }));
    EventHost::pumpFor(50);
    EXPECT_EQ(GfActiveDriver(), nullptr);
    EXPECT_EQ(listedDevices(), 0u);
}

TEST_F(DriverTest, DeviceIdAndSerialFiltersChooseTheModule)
{
    struct Case
    {
        std::uint32_t idFilter;
        const char* serialFilter;
        bool selected;
    };
    // The id holds the vendor in its upper 16 bits and the product in the lower, so 0x2A3C0A02
    // differs only in the product. An empty serial filter accepts any serial; otherwise upper and
    // lower case count.
    const Case cases[] = {
        { GF_ANY_DEVICE_ID, "", true },       { 0x2A3C0A01, "", true },  { 0x2A3C0A02, "", false },
        { GF_ANY_DEVICE_ID, "SKY0001", true }, { GF_ANY_DEVICE_ID, "sky0001", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.idFilter << " " << c.serialFilter);
        GfWinHidDriver.deviceIdFilter = c.idFilter;
        GfWinHidDriver.serialFilter = c.serialFilter;
        auto module = radio();
        bus.plug(module);
        startFramework();
        // The filters affect only the selection: a module that they refuse is listed all the same.
        ASSERT_TRUE(EventHost::pumpUntil([] { return listedDevices() == 1; }));
        // The result is ignored because the check below decides. A refused module gets just 50 ms
        // in which a wrong selection could show.
        EventHost::pumpUntil([] { return GfActiveDriver() != nullptr; }, c.selected ? 5000 : 50);
        EXPECT_EQ(GfActiveDriver() == &GfWinHidDriver, c.selected);
        GfShutdown();
        bus.unplug(*module);
    }
}

// ---------------------------------------------------------------------------
// The device event ring

TEST_F(DriverTest, ABurstBeyondTheRingWaitsForRoomAndLosesNothing)
{
    startFramework();
    // Waiting for the first enumeration and its event to be handled leaves the ring empty, so all
    // 16 places are free for the burst.
    ASSERT_TRUE(EventHost::pumpUntil([] { return std::count(states().begin(), states().end(), 2u) >= 2; }));

    std::atomic<int> reported{ 0 };
    // The callback blocks while the ring is full, so it needs its own thread; on the test's thread
    // it would stop the pumping that makes room. The counter rises only after the callback returns
    // and so counts events that found a place.
    std::thread detector([&] {
        for (std::uint16_t i = 0; i < 20; ++i)
        {
            const HidNotInfo info = { i, 0x0BAD, 0, 0 };
            WinHidDetectorCallback(DEVICE_EVENT_OPEN_FAILED, nullptr, &info);
            ++reported;
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (reported.load() < 16 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(reported.load(), 16) << "the seventeenth waits for room";

    // Both conditions are needed: the counter shows that the detector thread got through, the
    // trace lines that the events were handled.
    ASSERT_TRUE(EventHost::pumpUntil([&] { return reported.load() == 20 && traceStartingWith("HID device error").size() == 20; }));
    detector.join();
    const auto lines = traceStartingWith("HID device error");
    for (std::uint16_t i = 0; i < 20; ++i)
    {
        char expected[64];
        // The loop index travels as the vendor id, so comparing line by line proves the order as
        // well as the number.
        std::snprintf(expected, sizeof expected, "HID device error: VID=%04X PID=0BAD", i);
        EXPECT_EQ(lines[i], expected);
    }
    EXPECT_TRUE(traceStartingWith("WinHid: event ring full").empty());
}

TEST_F(DriverTest, AnEventThatFindsNoRoomWhileTheDriverEndsIsDroppedWithALine)
{
    startFramework();
    ASSERT_TRUE(EventHost::pumpUntil([] { return std::count(states().begin(), states().end(), 2u) >= 2; }));
    // Exactly as many events as the ring holds, with no pumping in between. One more would block
    // this thread.
    for (std::uint16_t i = 0; i < WINHID_EVENT_RING_SIZE; ++i)
    {
        const HidNotInfo info = { i, 0x0BAD, 0, 0 };
        WinHidDetectorCallback(DEVICE_EVENT_OPEN_FAILED, nullptr, &info);
    }
    // The watcher's report of this module finds the ring full and waits.
    auto module = radio();
    bus.plug(module);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // An open handle shows that the watcher has found the module and is about to report it. The
    // short sleep after the loop lets it reach the full ring.
    while (module->openHandleCount() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    // Shutdown handles the queued events and releases the waiting watcher, whose own event is
    // dropped. The handle that came with the dropped event must still be closed, which the last
    // check proves.
    GfShutdown();
    EXPECT_EQ(traceStartingWith("HID device error").size(), WINHID_EVENT_RING_SIZE) << "the ring is handled at the end";
    EXPECT_TRUE(traced("WinHid: event ring full, event 1 dropped"));
    EXPECT_EQ(module->openHandleCount(), 0);
}

// ---------------------------------------------------------------------------

namespace
{
// A backend on which detection cannot start: it lists no interfaces, opens none and refuses to
// create a monitor.
class NoMonitorBackend final : public platform::HidBackend
{
public:
    std::vector<platform::HidInterfaceInfo> enumerate() override { return {}; }
    platform::HidHandlePtr open(const std::string&, platform::HidShare, int* error) override
    {
        *error = ENOENT;
        return nullptr;
    }
    std::unique_ptr<platform::HidMonitor> startMonitor(platform::HidMonitorCallback, int* error) override
    {
        *error = EMFILE;
        // The caller gets EMFILE, which is 24 or 0x18, together with the null monitor. The test
        // looks for this number in the trace line.
        return nullptr;
    }
};
} // namespace

TEST_F(DriverTest, WhenDetectionCannotStartTheDriverEndsAndTheFrameworkWaits)
{
    NoMonitorBackend broken;
    // The replacement has to be in place before the framework starts, as the driver asks for its
    // monitor during the start. It is declared after the backend, so it is undone before the
    // backend is destroyed.
    platform::ScopedHidBackend use(broken);
    startFramework();
    // Checked without pumping, since the failure is already traced when the start returns.
    EXPECT_TRUE(traced("WinHidInitialize failed 0x18"));
    EXPECT_TRUE(EventHost::registrations().empty());
    EXPECT_EQ(GfState(), GF_STATE_WAITING);
}
