#include "app/MainContentComponent.h"

#include "ui/PageIds.h"
#include "ui/PageManager.h"

MainContentComponent::MainContentComponent()
{
    setSize (contentWidth, contentHeight);

    // Installed before the first page exists, so every page and window
    // created from now on draws through it.
    setLookAndFeel (&lookAndFeel);
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);

    auto* pageManager = PageManager::getInstance();
    pageManager->setOwner (this);
    pageManager->showPage (PageIds::home);
}

MainContentComponent::~MainContentComponent()
{
    // The page manager outlives the window: it must stop sliding and forget
    // the pages before they go.
    if (auto* pageManager = PageManager::getInstanceWithoutCreating())
        if (pageManager->getOwner() == this)
            pageManager->setOwner (nullptr);

    deleteAllChildren();

    if (&juce::Desktop::getInstance().getDefaultLookAndFeel() == &lookAndFeel)
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);

    setLookAndFeel (nullptr);
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

void MainContentComponent::resized()
{
    if (auto* page = getChildComponent (0))
        page->setBounds (getLocalBounds());
}
