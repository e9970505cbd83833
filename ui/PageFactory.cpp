/*
 * Maps a page number to a newly constructed page object. PageManager::showPage calls it and hands
 * a non-null result to switchToPage, which takes ownership; a null result ends the request there.
 */
#include "ui/PageFactory.h"

#include "ui/ChooseProductPage.h"
#include "ui/ConnectProductPage.h"
#include "ui/FirmwareIsUpToDatePage.h"
#include "ui/ConnectRTXProductPage.h"
#include "ui/HomePage.h"
#include "ui/PageIds.h"
#include "ui/RTXFirmwareIsUpToDatePage.h"
#include "ui/StartProductPage.h"
#include "ui/UpdateCompleteProductPage.h"
#include "ui/UpdatingProductPage.h"
#include "ui/VersionProductPage.h"
#include "ui/UpdateCompleteRTXProductPage.h"
#include "ui/UpdatingRTXProductPage.h"
#include "ui/VersionRTXProductPage.h"

// Nothing is cached, so what a page object holds lasts for one showing. The constructor runs
// before PageManager compares ids: asking for the page already shown still builds a second one,
// which is then destroyed unseen.
std::unique_ptr<Page> createPage (int pageId)
{
    switch (pageId)
    {
        // The case label has to match the id that the class passes to Page, because switchToPage
        // compares and orders pages by getPageId(), not by the number requested here.
        case PageIds::home:          return std::make_unique<HomePage>();
        case PageIds::chooseProduct: return std::make_unique<ChooseProductPage>();
        case PageIds::startProduct:  return std::make_unique<StartProductPage>();
        case PageIds::connectProduct:        return std::make_unique<ConnectProductPage>();
        case PageIds::versionProduct:        return std::make_unique<VersionProductPage>();
        case PageIds::updatingProduct:       return std::make_unique<UpdatingProductPage>();
        case PageIds::updateCompleteProduct: return std::make_unique<UpdateCompleteProductPage>();
        case PageIds::firmwareIsUpToDate:    return std::make_unique<FirmwareIsUpToDatePage>();

        case PageIds::connectRTXProduct:        return std::make_unique<ConnectRTXProductPage>();
        case PageIds::versionRTXProduct:        return std::make_unique<VersionRTXProductPage>();
        case PageIds::updatingRTXProduct:       return std::make_unique<UpdatingRTXProductPage>();
        case PageIds::updateCompleteRTXProduct: return std::make_unique<UpdateCompleteRTXProductPage>();
        case PageIds::rtxFirmwareIsUpToDate:    return std::make_unique<RTXFirmwareIsUpToDatePage>();

        // Numbers outside the table: asking for them leaves the page that is
        // shown in place.
        default:
            return nullptr;
    }
}
