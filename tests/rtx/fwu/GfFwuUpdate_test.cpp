// A whole update against the virtual radio module, and the module's ways of
// misbehaving, through the framework with a manual clock.
#include "tests/rtx/fwu/FwuHarness.h"
#include "tests/rtx/fwu/FwuTestFiles.h"
#include "rtx/fwu/FwuMail.h"

#include <juce_core/juce_core.h>

namespace
{
using fwutest::Harness;
using sim::VirtualRadioModule;

const VirtualRadioModule::LinkDate unitBuild = { 0x23, 0x06, 0x02, 0x09, 0x12 };
const VirtualRadioModule::LinkDate newBuild = { 0x23, 0x11, 0x14, 0x10, 0x25 };

struct UpdateFixture : ::testing::Test
{
    juce::TemporaryFile holder;
    juce::File dir = holder.getFile();
    fwutest::Image lo, hi;
    std::unique_ptr<Harness> h;

    UpdateFixture()
    {
        dir.createDirectory();
        // A lo/hi pair like the carried ones, smaller: ranges of odd sizes,
        // with gaps, one longer than a checksum span.
        lo.start = 0x20000;
        lo.size = 0x60000;
        hi.start = 0x80000;
        hi.size = 0x60000;
        for (fwutest::Image* image : { &lo, &hi })
        {
            const uint32_t base = image->start;
            image->ranges = { { base, fwutest::pattern(0x100, base) },
                              { base + 0x100, fwutest::pattern(0x3F5, base + 0x100) },
                              { base + 0x1000, fwutest::pattern(0x9A01, base + 0x1000) },
                              { base + 0x50000, fwutest::pattern(0x2BB, base + 0x50000) } };
        }
        fwutest::writeFile((dir.getFullPathName() + "/skylet.fwu").toStdString(), fwutest::container(lo, hi));
        h = std::make_unique<Harness>();
    }
    ~UpdateFixture() override
    {
        h.reset();
        dir.deleteRecursively();
    }

    VirtualRadioModule::Unit unit(uint16_t deviceNr, const fwutest::Image& image) const
    {
        VirtualRadioModule::Unit u;
        u.deviceNr = deviceNr;
        u.deviceId = image.deviceId;
        u.targetData = 0x1234;
        u.fwuMode = 0x01;
        u.linkDate = unitBuild;
        u.rangeStart = image.start;
        u.rangeSize = image.size;
        u.expectedLinkDate = newBuild;
        for (const auto& r : image.ranges)
            u.expectedImage.push_back({ r.address, r.data });
        return u;
    }

    void startEngine()
    {
        const std::string pattern = (dir.getFullPathName() + "/*.fwu").toStdString();
        GfFwu.CmdRemovePath(&GfFwu, nullptr);
        GfFwu.CmdAddPath(&GfFwu, pattern.c_str());
        GfFwu.CmdEnable(&GfFwu, 1);
    }

    std::vector<fwutest::Report> progress() const
    {
        std::vector<fwutest::Report> p;
        for (const auto& r : h->reports)
            if (r.kind == 'P')
                p.push_back(r);
        return p;
    }

    size_t count(uint16_t primitive) const
    {
        size_t n = 0;
        for (uint16_t p : h->sentPrimitives())
            n += p == primitive;
        return n;
    }
};
} // namespace

TEST_F(UpdateFixture, WholeUpdateWithHandshakeRepeatedUntilConfirmed)
{
    VirtualRadioModule::Faults faults;
    faults.unconfirmedEnableRequests = 2;
    VirtualRadioModule module({ unit(0, hi) }, faults);
    h->attach(module);

    startEngine();
    module.run();
    // The disabling request went unanswered: nothing more until 4000 ms later.
    EXPECT_EQ((std::vector<uint16_t>{ 0x4F10, 0x4F00 }), h->sentPrimitives());
    h->advance(3999);
    module.run();
    EXPECT_EQ(2u, h->sent.size());
    h->advance(1);
    module.run();
    EXPECT_EQ((std::vector<uint16_t>{ 0x4F10, 0x4F00, 0x4F10, 0x4F00 }), h->sentPrimitives());
    h->advance(4000);
    module.run();

    // Third round: disabling confirmed, enabling sent and confirmed, the unit
    // notified and told to update; then it pulls the whole image.
    const auto& sent = h->sent;
    ASSERT_GE(sent.size(), 9u);
    EXPECT_EQ((std::vector<uint8_t>{ 0x10, 0x4F, 0x01 }), sent[4]);
    EXPECT_EQ((std::vector<uint8_t>{ 0x00, 0x4F, 0x00, 0x00 }), sent[5]);
    EXPECT_EQ((std::vector<uint8_t>{ 0x00, 0x4F, 0x01, 0x03 }), sent[6]);
    EXPECT_EQ((std::vector<uint8_t>{ 0x03, 0x4F, 0x00, 0x00, 0x01 }), sent[7]);
    EXPECT_EQ(0u, h->sentSourceTasks[7]);  // the update request comes from task 0
    EXPECT_EQ(2u, h->sentSourceTasks[6]);

    const auto& res = sent[8];
    ASSERT_EQ(0x4F06, fwutest::rd16(res, 0));
    ASSERT_EQ(17u + 8 * 4, res.size());
    EXPECT_TRUE(std::equal(newBuild.begin(), newBuild.end(), res.begin() + 4));
    EXPECT_NE(0u, fwutest::rd32(res, 9));
    EXPECT_EQ(4u, fwutest::rd32(res, 13));
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(hi.ranges[i].address, fwutest::rd32(res, 17 + 8 * i));
        EXPECT_EQ(hi.ranges[i].data.size(), fwutest::rd32(res, 21 + 8 * i));
    }

    EXPECT_TRUE(module.errors().empty()) << module.errors().front();
    EXPECT_EQ(1, module.completedUpdates());
    EXPECT_TRUE(module.holdsExpectedImage(0));
    EXPECT_GT(count(0x4F08), 10u);  // blocks
    EXPECT_GT(count(0x4F0E), 4u);   // multi-checksum answers
    EXPECT_EQ(0u, count(0x4F0A));   // no single checksums: multi was enabled

    // Progress: each pass from 0 % up to 100 %, reported only when the whole
    // percentage changes; the last report is 100 % in "Verifying".
    const auto p = progress();
    ASSERT_FALSE(p.empty());
    std::vector<uint8_t> passes;
    for (size_t i = 0; i < p.size(); ++i)
    {
        if (i == 0 || p[i].state != p[i - 1].state)
        {
            passes.push_back(p[i].state);
            EXPECT_EQ(0, p[i].percent) << "pass " << int(p[i].state);
        }
        else
        {
            EXPECT_GT(p[i].percent, p[i - 1].percent);
        }
        if (i + 1 == p.size() || p[i + 1].state != p[i].state)
            EXPECT_EQ(100, p[i].percent) << "pass " << int(p[i].state);
    }
    EXPECT_EQ((std::vector<uint8_t>{ FWU_PROGRESS_CHECKING, FWU_PROGRESS_WRITING, FWU_PROGRESS_VERIFYING }), passes);
    EXPECT_TRUE(h->hasLine("FWU: EvtProgress 0 3=Verifying 100%"));

    // The unit restarted with the new build and is up to date; its transfer is gone.
    EXPECT_EQ(FWU_STATUS_UP_TO_DATE, h->reports.back().status);
    EXPECT_TRUE(GfListIsEmpty(&GfFwu.transfers));
    EXPECT_EQ(0xFF, h->sent.back()[4]);

    // Unit 0 is the module: 16000 ms after its completion the handshake runs again.
    h->clear();
    h->advance(15999);
    EXPECT_TRUE(h->sent.empty());
    h->advance(1);
    EXPECT_EQ((std::vector<uint16_t>{ 0x4F10, 0x4F00 }), h->sentPrimitives());
}

TEST_F(UpdateFixture, SingleChecksumsAndSeveralUnitsOneAfterTheOther)
{
    VirtualRadioModule::Faults faults;
    faults.singleChecksums = true;
    VirtualRadioModule module({ unit(3, hi), unit(5, lo) }, faults);
    h->attach(module);
    startEngine();
    module.run();

    EXPECT_TRUE(module.errors().empty()) << module.errors().front();
    EXPECT_EQ(2, module.completedUpdates());
    EXPECT_TRUE(module.holdsExpectedImage(3));
    EXPECT_TRUE(module.holdsExpectedImage(5));
    EXPECT_GT(count(0x4F0A), 4u);
    // Neither unit is 0: no restart is armed.
    h->clear();
    h->advance(20000);
    EXPECT_TRUE(h->sent.empty());
}

TEST_F(UpdateFixture, MisbehavingModuleRequestsGetNoAnswerOrAnEmptyOne)
{
    VirtualRadioModule::Faults faults;
    faults.unknownTransferRequests = true;
    faults.oversizeRequests = true;
    faults.pastImageRequest = true;
    faults.multiChecksumAcrossGaps = true;
    VirtualRadioModule module({ unit(1, hi) }, faults);
    h->attach(module);
    startEngine();
    module.run();

    // The module counts an answer to a request that expects none as an error,
    // and checks that the request past the image came back empty.
    EXPECT_EQ(4u, module.unansweredProbes());
    EXPECT_TRUE(module.errors().empty()) << module.errors().front();
    EXPECT_EQ(1, module.completedUpdates());
    EXPECT_TRUE(module.holdsExpectedImage(1));
}

TEST_F(UpdateFixture, UnitThatVanishesMidTransferIsReportedGone)
{
    VirtualRadioModule::Faults faults;
    faults.vanishAfterBlocks = 3;
    VirtualRadioModule module({ unit(2, hi) }, faults);
    h->attach(module);
    startEngine();
    module.run();

    EXPECT_EQ(0, module.completedUpdates());
    EXPECT_EQ(3u, module.blocksServed());
    ASSERT_FALSE(h->reports.empty());
    EXPECT_EQ(FWU_STATUS_NO_DEVICE, h->reports.back().status);
    EXPECT_EQ(nullptr, FwuFindDevice(&GfFwu, 2));
    EXPECT_TRUE(h->hasLine("FWU: EvtStatus 2 5=No device"));
}

TEST_F(UpdateFixture, ModuleResetRestartsTheHandshakeAndTheUpdateResumes)
{
    VirtualRadioModule::Faults faults;
    faults.resetAfterBlocks = 4;
    VirtualRadioModule module({ unit(1, hi) }, faults);
    h->attach(module);
    startEngine();
    module.run();

    EXPECT_TRUE(module.errors().empty()) << module.errors().front();
    EXPECT_EQ(1, module.completedUpdates());
    EXPECT_TRUE(module.holdsExpectedImage(1));
    EXPECT_EQ(2u, count(0x4F10));  // the handshake ran twice
}

TEST_F(UpdateFixture, RefusedTerminalIdFeaturePrintsTheBannerAndStops)
{
    VirtualRadioModule::Faults faults;
    faults.refuseTerminalIdFeature = true;
    VirtualRadioModule module({ unit(1, hi) }, faults);
    h->attach(module);
    GfTraceFlags.classes = 0xFF & ~TRACE_FWU;  // the banner does not depend on TRACE_FWU
    startEngine();
    module.run();

    const std::string rule = "FWU: ######################################################################## ";
    const std::vector<std::string> banner = { rule, "FWU: # ERROR: API mismatch.",
                                              "FWU: # This application was built for 16-bit terminal IDs.",
                                              "FWU: # Connect a target device that supports 16-bit terminal IDs.",
                                              rule };
    EXPECT_EQ(banner, h->lines);
    EXPECT_FALSE(module.isEnabled());
    h->clear();
    h->advance(10000);
    EXPECT_TRUE(h->sent.empty());  // nothing repeats the handshake
}

// One update per unit each time the host enables the engine: a unit that
// completed is offered nothing more, and what it runs when it is notified
// again tells whether the update took.
struct HeldFixture : UpdateFixture
{
    /** The mode of the last update request the engine sent for the unit. */
    int lastUpdateRequestMode(uint16_t deviceNr) const
    {
        int mode = -1;
        for (const auto& m : h->sent)
            if (fwutest::rd16(m, 0) == 0x4F03 && fwutest::rd16(m, 2) == deviceNr)
                mode = m[4];
        return mode;
    }

    fwutest::Report lastStatus(uint16_t deviceNr) const
    {
        fwutest::Report last{};
        for (const auto& r : h->reports)
            if (r.kind == 'S' && r.deviceNr == deviceNr)
                last = r;
        return last;
    }
};

TEST_F(HeldFixture, AUnitThatFallsBackIsNotRewrittenByTheHandshakeThatFollows)
{
    VirtualRadioModule::Faults faults;
    faults.keepOldBuildAfterUpdate = true;
    VirtualRadioModule module({ unit(0, hi) }, faults);
    h->attach(module);
    startEngine();
    module.run();

    EXPECT_EQ(1, module.completedUpdates());
    EXPECT_EQ(1, module.transfersBegun(0));
    EXPECT_EQ(FWU_STATUS_BLOCKED, lastStatus(0).status);
    EXPECT_EQ(FWU_UPDATE_RUNS_OTHER, lastStatus(0).update);
    EXPECT_EQ(int(FWU_MODE_NONE), lastUpdateRequestMode(0));
    EXPECT_TRUE(h->hasLine("FWU: Unit 0 still runs another build than it was served: LD=20230602 09:12"));
    EXPECT_TRUE(h->hasLine("FWU: Unit 0 is held: no update offered"));

    // Unit 0 is the module: the handshake runs again and the module notifies
    // the unit again, still on its old build. Nothing is offered.
    h->advance(FWU_RESTART_AFTER_COMPLETE_MS);
    module.run();
    h->advance(FWU_RESTART_AFTER_COMPLETE_MS);
    module.run();
    EXPECT_EQ(1, module.transfersBegun(0));
    EXPECT_EQ(int(FWU_MODE_NONE), lastUpdateRequestMode(0));
    EXPECT_TRUE(module.errors().empty()) << module.errors().front();

    // The host asks for a new update: the unit is offered one again.
    module.setFaults({});
    startEngine();
    module.run();
    EXPECT_EQ(2, module.transfersBegun(0));
    EXPECT_EQ(FWU_STATUS_UP_TO_DATE, lastStatus(0).status);
    EXPECT_EQ(FWU_UPDATE_RUNS_SERVED, lastStatus(0).update);
}

TEST_F(HeldFixture, ACompletionIsReportedAndTheNewBuildReadBack)
{
    VirtualRadioModule module({ unit(4, lo) });
    h->attach(module);
    startEngine();
    module.run();

    std::vector<uint8_t> updates;
    for (const auto& r : h->reports)
        if (r.kind == 'S' && (updates.empty() || updates.back() != r.update))
            updates.push_back(r.update);
    EXPECT_EQ((std::vector<uint8_t>{ FWU_UPDATE_NONE, FWU_UPDATE_COMPLETED, FWU_UPDATE_RUNS_SERVED }), updates);
    EXPECT_EQ(FWU_STATUS_UP_TO_DATE, lastStatus(4).status);
    EXPECT_TRUE(h->hasLine("FWU: Unit 4 completed its update to LD=20231114 10:25"));
}

TEST_F(HeldFixture, AHeldUnitIsNeitherOfferedAnUpdateNorServedOneItAsksFor)
{
    VirtualRadioModule module({ unit(1, hi) });
    h->attach(module);
    startEngine();
    GfFwu.CmdHoldUnit(&GfFwu, 1);
    module.run();

    EXPECT_EQ(int(FWU_MODE_NONE), lastUpdateRequestMode(1));
    EXPECT_EQ(FWU_STATUS_BLOCKED, lastStatus(1).status);
    EXPECT_EQ(0, module.transfersBegun(1));

    // Asked all the same (a module may), the update is refused: no transfer,
    // the unit's own build named back.
    h->clear();
    h->deliver(fwutest::Mail(API_FWU_UPDATE_IND)
                   .u16(1)
                   .u32(hi.deviceId)
                   .u32(0x1234)
                   .u8(0x01)
                   .bytes(unitBuild.data(), unitBuild.size())
                   .u32(hi.start)
                   .u32(hi.size));
    ASSERT_EQ(1u, h->sent.size());
    const auto& refusal = h->sent[0];
    ASSERT_EQ(API_FWU_UPDATE_RES, fwutest::rd16(refusal, 0));
    EXPECT_EQ(0u, fwutest::rd32(refusal, 9)) << "no transfer";
    EXPECT_EQ(0u, fwutest::rd32(refusal, 13)) << "no ranges";
    EXPECT_TRUE(std::equal(unitBuild.begin(), unitBuild.end(), refusal.begin() + 4));
    EXPECT_TRUE(h->hasLine("FWU: Unit 1 is held: its update request is refused"));
    EXPECT_TRUE(GfListIsEmpty(&GfFwu.transfers));
}

TEST_F(HeldFixture, AUnitThatLeavesAndComesBackIsStillHeld)
{
    VirtualRadioModule module({ unit(2, hi) });
    h->attach(module);
    startEngine();
    module.run();
    ASSERT_EQ(1, module.transfersBegun(2));

    module.setUnitPresent(2, false);
    module.run();
    EXPECT_EQ(nullptr, FwuFindDevice(&GfFwu, 2));
    module.setUnitPresent(2, true);
    module.run();
    ASSERT_NE(nullptr, FwuFindDevice(&GfFwu, 2));
    EXPECT_EQ(FWU_UPDATE_RUNS_SERVED, FwuFindDevice(&GfFwu, 2)->update);
    EXPECT_EQ(1, module.transfersBegun(2));
}
