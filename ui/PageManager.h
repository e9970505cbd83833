#pragma once
// Creates the wizard's pages by number, slides the new page in and the old
// one out, deletes the old page once it has left, and keeps what the pages
// share: the chosen product and two install flags.
#include "ui/Page.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PageManager final : public juce::DeletedAtShutdown,
                          public juce::ChangeListener
{
public:
    PageManager();
    ~PageManager() override;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED (PageManager, true)

    //==============================================================================
    /** How long a slide takes. */
    static constexpr int slideMilliseconds = 350;

    /** The component that hosts the pages as its children (not owned). Pass
        null when it goes away: the manager then forgets its pages, which the
        host deletes with its other children. */
    void setOwner (juce::Component* newOwner);
    juce::Component* getOwner() const noexcept { return owner; }

    /** Builds the page with that id and slides to it. Ids without a page, and
        the id of the page already shown, leave everything as it is. */
    void showPage (int pageId);

    /** Slides from the current page to this one, forward when its id is
        higher, else back; the first page appears without a slide. A page with
        the id of the current page is deleted unseen. */
    void switchToPage (std::unique_ptr<Page> newPage);

    /** The page shown or sliding in; null before the first page. */
    Page* getCurrentPage() const noexcept { return currentPage; }

    /** The pages that are sliding out or wait for the slides to end. */
    const juce::Array<Page*>& getPreviousPages() const noexcept { return previousPages; }

    /** Says a text to screen readers; by default JUCE's announcement to
        whatever reader runs. Each page shown announces itself through it. */
    std::function<void (const juce::String&)> announce;

    /** Whether a slide is running. */
    bool isSliding() const noexcept { return animator.isAnimating(); }

    //==============================================================================
    const juce::String& getProductName() const noexcept { return productName; }
    void setProductName (const juce::String& name) { productName = name; }

    /** Offer the install whatever the versions say (Alt held when the product
        was chosen, or a device found in its bootloader). */
    bool forceInstall = false;

    /** The device was found in its bootloader: an earlier update failed. */
    bool reinstallRequired = false;

    //==============================================================================
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void deletePreviousPages();

    juce::Component* owner = nullptr;
    Page* currentPage = nullptr;
    // Every page replaced while a slide was running waits here until no slide
    // runs any more; one pointer would lose all but the last of them.
    juce::Array<Page*> previousPages;
    juce::String productName;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageManager)
};
