#include "ui/PageFactory.h"

#include "ui/ChooseProductPage.h"
#include "ui/HomePage.h"
#include "ui/PageIds.h"
#include "ui/StartProductPage.h"

std::unique_ptr<Page> createPage (int pageId)
{
    switch (pageId)
    {
        case PageIds::home:          return std::make_unique<HomePage>();
        case PageIds::chooseProduct: return std::make_unique<ChooseProductPage>();
        case PageIds::startProduct:  return std::make_unique<StartProductPage>();

        // Pages that are not part of the program yet: asking for them leaves
        // the page that is shown in place.
        case PageIds::connectProduct:
        case PageIds::connectRTXProduct:
        case PageIds::versionRTXProduct:
        case PageIds::updatingRTXProduct:
        case PageIds::updateCompleteRTXProduct:
        case PageIds::rtxFirmwareIsUpToDate:
        case PageIds::versionProduct:
        case PageIds::updatingProduct:
        case PageIds::updateCompleteProduct:
        case PageIds::firmwareIsUpToDate:
        default:
            return nullptr;
    }
}
