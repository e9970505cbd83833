// The quit rule, wired half: a close request ends a watch and is refused
// while the wired update thread runs.
#include "ui/WiredPageRig.h"

#include "app/QuitRule.h"
#include "ui/ConnectProductPage.h"
#include "ui/UpdatingProductPage.h"
#include "ui/VersionProductPage.h"

using wiredpages::WiredPages;

namespace
{
class QuitRule : public WiredPages
{
};
} // namespace

TEST_F (QuitRule, quitsAtOnceWhenNothingRuns)
{
    pages().showPage (PageIds::home);
    EXPECT_TRUE (applyQuitRule());
    // The wired manager exists now, even though no page needed it.
    EXPECT_NE (DeviceManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (manager().state, DeviceManager::idle);
}

TEST_F (QuitRule, closeRequestDuringAWatchStopsItAndQuits)
{
    pages().setProductName ("Brisko");
    pages().showPage (PageIds::connectProduct);
    ASSERT_TRUE (reach (PageIds::connectProduct));
    ASSERT_EQ (manager().state, DeviceManager::watching);
    ASSERT_NE (manager().thread, nullptr);

    EXPECT_TRUE (applyQuitRule());
    EXPECT_EQ (manager().thread, nullptr);
}

TEST_F (QuitRule, closeRequestDuringTheUpdateIsRefusedAndTheUpdateGoesOn)
{
    auto product = makeProduct ("Brisko", 0x0109);
    product->plugIn();

    // Through the pages up to the updating page, whose start is held back
    // so that the test starts the update with the device thread caught at
    // its first look at the bus.
    UpdatingProductPage::timing.startDelayMs = 600000;
    pages().setProductName ("Brisko");
    pages().showPage (PageIds::connectProduct);
    ASSERT_TRUE (reach (PageIds::connectProduct));
    auto* connect = dynamic_cast<ConnectProductPage*> (current());
    ASSERT_TRUE (pagetest::pumpUntil ([connect] { return connect->getArrowButton().isEnabled(); }, 10000));
    ASSERT_TRUE (click (connect->getArrowButton(), PageIds::versionProduct));
    ASSERT_TRUE (click (current()->getArrowButton(), PageIds::updatingProduct));
    auto* updating = dynamic_cast<UpdatingProductPage*> (current());
    ASSERT_NE (updating, nullptr);

    backend.setGate (false);
    updating->timerCallback (UpdatingProductPage::startTimerId);
    ASSERT_TRUE (backend.waitForSomeoneAtTheGate());
    ASSERT_EQ (manager().state, DeviceManager::updating);

    for (int request = 0; request < 3; ++request)
    {
        EXPECT_FALSE (applyQuitRule());
        EXPECT_NE (manager().thread, nullptr);
        EXPECT_TRUE (manager().thread->isThreadRunning());
        EXPECT_EQ (manager().state, DeviceManager::updating);
    }

    backend.setGate (true);
    ASSERT_TRUE (reach (PageIds::updateCompleteProduct, 20000));
    EXPECT_TRUE (manager().updateSucceeded);

    // The update thread has ended and gone, though the manager is still
    // in its updating state: the window may close now.
    EXPECT_EQ (manager().thread, nullptr);
    EXPECT_EQ (manager().state, DeviceManager::updating);
    EXPECT_TRUE (applyQuitRule());
}
