// Registry rules, the start and stop sequences and driver presence.
#include "GfTestSupport.h"

using namespace gftest;

namespace
{
using Strings = std::vector<std::string>;

// These tests build class descriptors with the helpers, pass them to useRegistry in the order
// under test and only then call GfInitialize, because the registry has to be in place when the
// classes are registered.
class GfRegistryTest : public GfTest
{
};

TEST_F(GfRegistryTest, ListsAreSortedByOrderKeepingRegistryOrderForEqualOrders)
{
    // A and C share order 4 and B has order 3, so the expected list is B, A, C: the lower order
    // goes first, and the tie keeps A ahead of C because the registry lists A earlier. T2 is
    // listed before T1 to show that order 1 still beats order 2.
    auto* a = component("A", 4);
    auto* b = component("B", 3);
    auto* c = component("C", 4);
    auto* t2 = trace("T2", 2);
    auto* t1 = trace("T1", 1);
    auto* d = driver("D");
    useRegistry({ &a->component.common, &t2->common, &b->component.common, &d->driver.common,
                  &c->component.common, &t1->common });
    GfInitialize();

    // Traces, then components, then drivers; each list in its own order.
    EXPECT_EQ(eventsStartingWith("init:"), (Strings{ "init:T1", "init:T2", "init:B", "init:A", "init:C", "init:D" }));
    // Initialising passes through state 1 and ends in state 2, the waiting state, since no device
    // has been reported yet.
    EXPECT_EQ(eventsStartingWith("state:"), (Strings{ "state:1", "state:2" }));
    EXPECT_EQ(GfState(), GF_STATE_WAITING);

    // Dropping the init events leaves only what the presence report causes. Just the components
    // get a start event; traces and the driver do not.
    events().clear();
    GfDriverPresence(&d->driver, GF_DEVICE_PRESENT);
    EXPECT_EQ(eventsStartingWith("start:"), (Strings{ "start:B", "start:A", "start:C" }));
}

TEST_F(GfRegistryTest, ClassNamedLikeABaseClassIsRegisteredAndReported)
{
    // The derived class takes the base class's own name. That is reported as an error but does not
    // keep the class out, so it is still initialised and started.
    auto* named = component(GF_BASE_COMPONENT, 1);
    auto* d = driver("D");
    useRegistry({ &named->component.common, &d->driver.common });
    GfInitialize();

    EXPECT_EQ(messages().front(), "Error: Derived class uses name of base class \"GfComponent\"");
    EXPECT_TRUE(hasEvent("init:GfComponent"));
    GfDriverPresence(&d->driver, GF_DEVICE_PRESENT);
    EXPECT_TRUE(hasEvent("start:GfComponent"));
}

TEST_F(GfRegistryTest, ClassOfUnknownBaseIsNotRegistered)
{
    auto* odd = component("Odd", 1);
    // The helper builds a valid component, and only its base name is then changed, so the unknown
    // base is the one reason for the refusal.
    odd->component.common.baseName = "GfWidget";
    auto* d = driver("D");
    useRegistry({ &odd->component.common, &d->driver.common });
    GfInitialize();

    EXPECT_EQ(messages().front(), "Error: Unknown base class \"GfWidget\" for derived class \"Odd\"");
    // Presence and shutdown are run as well, so that the class is shown to be absent from starting
    // and exiting, not just from initialising.
    GfDriverPresence(&d->driver, GF_DEVICE_PRESENT);
    GfShutdown();
    EXPECT_FALSE(hasEvent("init:Odd"));
    EXPECT_FALSE(hasEvent("start:Odd"));
    EXPECT_FALSE(hasEvent("exit:Odd"));
}

TEST_F(GfRegistryTest, WithoutDriverTheFrameworkWaitsForGoodAndStillShutsDown)
{
    auto* a = component("A", 1);
    useRegistry({ &a->component.common });
    GfInitialize();

    // A missing driver is reported as an error, yet component A is registered all the same, which
    // its exit event below confirms.
    EXPECT_EQ(messages(), (Strings{ "Error: No target interface driver found." }));
    EXPECT_EQ(GfState(), GF_STATE_WAITING);
    // A minute is twelve times the 5000 ms retry delay used by the start sequence, so a start
    // timer armed by mistake would have fired by now.
    advance(60000);
    EXPECT_EQ(GfState(), GF_STATE_WAITING);
    EXPECT_FALSE(hasEvent("start:A"));

    GfShutdown();
    EXPECT_EQ(GfState(), GF_STATE_IDLE);
    // The events were not cleared after GfInitialize, so this is the whole life of the framework:
    // 1 and 2 from initialising, 5 and 0 from shutting down.
    EXPECT_EQ(eventsStartingWith("state:"), (Strings{ "state:1", "state:2", "state:5", "state:0" }));
    EXPECT_TRUE(hasEvent("exit:A"));
}

TEST_F(GfRegistryTest, EmptyComponentListStartsAtOnce)
{
    auto* d = driver("D");
    useRegistry({ &d->driver.common });
    GfInitialize();
    output().clear();
    events().clear();

    GfDriverPresence(&d->driver, GF_DEVICE_PRESENT);

    // With no component to wait for, the start sequence begins and completes inside the presence
    // call, without any time passing.
    EXPECT_EQ(messages(), (Strings{ "D device present.", "Running start sequence.", "Start completed." }));
    EXPECT_EQ(eventsStartingWith("state:"), (Strings{ "state:3", "state:4" }));
    EXPECT_EQ(GfState(), GF_STATE_RUNNING);
}

TEST_F(GfRegistryTest, ClassListedTwiceIsCaughtAndRegisteredOnce)
{
    // The hook is a lambda without captures, so it can reach only variables with static storage.
    // The list therefore outlives the test and has to be emptied at the start of each run.
    static std::vector<std::string> broken;
    broken.clear();
    // The hook has to be set before GfInitialize, because the registry is checked during that
    // call.
    GfInvariantFailed = [](const char* what) { broken.emplace_back(what); };
    auto* a = component("A", 1);
    auto* d = driver("D");
    // The two entries for A are kept apart by the driver, so a check that compared only
    // neighbouring entries would miss the duplicate.
    useRegistry({ &a->component.common, &d->driver.common, &a->component.common });
    GfInitialize();

    EXPECT_EQ(broken, (Strings{ "class listed twice in the registry" }));
    GfDriverPresence(&d->driver, GF_DEVICE_PRESENT);
    // A single start event shows that the second entry was skipped, not merely reported.
    EXPECT_EQ(eventsStartingWith("start:"), (Strings{ "start:A" }));
}

TEST_F(GfRegistryTest, InitializeTwiceIsCaught)
{
    static int broken = 0;
    broken = 0;
    GfInvariantFailed = [](const char*) { ++broken; };
    auto* a = component("A", 1);
    useRegistry({ &a->component.common });
    GfInitialize();
    // The second call breaks one invariant and initialises nothing again: the count is 1 and A has
    // a single init event.
    GfInitialize();
    EXPECT_EQ(broken, 1);
    EXPECT_EQ(eventsStartingWith("init:"), (Strings{ "init:A" }));
}

TEST_F(GfRegistryTest, InitializeAgainAfterShutdownRegistersAfresh)
{
    // A is listed first but has the higher order, so the expected B, A after the restart also
    // shows that the lists are sorted anew.
    auto* a = component("A", 2);
    auto* b = component("B", 1);
    auto* d = driver("D");
    useRegistry({ &a->component.common, &b->component.common, &d->driver.common });
    GfInitialize();
    GfDriverPresence(&d->driver, GF_DEVICE_PRESENT);
    GfShutdown();
    events().clear();

    GfInitialize();
    GfDriverPresence(&d->driver, GF_DEVICE_PRESENT);
    // An entry left over from the first round would show up here as a third start event.
    EXPECT_EQ(eventsStartingWith("start:"), (Strings{ "start:B", "start:A" }));
    EXPECT_EQ(GfState(), GF_STATE_RUNNING);
}

// ---------------------------------------------------------------------------
// Start sequence outcomes

class GfSequenceTest : public GfTest
{
protected:
    /** Components A (order 1) and B (order 2, start result as given), driver D;
        initialised, device present, logs cleared before the present report. */
    void startWith(RsStatusType resultOfB)
    {
        a = component("A", 1);
        b = component("B", 2, resultOfB);
        d = driver("D");
        // B is listed ahead of A, so the start order the tests expect has to come from the order
        // values and not from the registry.
        useRegistry({ &b->component.common, &a->component.common, &d->driver.common });
        GfInitialize();
        events().clear();
        output().clear();
        // The start sequence runs inside this call, so trace switches that should affect it must
        // be set before startWith.
        GfDriverPresence(&d->driver, GF_DEVICE_PRESENT);
    }

    // startWith fills these in. Tests that need other classes or another driver assign them
    // themselves, and until then they are null.
    TestComponent* a = nullptr;
    TestComponent* b = nullptr;
    TestDriver* d = nullptr;
};

TEST_F(GfSequenceTest, SuccessStartsEveryComponentInOrderAndNotifiesEach)
{
    // This switch adds the lines for each component's start and its result; without it a
    // successful start prints only the sequence lines.
    GfTraceFlags.output |= TRACE_COMPONENT_DETAIL;
    startWith(RSS_SUCCESS);

    EXPECT_EQ(GfState(), GF_STATE_RUNNING);
    // A is told its status before B is started, and state 4 follows only after the last component
    // has been notified.
    const Strings expectedEvents = { "state:3", "start:A", "notify:A:0", "start:B", "notify:B:0", "state:4" };
    Strings seen;
    // Tick requests are left out, as they say nothing about the order of the sequence. Calling
    // rfind with position 0 tests for a prefix.
    for (const auto& e : events())
        if (e.rfind("tick-request", 0) != 0)
            seen.push_back(e);
    EXPECT_EQ(seen, expectedEvents);
    EXPECT_EQ(messages(), (Strings{ "D device present.", "Running start sequence.", "Starting A.",
                                    "Start A returned 0x0=RSS_SUCCESS.", "Starting B.",
                                    "Start B returned 0x0=RSS_SUCCESS.", "Start completed." }));
}

// One start result that makes the sequence fail, with the delay expected before the next attempt.
struct FailureCase
{
    const char* name;
    RsStatusType result;
    std::uint32_t retryMs;   // from the failure to the new start sequence
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }


// The sequence fixture supplies startWith, and the parameter interface supplies GetParam.
class GfStartFailureTest : public GfSequenceTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(GfStartFailureTest, StopsEverythingAndRestartsAfterTheRetryDelay)
{
    const FailureCase& c = GetParam();
    startWith(c.result);

    // The device is still present, so the framework stays in the starting state during the retry
    // delay and does not go back to waiting.
    EXPECT_EQ(GfState(), GF_STATE_STARTING);
    // The detail switch is off here, yet the failing result is printed. The number is the status
    // in hex: 10 for reset and 12 for busy.
    const std::string returned = std::string("Start B returned 0x") + (c.result == RSS_RESET ? "10" : "12") + "="
                                 + GfStatusName(c.result) + ".";
    EXPECT_EQ(messages(), (Strings{ "D device present.", "Running start sequence.", returned,
                                    "Running stop sequence.", "Stop completed." }));
    // The stop sequence runs over every component in start order, also the
    // one that failed, and tells each it is stalled.
    EXPECT_EQ(eventsStartingWith("stop:"), (Strings{ "stop:A", "stop:B" }));
    // A is notified twice, with 0 after its start and with 22 after its stop. B never started, so
    // it gets only the 22.
    EXPECT_EQ(eventsStartingWith("notify:"), (Strings{ "notify:A:0", "notify:A:22", "notify:B:22" }));

    events().clear();
    // This checks both sides of the limit. For busy it is 4999 ms and then 1 ms; for reset it is 0
    // ms and then 1 ms, so retryMs must be at least 1 or the unsigned subtraction would wrap.
    advance(c.retryMs - 1);
    EXPECT_TRUE(eventsStartingWith("start:").empty());
    advance(1);
    // The retry starts again from A, not from the component that failed.
    EXPECT_EQ(eventsStartingWith("start:"), (Strings{ "start:A", "start:B" }));
    // B still returns the same failure, so the second attempt ends in another retry delay.
    EXPECT_EQ(GfState(), GF_STATE_STARTING);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, GfStartFailureTest,
                         ::testing::Values(FailureCase{ "busy", RSS_BUSY, 5000 },
                                           FailureCase{ "reset", RSS_RESET, 1 }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GfSequenceTest, PendingStartTimesOutAfter30sThenRestartsAfter5s)
{
    // A pending result neither completes nor fails the start: A has started, and the sequence
    // rests at B until the timeout.
    startWith(RSS_PENDING);
    EXPECT_EQ(GfState(), GF_STATE_STARTING);
    EXPECT_EQ(messages(), (Strings{ "D device present.", "Running start sequence." }));
    EXPECT_TRUE(eventsStartingWith("stop:").empty());

    events().clear();
    output().clear();
    // The timeout falls at exactly 30000 ms: nothing is stopped at 29999, and everything is one
    // millisecond later.
    advance(29999);
    EXPECT_TRUE(eventsStartingWith("stop:").empty());
    advance(1);
    EXPECT_EQ(messages(), (Strings{ "Error: Start timeout for B.", "Running stop sequence.", "Stop completed." }));
    EXPECT_EQ(eventsStartingWith("stop:"), (Strings{ "stop:A", "stop:B" }));
    EXPECT_EQ(GfState(), GF_STATE_STARTING);

    events().clear();
    // The 5 s delay counts from the timeout, so the new start comes 35000 ms after the first one.
    advance(4999);
    EXPECT_TRUE(eventsStartingWith("start:").empty());
    advance(1);
    EXPECT_EQ(eventsStartingWith("start:"), (Strings{ "start:A", "start:B" }));
}

TEST_F(GfSequenceTest, PendingStartLinesNeedComponentDetail)
{
    GfTraceFlags.output |= TRACE_COMPONENT_DETAIL;
    startWith(RSS_PENDING);
    // Unlike a failing result, a pending one is printed only with the detail switch on. No further
    // line follows, because the sequence is still waiting for B.
    EXPECT_EQ(messages(), (Strings{ "D device present.", "Running start sequence.", "Starting A.",
                                    "Start A returned 0x0=RSS_SUCCESS.", "Starting B.",
                                    "Start B returned 0x11=RSS_PENDING." }));
}

TEST_F(GfSequenceTest, RetryIsDroppedWhenTheDeviceGoesAway)
{
    startWith(RSS_FAILED);
    events().clear();
    // The stop sequence already ran when B failed, so losing the device only moves the state to
    // waiting.
    GfDriverPresence(&d->driver, GF_DEVICE_ABSENT);
    EXPECT_EQ(GfState(), GF_STATE_WAITING);
    EXPECT_EQ(eventsStartingWith("state:"), (Strings{ "state:2" }));

    events().clear();
    // Far more than the 5000 ms retry delay passes, so a retry that was still armed would show as
    // a start event.
    advance(60000);
    EXPECT_TRUE(eventsStartingWith("start:").empty());

    // A new present report starts the components at once, without serving out any earlier delay.
    GfDriverPresence(&d->driver, GF_DEVICE_PRESENT);
    EXPECT_EQ(eventsStartingWith("start:"), (Strings{ "start:A", "start:B" }));
}

TEST_F(GfSequenceTest, RetrySucceedsOnceTheComponentStarts)
{
    startWith(RSS_NOT_READY);
    // The result is changed while the retry is pending, so the first attempt fails and the second,
    // 5000 ms later, succeeds.
    b->startResult = RSS_SUCCESS;
    advance(5000);
    EXPECT_EQ(GfState(), GF_STATE_RUNNING);
}

TEST_F(GfSequenceTest, DeviceAbsentWhileRunningStopsAndWaits)
{
    startWith(RSS_SUCCESS);
    events().clear();
    output().clear();
    GfDriverPresence(&d->driver, GF_DEVICE_ABSENT);

    EXPECT_EQ(messages(), (Strings{ "D device absent.", "Running stop sequence.", "Stop completed." }));
    // Losing the device goes straight from running to waiting; state 5 appears only on shutdown.
    EXPECT_EQ(eventsStartingWith("state:"), (Strings{ "state:2" }));
    EXPECT_EQ(GfActiveDriver(), nullptr);

    // The next present report starts again from the first component.
    events().clear();
    GfDriverPresence(&d->driver, GF_DEVICE_PRESENT);
    EXPECT_EQ(eventsStartingWith("start:"), (Strings{ "start:A", "start:B" }));
}

TEST_F(GfSequenceTest, SecondDriverIsIgnoredWhileAnotherIsActive)
{
    auto* other = driver("E");
    startWith(RSS_SUCCESS);
    events().clear();
    output().clear();

    GfDriverPresence(&other->driver, GF_DEVICE_PRESENT);
    // The absent report matters as much as the present one: if it were not matched against the
    // active driver, it would stop the components running on D.
    GfDriverPresence(&other->driver, GF_DEVICE_ABSENT);
    EXPECT_TRUE(output().empty());
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(GfActiveDriver(), &d->driver);
    EXPECT_EQ(GfState(), GF_STATE_RUNNING);
}

TEST_F(GfSequenceTest, ReannounceRepeatsTheWaitingStateOnly)
{
    a = component("A", 1);
    d = driver("D");
    useRegistry({ &a->component.common, &d->driver.common });
    GfInitialize();
    events().clear();

    // Before the device is present, a reannounce sends the waiting state once more without
    // changing it.
    GfDriverPresence(&d->driver, GF_DEVICE_REANNOUNCE);
    EXPECT_EQ(events(), (Strings{ "state:2" }));
    EXPECT_EQ(GfState(), GF_STATE_WAITING);

    GfDriverPresence(&d->driver, GF_DEVICE_PRESENT);
    events().clear();
    // Once the framework is running, the same report has no effect at all.
    GfDriverPresence(&d->driver, GF_DEVICE_REANNOUNCE);
    EXPECT_TRUE(events().empty());
}

TEST_F(GfSequenceTest, DeviceWithOtherByteOrderNeedsAConverter)
{
    a = component("A", 1);
    // The last argument marks the device as having the other byte order, and no class in the
    // registry can convert.
    d = driver("D", 0, 1);
    useRegistry({ &a->component.common, &d->driver.common });
    GfInitialize();
    output().clear();

    GfDriverPresence(&d->driver, GF_DEVICE_PRESENT);
    // The mismatch is found before the start sequence begins, so no sequence line follows and the
    // state stays at waiting.
    EXPECT_EQ(messages(), (Strings{ "D device present.", "Device endian mismatch." }));
    EXPECT_EQ(GfState(), GF_STATE_WAITING);
    // The driver stays active: mails still reach it.
    EXPECT_EQ(GfActiveDriver(), &d->driver);
    std::uint8_t* mail = GfMailAlloc(2, 1, 2);
    GfMailSend(mail);
    EXPECT_EQ(d->frames.size(), 1u);
}

TEST_F(GfSequenceTest, ShutdownWhileRunningStopsNotifiesAndExitsEverything)
{
    // The trace class is there to show the exit order of the three kinds: traces are initialised
    // first but exit last.
    auto* t = trace("T", 1);
    a = component("A", 1);
    b = component("B", 2);
    d = driver("D");
    useRegistry({ &t->common, &a->component.common, &b->component.common, &d->driver.common });
    GfInitialize();
    GfDriverPresence(&d->driver, GF_DEVICE_PRESENT);
    ASSERT_EQ(GfState(), GF_STATE_RUNNING);
    events().clear();

    GfShutdown();
    // Each component is stopped and notified before the next one is touched. State 5 comes after
    // the last stop, then the exits, and state 0 closes the list.
    EXPECT_EQ(events(), (Strings{ "stop:A", "notify:A:22", "stop:B", "notify:B:22", "state:5", "exit:A", "exit:B",
                                  "exit:D", "exit:T", "state:0" }));
    EXPECT_EQ(GfState(), GF_STATE_IDLE);
    EXPECT_EQ(GfDispatchCount(), 0u);

    events().clear();
    // Shutting down an idle framework does nothing, so a repeated call causes no second round of
    // exits.
    GfShutdown();
    EXPECT_TRUE(events().empty());
}

TEST_F(GfSequenceTest, SequenceMessagesFollowTheirFlags)
{
    // The complement is computed as int, hence the cast back to the width of the field. The
    // switches are cleared first because startWith already produces the lines they control.
    GfTraceFlags.classes &= static_cast<std::uint8_t>(~(TRACE_SEQUENCE | TRACE_DEVICE));
    startWith(RSS_BUSY);
    EXPECT_TRUE(output().empty());

    GfTraceFlags.classes = 0;
    // The retry runs and B fails again, so a whole second sequence passes without output.
    advance(5000);
    EXPECT_TRUE(output().empty());
}

TEST_F(GfSequenceTest, SequenceTimerLinesNameGfSeq)
{
    startWith(RSS_BUSY);
    // Timer tracing is turned on only after the first attempt, so the arming of the first retry is
    // not among the lines.
    GfTraceFlags.output |= TRACE_TIMERS;
    output().clear();
    advance(5000);
    Strings timerLines;
    for (const auto& line : output())
        if (line.find("GFT:") != std::string::npos)
            timerLines.push_back(line);
    // The retry expires, stops the timer before each component's start and
    // arms the next retry.
    EXPECT_EQ(timerLines, (Strings{ "<pre>00:00:05:000: GFT: Elapsed 5000ms</pre>\n",
                                    "<pre>00:00:05:000: GFT: Dispatch GfSeq:SEQ  0ms</pre>\n",
                                    "<pre>00:00:05:000: GFT: Stop GfSeq:SEQ  0ms</pre>\n",
                                    "<pre>00:00:05:000: GFT: Stop GfSeq:SEQ  0ms</pre>\n",
                                    "<pre>00:00:05:000: GFT: Start GfSeq:SEQ  5000ms</pre>\n" }));
}
} // namespace
