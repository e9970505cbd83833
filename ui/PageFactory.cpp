#include "ui/PageFactory.h"

#include "ui/ChooseProductPage.h"
#include "ui/ConnectRTXProductPage.h"
#include "ui/HomePage.h"
#include "ui/PageIds.h"
#include "ui/RTXFirmwareIsUpToDatePage.h"
#include "ui/StartProductPage.h"
#include "ui/UpdateCompleteRTXProductPage.h"
#include "ui/UpdatingRTXProductPage.h"
#include "ui/VersionRTXProductPage.h"

std::unique_ptr<Page> createPage (int pageId)
{
    switch (pageId)
    {
        case PageIds::home:          return std::make_unique<HomePage>();
        case PageIds::chooseProduct: return std::make_unique<ChooseProductPage>();
        case PageIds::startProduct:  return std::make_unique<StartProductPage>();

        case PageIds::connectRTXProduct:        return std::make_unique<ConnectRTXProductPage>();
        case PageIds::versionRTXProduct:        return std::make_unique<VersionRTXProductPage>();
        case PageIds::updatingRTXProduct:       return std::make_unique<UpdatingRTXProductPage>();
        case PageIds::updateCompleteRTXProduct: return std::make_unique<UpdateCompleteRTXProductPage>();
        case PageIds::rtxFirmwareIsUpToDate:    return std::make_unique<RTXFirmwareIsUpToDatePage>();

        // Pages that are not part of the program yet: asking for them leaves
        // the page that is shown in place.
        case PageIds::connectProduct:
        case PageIds::versionProduct:
        case PageIds::updatingProduct:
        case PageIds::updateCompleteProduct:
        case PageIds::firmwareIsUpToDate:
        default:
            return nullptr;
    }
}
