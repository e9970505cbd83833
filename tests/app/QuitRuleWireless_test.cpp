// The quit rule's wireless half: refused while the wireless manager reports
// an update pending or in progress for a unit, allowed otherwise.
#include "app/QuitRule.h"
#include "wireless/WirelessTestSupport.h"

#include "rtx/fwu/GfFwu.h"
#include "wireless/RTXDeviceManager.h"

#include <gtest/gtest.h>

// Drives the quit rule through the process-wide wireless manager: the first question creates it,
// then each row feeds one status report to its static handler and asks the rule again.
TEST (QuitRuleWireless, RefusedExactlyWhileAUnitHasAnUpdatePendingOrInProgress)
{
    wirelesstest::TempDirScope temp;
    EXPECT_EQ (RTXDeviceManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_TRUE (applyQuitRule());
    EXPECT_NE (RTXDeviceManager::getInstanceWithoutCreating(), nullptr) << "asking creates the manager";

    // The rows share one manager, so their order counts: in-progress comes again after up-to-date,
    // which shows that a lifted refusal can return.
    const std::pair<std::uint8_t, bool> cases[] = {
        { FWU_STATUS_UPDATE_PENDING, false },   { FWU_STATUS_UPDATE_IN_PROGRESS, false },
        { FWU_STATUS_UP_TO_DATE, true },        { FWU_STATUS_UPDATE_IN_PROGRESS, false },
        { FWU_STATUS_NO_DEVICE, true },         { FWU_STATUS_NO_FILES_MATCHING, true },
    };
    for (const auto& [status, quits] : cases)
    {
        FwuDevice unit {};
        unit.mainImage.status = status;
        unit.auxImage.status = FWU_STATUS_UNKNOWN;
        unit.fwuMode = 0xFF;
        RTXDeviceManager::handleFwuStatus (&GfFwu, &unit);
        EXPECT_EQ (applyQuitRule(), quits) << "status " << int (status);
    }
    // The instance outlives the test body unless it is deleted, and the first check above relies
    // on finding none.
    RTXDeviceManager::deleteInstance();
}
