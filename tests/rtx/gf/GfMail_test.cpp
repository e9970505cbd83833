// Mail buffers, sending through the active driver, delivery through the
// dispatch table, byte order conversion and the lock checks around handlers.
#include "GfTestSupport.h"

#include <cstring>

using namespace gftest;

namespace
{
using Strings = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Logs the length as well, so that tests can see that it counts the whole mail, including the
// primitive.
void handledByFirst(GfClassDescriptor* d, const std::uint8_t* mail, std::uint16_t length)
{
    events().push_back(std::string("first:") + d->className + ":" + std::to_string(length));
}
void handledBySecond(GfClassDescriptor* d, const std::uint8_t*, std::uint16_t)
{
    events().push_back(std::string("second:") + d->className);
}
void handledOther(GfClassDescriptor* d, const std::uint8_t*, std::uint16_t)
{
    events().push_back(std::string("other:") + d->className);
}

// The entries are deliberately unsorted, and 0x4F0C has two handlers with another primitive
// between them, so sorting must keep their order.
const GfMailHandlerEntry tableOfA[] = { { 0x4F0C, &handledByFirst }, { 0xF067, &handledOther },
                                        { 0x4F0C, &handledBySecond }, { 0, nullptr } };
const GfMailHandlerEntry tableOfB[] = { { 0x4F01, &handledOther }, { 0x4F0C, &handledByFirst }, { 0, nullptr } };

class GfMailTest : public GfTest
{
protected:
    /** A (order 2) and B (order 1) with the tables above, driver D; device present. */
    void startFramework(std::uint8_t byteOrderMismatch = 0, GfTraceClass* converter = nullptr)
    {
        // A is listed before B but has the higher order, so B's handlers are expected to run
        // first.
        a = component("A", 2, RSS_SUCCESS, tableOfA);
        b = component("B", 1, RSS_SUCCESS, tableOfB);
        d = driver("D", 0, byteOrderMismatch);
        std::vector<GfClassDescriptor*> classes = { &a->component.common, &b->component.common, &d->driver.common };
        // The converter is registered as a trace class, and only when a test asks for one.
        if (converter != nullptr)
            classes.push_back(&converter->common);
        useRegistry(classes);
        GfInitialize();
        GfDriverPresence(&d->driver, GF_DEVICE_PRESENT);
        events().clear();
        output().clear();
    }

    // Takes the mail by value because delivery may convert the bytes in place; each call works on
    // its own copy.
    void deliver(Bytes mail, std::uint8_t task = 0)
    {
        GfMailDeliver(task, mail.data(), static_cast<std::uint16_t>(mail.size()));
    }

    TestComponent* a = nullptr;
    TestComponent* b = nullptr;
    TestDriver* d = nullptr;
};

TEST_F(GfMailTest, AllocationFillsTheFrameHeaderInFrontOfThePayload)
{
    std::uint8_t* payload = GfMailAlloc(2, 0x21, 3);
    ASSERT_NE(payload, nullptr);
    GfMailHeader* header = GfMailHeaderOf(payload);
    EXPECT_EQ(GfMailPayload(header), payload);
    EXPECT_EQ(header->sourceTask, 2);
    EXPECT_EQ(header->destinationTask, 0x21);
    EXPECT_EQ(header->length, 3);
    // A link that points to itself is an empty ring: the new mail is in no list.
    EXPECT_EQ(header->link.next, &header->link);
    EXPECT_EQ(header->link.prev, &header->link);

    // The six header bytes lie directly in front of the payload, so 3 payload bytes make a frame
    // of 9.
    const std::uint8_t* frame = payload - 6;
    EXPECT_EQ(frame, GfMailFrame(header));
    EXPECT_EQ(GfMailFrameLength(header), 9u);
    // The sequence byte depends on how many mails were allocated before, so it is read from the
    // frame instead of being expected as a fixed value.
    const std::uint8_t s = frame[3];
    // The length field holds 6, not 9: it counts what follows it, three more header bytes and the
    // 3 payload bytes.
    EXPECT_EQ(Bytes(frame, frame + 6), (Bytes{ 0x10, 0x00, 0x06, s, 0x00, 0x21 }));
    // The sequence uses only the upper four bits, which is why it repeats after 16 mails.
    EXPECT_EQ(s & 0x0F, 0);
    EXPECT_EQ(Bytes(payload, payload + 3), (Bytes{ 0, 0, 0 }));
    GfMailFree(payload);

    // The sequence moves on with every mail: fifteen others, then s again.
    for (int i = 1; i <= 16; ++i)
    {
        std::uint8_t* next = GfMailAlloc(2, 0, 3);
        // Offset -3 from the payload is frame byte 3. It has to be read before the buffer is
        // freed.
        const std::uint8_t nibble = next[-3];
        GfMailFree(next);
        if (i < 16)
            EXPECT_NE(nibble, s) << "allocation " << i;
        else
            EXPECT_EQ(nibble, s);
    }
}

TEST_F(GfMailTest, FrameLengthIsBigEndianAndTooLargeAPayloadIsRefused)
{
    std::uint8_t* payload = GfMailAlloc(0, 1, 0x1234);
    ASSERT_NE(payload, nullptr);
    // 0x1234 payload bytes plus the 3 header bytes after the length field give 0x1237, high byte
    // first.
    EXPECT_EQ(payload[-5], 0x12);
    EXPECT_EQ(payload[-4], 0x37);
    GfMailFree(payload);

    // The largest payload fills the length field exactly: 0xFFFC plus 3 is 0xFFFF.
    payload = GfMailAlloc(0, 1, GF_MAIL_MAX_PAYLOAD);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload[-5], 0xFF);
    EXPECT_EQ(payload[-4], 0xFF);
    GfMailFree(payload);
    // Its frame length would not fit the 16 bits of the header.
    EXPECT_EQ(GfMailAlloc(0, 1, GF_MAIL_MAX_PAYLOAD + 1), nullptr);
    // This is the largest length the parameter can carry; adding 3 in 16 bits would wrap to 2 and
    // yield a far too small frame.
    EXPECT_EQ(GfMailAlloc(0, 1, 0xFFFF), nullptr);
}

TEST_F(GfMailTest, DispatchTableIsSortedByPrimitiveInComponentAndTableOrder)
{
    startFramework();
    // Three entries from A and two from B, without the end markers. The assertion has to stop the
    // test, as the loop below reads five entries.
    ASSERT_EQ(GfDispatchCount(), 5u);
    const GfDispatchEntry* table = GfDispatchTable();
    const GfClassDescriptor* A = &a->component.common;
    const GfClassDescriptor* B = &b->component.common;
    // The three entries for 0x4F0C show the tie rule: B comes first with order 1, then A's two
    // handlers as its table lists them.
    const struct { std::uint16_t primitive; GfMailHandler handler; const GfClassDescriptor* owner; } expected[] = {
        { 0x4F01, &handledOther, B }, { 0x4F0C, &handledByFirst, B }, { 0x4F0C, &handledByFirst, A },
        { 0x4F0C, &handledBySecond, A }, { 0xF067, &handledOther, A },
    };
    for (std::size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(table[i].primitive, expected[i].primitive) << i;
        EXPECT_EQ(table[i].handler, expected[i].handler) << i;
        EXPECT_EQ(table[i].component, expected[i].owner) << i;
    }
}

TEST_F(GfMailTest, DeliveryCallsEveryHandlerOfThePrimitiveInTableOrder)
{
    startFramework();
    // Mails carry the primitive low byte first, so 0C 4F is 0x4F0C. The cases also cover
    // primitives on both sides of the table and mails too short to hold one.
    const struct
    {
        Bytes mail;
        Strings calls;
    } cases[] = {
        { { 0x0C, 0x4F, 0xAA }, { "first:B:3", "first:A:3", "second:A" } },
        { { 0x67, 0xF0 }, { "other:A" } },
        { { 0x01, 0x4F, 0 }, { "other:B" } },
        { { 0x00, 0x4F, 1, 2 }, {} },                  // nobody handles 0x4F00
        { { 0xFF, 0xFF }, {} },                        // past the last entry
        { { 0x00, 0x00 }, {} },                        // before the first
        { { 0x0C }, {} },                              // shorter than a primitive
        { {}, {} },
    };
    for (const auto& c : cases)
    {
        events().clear();
        deliver(c.mail);
        EXPECT_EQ(events(), c.calls) << ::testing::PrintToString(c.mail);
        // The lock has to be released on every path, including those where no handler is found.
        EXPECT_EQ(GfLockDepth(), 0);
    }
}

TEST_F(GfMailTest, UnhandledMailIsOnlyTraced)
{
    startFramework();
    GfTraceFlags.output |= TRACE_MAIL_DECODED;
    deliver({ 0x00, 0x4F, 0x01, 0x02 }, 7);
    EXPECT_TRUE(events().empty());
    // No trace class knows the primitive, so the line falls back to its number, 4F00, followed by
    // the parameter bytes in hex.
    EXPECT_EQ(output(), (Strings{ "<pre>00:00:00:000: <font color=#000000>4F00 </font>01 02 </pre>\n" }));
}

TEST_F(GfMailTest, SendHandsTheFrameToTheActiveDriverAndTracesIt)
{
    startFramework();
    GfTraceFlags.output |= TRACE_MAIL_RAW;
    std::uint8_t* mail = GfMailAlloc(2, 0, 8);
    const Bytes content = { 0x66, 0xF0, 0, 0, 0x16, 0, 0, 0 };
    std::memcpy(mail, content.data(), content.size());
    // Read before sending, because the buffer no longer belongs to the test afterwards.
    const std::uint8_t s = mail[-3];
    GfMailSend(mail);

    ASSERT_EQ(d->frames.size(), 1u);
    // The length field is 0x000B: 8 payload bytes plus 3.
    Bytes frame = { 0x10, 0x00, 0x0B, s, 0x00, 0x00 };
    frame.insert(frame.end(), content.begin(), content.end());
    EXPECT_EQ(d->frames[0], frame);
    // The raw line shows only the payload; the six header bytes are left out.
    EXPECT_EQ(output(), (Strings{ "<pre>00:00:00:000: TX: 66 F0 00 00 16 00 00 00 </pre>\n" }));
    EXPECT_EQ(GfLockDepth(), 0);
}

TEST_F(GfMailTest, DefaultSwitchesTraceNoMails)
{
    startFramework();
    std::uint8_t* mail = GfMailAlloc(2, 1, 4);
    // The payload starts out as zeros, so setting the high byte alone makes the primitive 0x4F00.
    mail[1] = 0x4F;
    GfMailSend(mail);
    deliver({ 0x0C, 0x4F, 1, 2 });
    EXPECT_TRUE(output().empty());
    // The mail still reaches the driver: the switches affect the trace and not the sending.
    EXPECT_EQ(d->frames.size(), 1u);
}

TEST_F(GfMailTest, DriverThatReturnsZeroKeepsTheBuffer)
{
    startFramework();
    d->transmitResult = 0;
    std::uint8_t* mail = GfMailAlloc(2, 1, 4);
    mail[0] = 0x00;
    mail[1] = 0x4F;
    GfMailSend(mail);
    // Still the driver's: readable and writable until it frees it (the
    // fixture does). Under AddressSanitizer a freed buffer fails here.
    ASSERT_EQ(d->kept, GfMailHeaderOf(mail));
    GfMailPayload(d->kept)[2] = 0x55;
    EXPECT_EQ(GfMailPayload(d->kept)[1], 0x4F);
}

TEST_F(GfMailTest, MailWithoutActiveDriverIsDroppedSilently)
{
    a = component("A", 1);
    d = driver("D");
    useRegistry({ &a->component.common, &d->driver.common });
    GfInitialize();
    output().clear();
    // No device has been reported, so there is no active driver to take the mail.
    GfMailSend(GfMailAlloc(2, 1, 2));
    // Sending null has to be accepted and has no effect.
    GfMailSend(nullptr);
    EXPECT_TRUE(d->frames.empty());
    EXPECT_TRUE(output().empty());
}

// ---------------------------------------------------------------------------
// Byte order

struct ConverterCall
{
    Bytes mail;
    std::uint8_t direction;
};
// The converter is a plain function without access to the fixture, so its calls go into a static
// list. That list survives from test to test, and each one clears it first.
std::vector<ConverterCall>& converterCalls()
{
    static std::vector<ConverterCall> calls;
    return calls;
}
void recordConverter(GfClassDescriptor*, std::uint8_t* mail, std::uint16_t length, std::uint8_t direction)
{
    // The bytes are copied before the swap, so the record shows what the converter was given and
    // not what it made of it.
    converterCalls().push_back({ Bytes(mail, mail + length), direction });
    // Swap the one 16-bit parameter, as a real converter would.
    std::swap(mail[2], mail[3]);
}
// Covers 0x4F0C, which the tests convert, but not 0xF067, which serves as the case outside the
// range.
const GfPrimitiveRange fwuRange[] = { { 0x4F00, 0x4FFF } };

TEST_F(GfMailTest, ByteOrderIsConvertedForADriverThatNeedsIt)
{
    converterCalls().clear();
    auto* converter = trace("Conv", 1, nullptr, fwuRange, 1, nullptr, 0, &recordConverter);
    startFramework(1, converter);
    // The other byte order alone would keep the framework waiting; with a converter registered, it
    // runs.
    ASSERT_EQ(GfState(), GF_STATE_RUNNING);

    // Sending: the converter sees host order, the wire gets the primitive swapped last.
    std::uint8_t* mail = GfMailAlloc(2, 1, 4);
    const Bytes hostOrder = { 0x0C, 0x4F, 0x12, 0x34 };
    std::memcpy(mail, hostOrder.data(), 4);
    GfMailSend(mail);
    ASSERT_EQ(converterCalls().size(), 1u);
    EXPECT_EQ(converterCalls()[0].mail, hostOrder);
    EXPECT_EQ(converterCalls()[0].direction, GF_CONVERT_SENDING);
    ASSERT_EQ(d->frames.size(), 1u);
    // The first six bytes are the frame header. Both the primitive and the parameter arrive
    // swapped: 4F0C as 4F 0C, and 12 34 as 34 12.
    EXPECT_EQ(Bytes(d->frames[0].begin() + 6, d->frames[0].end()), (Bytes{ 0x4F, 0x0C, 0x34, 0x12 }));

    // Receiving: the primitive is swapped first, then converted, then dispatched.
    converterCalls().clear();
    events().clear();
    deliver({ 0x4F, 0x0C, 0x34, 0x12 });
    ASSERT_EQ(converterCalls().size(), 1u);
    // The primitive is already in host order here while the parameter still is not, because the
    // primitive is needed to choose the converter.
    EXPECT_EQ(converterCalls()[0].mail, (Bytes{ 0x0C, 0x4F, 0x34, 0x12 }));
    EXPECT_EQ(converterCalls()[0].direction, GF_CONVERT_RECEIVING);
    EXPECT_EQ(events(), (Strings{ "first:B:4", "first:A:4", "second:A" }));

    // Outside every range only the primitive is turned round.
    converterCalls().clear();
    events().clear();
    // F0 67 is turned into 0xF067, which lies outside the converter's range but still reaches A's
    // handler.
    deliver({ 0xF0, 0x67 });
    EXPECT_TRUE(converterCalls().empty());
    EXPECT_EQ(events(), (Strings{ "other:A" }));
}

TEST_F(GfMailTest, HostOrderDriverConvertsNothing)
{
    converterCalls().clear();
    auto* converter = trace("Conv", 1, nullptr, fwuRange, 1, nullptr, 0, &recordConverter);
    // The converter is registered, but the driver has host order, so it must not be called in
    // either direction.
    startFramework(0, converter);
    deliver({ 0x0C, 0x4F, 0x12, 0x34 });
    GfMailSend(GfMailAlloc(2, 1, 4));
    EXPECT_TRUE(converterCalls().empty());
}

// ---------------------------------------------------------------------------
// Lock depth around handlers

void returnsHoldingTheLock(GfClassDescriptor*, const std::uint8_t*, std::uint16_t) { GfLock(); }
// Gives back the lock that the framework itself holds around the handler, so the depth is already
// 0 when the handler returns.
void releasesOnceTooOften(GfClassDescriptor*, const std::uint8_t*, std::uint16_t) { GfUnlock(); }
// Sends from inside a handler, while the framework already holds the lock, so any locking on the
// send path has to nest.
void sendsAReply(GfClassDescriptor*, const std::uint8_t*, std::uint16_t)
{
    events().push_back("depth-in-handler:" + std::to_string(GfLockDepth()));
    GfMailSend(GfMailAlloc(2, 1, 2));
}
const GfMailHandlerEntry unbalancedTable[] = { { 0x0001, &returnsHoldingTheLock },
                                               { 0x0002, &releasesOnceTooOften },
                                               { 0x0003, &sendsAReply },
                                               { 0, nullptr } };

std::vector<std::string>& brokenInvariants()
{
    static std::vector<std::string> seen;
    return seen;
}

class GfHandlerLockTest : public GfTest
{
protected:
    // The base fixture is set up first, as the helpers rely on it. The invariant hook is not set
    // here, because the death test needs the default behaviour.
    void SetUp() override
    {
        GfTest::SetUp();
        brokenInvariants().clear();
        auto* c = component("C", 1, RSS_SUCCESS, unbalancedTable);
        d = driver("D");
        useRegistry({ &c->component.common, &d->driver.common });
        GfInitialize();
        GfDriverPresence(&d->driver, GF_DEVICE_PRESENT);
    }
    TestDriver* d = nullptr;
};

TEST_F(GfHandlerLockTest, UnbalancedHandlersAreReportedAndTheLockIsRepaired)
{
    // With the hook set, a broken invariant is recorded and the call goes on, so the repair
    // afterwards can be checked.
    GfInvariantFailed = [](const char* what) { brokenInvariants().emplace_back(what); };
    const struct
    {
        std::uint8_t primitive;
        const char* report;
    } cases[] = {
        { 1, "returned with the framework lock still held" },
        { 2, "released the framework lock once too often" },
    };
    for (const auto& c : cases)
    {
        brokenInvariants().clear();
        Bytes mail = { c.primitive, 0 };
        GfMailDeliver(0, mail.data(), 2);
        EXPECT_EQ(brokenInvariants(), (Strings{ c.report }));
        // Each case must leave the depth at 0; otherwise the next one would begin with the lock
        // already out of balance.
        EXPECT_EQ(GfLockDepth(), 0);
    }
}

TEST_F(GfHandlerLockTest, HandlerThatSendsKeepsTheLockBalanced)
{
    GfInvariantFailed = [](const char* what) { brokenInvariants().emplace_back(what); };
    events().clear();
    Bytes mail = { 3, 0 };
    GfMailDeliver(0, mail.data(), 2);
    // The handler runs at depth 1, and its reply reaches the driver before the delivery returns.
    EXPECT_EQ(events(), (Strings{ "depth-in-handler:1", "transmit:D" }));
    EXPECT_TRUE(brokenInvariants().empty());
}

TEST_F(GfHandlerLockTest, UnbalancedHandlerStopsADebugBuild)
{
    // This style runs the test binary anew for the child process instead of only forking, which is
    // more reliable when threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Bytes mail = { 1, 0 };
    // In a build with NDEBUG the statement simply runs and no death is expected.
    EXPECT_DEBUG_DEATH(GfMailDeliver(0, mail.data(), 2), "invariant broken");
}

TEST_F(GfHandlerLockTest, ReleaseAtDepthZeroIsIgnored)
{
    GfInvariantFailed = [](const char* what) { brokenInvariants().emplace_back(what); };
    GfUnlock();
    EXPECT_EQ(brokenInvariants(), (Strings{ "framework lock released at depth 0" }));
    EXPECT_EQ(GfLockDepth(), 0);
    // The lock still works.
    GfLock();
    // A depth of 1 also shows that the surplus release was not counted: from -1, this lock would
    // only have reached 0.
    EXPECT_EQ(GfLockDepth(), 1);
    GfUnlock();
}
} // namespace
