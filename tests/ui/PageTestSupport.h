#pragma once
// Helpers for tests of the pages: a host that stands in for the main
// window's content, pumping the message loop, snapshots.
#include "HeadlessPeer.h"
#include "style/VarnokLookAndFeel.h"
#include "support/MessageLoop.h"
#include "ui/FocusRing.h"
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
        focusring::mouseUsed();
        PageManager::getInstance()->setOwner (nullptr);
        host.deleteAllChildren();
        host.setLookAndFeel (nullptr);
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    /** Puts the host on the desktop in a window that has the keyboard focus
        (HeadlessPeer): from then on keys go where the program sends them. */
    void takeKeyboard()
    {
        focusring::mouseUsed();
        host.setVisible (true);
        host.addToDesktop (0);
    }

    /** A key pressed in the window, dispatched by JUCE as for a real one. */
    bool press (const juce::KeyPress& key)
    {
        auto* peer = host.getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
    }

    /** A left click at that point of the window, through the peer as the
        window system's would come. */
    void clickAt (juce::Point<int> where)
    {
        auto* peer = host.getPeer();
        if (peer == nullptr)
            return;
        const auto at = where.toFloat();
        const auto time = juce::Time::currentTimeMillis();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent (mouse, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);
        peer->handleMouseEvent (mouse, at, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time + 1);
    }

private:
    VarnokLookAndFeel lookAndFeel;

public:
    HostComponent host;
};

/** The component that has keyboard focus now, or null. */
inline juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }

inline juce::KeyPress key (int code, int modifiers = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0);
}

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
