#include "ui/PageManager.h"

#include "ui/PageFactory.h"

JUCE_IMPLEMENT_SINGLETON (PageManager)

PageManager::PageManager()
    : announce ([] (const juce::String& text)
                { juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::high); })
{
    animator.addChangeListener (this);
}

PageManager::~PageManager()
{
    // The pages belong to the owner, which deletes them before this.
    animator.removeChangeListener (this);
    clearSingletonInstance();
}

void PageManager::setOwner (juce::Component* newOwner)
{
    if (newOwner == owner)
        return;

    animator.cancelAllAnimations (false);
    owner = newOwner;
    currentPage = nullptr;
    previousPages.clear();
}

void PageManager::showPage (int pageId)
{
    if (auto page = createPage (pageId))
        switchToPage (std::move (page));
}

void PageManager::switchToPage (std::unique_ptr<Page> newPage)
{
    if (newPage == nullptr || owner == nullptr)
        return;

    if (currentPage != nullptr && newPage->getPageId() == currentPage->getPageId())
        return; // the request is void: newPage goes unseen

    const auto ownerBounds = owner->getLocalBounds();
    const auto width = ownerBounds.getWidth();
    const bool forward = currentPage == nullptr || newPage->getPageId() > currentPage->getPageId();
    const auto outward = forward ? -width : width;

    // Moving the real pages rather than pictures of them keeps a second
    // switch during a slide starting from where the pages are now.
    constexpr bool useProxy = false;

    if (currentPage != nullptr)
    {
        // A page on its way out is still on screen: a second click (a double
        // click on a product card) must not reach it and act once more.
        currentPage->setInterceptsMouseClicks (false, false);
        animator.animateComponent (currentPage, currentPage->getBounds().translated (outward, 0), 1.0f,
                                   slideMilliseconds, useProxy, 1.0, 1.0);
    }

    auto* page = newPage.release();
    page->setBounds (ownerBounds);
    owner->addAndMakeVisible (page);

    if (currentPage != nullptr)
    {
        page->setAlpha (1.0f);
        page->setBounds (ownerBounds.translated (-outward, 0));
        animator.animateComponent (page, ownerBounds, 1.0f, slideMilliseconds, useProxy, 1.0, 1.0);
        previousPages.addIfNotAlreadyThere (currentPage);
    }

    currentPage = page;

    // The new page's main action takes the focus from the control that asked
    // for the change, which leaves with its page.
    page->focusMainAction();

    // The focus move names the control; the reader also hears where it is.
    if (announce)
        announce (page->getAnnouncement());
}

void PageManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &animator && ! animator.isAnimating())
        deletePreviousPages();
}

void PageManager::deletePreviousPages()
{
    // Taken out first: a page's destructor may ask for another page.
    auto pages = std::move (previousPages);
    previousPages.clear();

    for (auto* page : pages)
        delete page;
}
