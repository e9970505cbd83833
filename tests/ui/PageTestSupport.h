#pragma once
// Helpers for tests of the pages: a host that stands in for the main
// window's content, pumping the message loop, snapshots.
#include "style/VarnokLookAndFeel.h"
#include "support/MessageLoop.h"
#include "ui/PageManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pagetest
{
constexpr int width = 660;
constexpr int height = 440;

/** Hosts the pages as the main window's content does: with the program's
    look and feel as the default (fonts are resolved through the default),
    and deleting the pages still attached when it goes. */
class PageHost final
{
public:
    PageHost()
    {
        juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
        host.setLookAndFeel (&lookAndFeel);
        host.setSize (width, height);
        PageManager::getInstance()->setOwner (&host);
    }

    ~PageHost()
    {
        PageManager::getInstance()->setOwner (nullptr);
        host.deleteAllChildren();
        host.setLookAndFeel (nullptr);
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

private:
    VarnokLookAndFeel lookAndFeel;

public:
    juce::Component host;
};

using testsupport::pumpUntil;

inline PageManager& pages() { return *PageManager::getInstance(); }

/** Gold ink as drawn: anti-aliased gold over white or grey stays in this
    hue; full-strength ink is the gold itself. */
inline bool isGoldInk (juce::Colour c)
{
    return c.getRed() > c.getBlue() + 40 && c.getGreen() > c.getBlue() + 15;
}

/** How many pixels of the area pass the test. */
inline int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                        const std::function<bool (juce::Colour)>& test)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

inline bool slidesFinish()
{
    // The pages that slid out are deleted once the animator's change message
    // has come round, a little after the slides themselves have ended.
    return pumpUntil ([] { return ! PageManager::getInstance()->isSliding()
                                  && PageManager::getInstance()->getPreviousPages().isEmpty(); });
}

/** Saves an image for a person to look at. */
inline void saveArtefact (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (VARNOK_TEST_ARTEFACTS).getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace pagetest
