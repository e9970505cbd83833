#include "ui/Page.h"

#include "style/PagePictures.h"
#include "ui/PageText.h"

namespace
{
/** Gives the button its picture for the normal and mouse-over states and a
    darker copy for the pressed state. The disabled and toggled states get no
    picture of their own. */
void setButtonPictures (juce::DrawableButton& button, std::unique_ptr<juce::Drawable> picture)
{
    if (picture == nullptr)
        return;

    auto pressed = picture->createCopy();
    pressed->replaceColour (PageColours::gold, PageColours::pressedGold);
    button.setImages (picture.get(), picture.get(), pressed.get());
}

juce::String styleName (Page::TextStyle style)
{
    switch (style)
    {
        case Page::TextStyle::book:   return "Book";
        case Page::TextStyle::medium: return "Medium";
        case Page::TextStyle::heavy:  return "Heavy";
        case Page::TextStyle::black:  return "Black";
    }
    return "Book";
}
} // namespace

//==============================================================================
/** A text of the page for screen readers: static text with the page's words
    as its title, where the page draws them. It draws nothing itself and
    lets every click through to the page. */
class Page::TextForReaders final : public juce::Component
{
public:
    TextForReaders()
    {
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (false);
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
    }
};

/** Brings the texts for readers up to date after a paint, outside it. */
class Page::TextsUpdate final : public juce::AsyncUpdater
{
public:
    explicit TextsUpdate (Page& p) : page (p) {}
    void handleAsyncUpdate() override { page.updateTextsForReaders(); }

private:
    Page& page;
};

Page::Page (int id) : pageId (id), textsUpdate (std::make_unique<TextsUpdate> (*this))
{
    // Pages are see-through: the content component's white shows behind
    // them, and during a slide both pages are drawn over it.
    setOpaque (false);

    setButtonPictures (homeButton, homeButtonPicture());
    setButtonPictures (arrowButton, arrowPicture());

    // Tab goes round the page's own controls only: the page sliding out
    // beside it during a change is no longer part of the wizard.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    // A page without controls holds the focus itself, so that keys never
    // reach the page that was left.
    setWantsKeyboardFocus (true);
    addMouseListener (&mouseWatcher, true);

    homeButton.setTitle ("Home");
    arrowButton.setTitle ("Next");
}

Page::~Page()
{
    textsUpdate->cancelPendingUpdate();
    removeMouseListener (&mouseWatcher);
}

//==============================================================================
PageTexts Page::getTexts() const
{
    return {};
}

namespace
{
/** Where drawHeading draws. */
const juce::Rectangle<float> readerHeadingArea { 0.0f, 0.1f, 1.0f, 0.05f };

struct ReaderLine
{
    juce::String text;
    juce::Rectangle<float> area;
};

juce::Array<ReaderLine> readerLinesOf (const PageTexts& texts)
{
    juce::Array<ReaderLine> lines;

    if (texts.heading.trim().isNotEmpty())
        lines.add ({ texts.heading.trim(), readerHeadingArea });

    for (const auto& line : texts.lines)
        if (line.text.trim().isNotEmpty())
            lines.add ({ line.text, line.area });

    return lines;
}
} // namespace

void Page::updateTextsForReaders()
{
    const auto lines = readerLinesOf (getTexts());

    while (textsForReaders.size() > lines.size())
        textsForReaders.removeLast();

    while (textsForReaders.size() < lines.size())
        addAndMakeVisible (textsForReaders.add (new TextForReaders()));

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& area = lines.getReference (i).area;
        auto* text = textsForReaders[i];
        text->setTitle (lines.getReference (i).text);
        text->setBounds (relativeArea (area.getX(), area.getY(), area.getWidth(), area.getHeight()).toNearestInt());
    }
}

juce::Array<juce::Component*> Page::getTextsForReaders() const
{
    juce::Array<juce::Component*> texts;

    for (auto* text : textsForReaders)
        texts.add (text);

    return texts;
}

void Page::textsDrawn (const PageTexts& texts) const
{
    const auto lines = readerLinesOf (texts);
    bool same = lines.size() == textsForReaders.size();

    for (int i = 0; same && i < lines.size(); ++i)
        same = textsForReaders[i]->getTitle() == lines.getReference (i).text;

    if (! same)
        textsUpdate->triggerAsyncUpdate();
}

juce::String Page::getAnnouncement() const
{
    const auto texts = getTexts();
    const auto heading = texts.heading.trim();
    juce::StringArray said;

    if (heading.isNotEmpty())
        said.add (heading);

    if (heading.isEmpty() || announcesResult)
        for (const auto& line : texts.lines)
            said.add (line.text.replace ("\r\n", " "));

    return said.joinIntoString (". ");
}

//==============================================================================
namespace
{
bool isShownChild (const juce::Component& parent, const juce::Component& child)
{
    return child.getParentComponent() == &parent && child.isVisible();
}

/** The page's controls in reading order (JUCE's order: top to bottom, then
    left to right), starting from its main action. */
class PageFocusTraverser final : public juce::KeyboardFocusTraverser
{
public:
    explicit PageFocusTraverser (Page& p) : page (p) {}

    juce::Component* getDefaultComponent (juce::Component* parent) override
    {
        if (parent == &page)
            if (auto* main = page.getMainAction())
                return main;

        return juce::KeyboardFocusTraverser::getDefaultComponent (parent);
    }

private:
    Page& page;
};
} // namespace

juce::Component* Page::getMainAction()
{
    if (isShownChild (*this, arrowButton) && arrowButton.isEnabled())
        return &arrowButton;

    if (isShownChild (*this, homeButton))
        return &homeButton;

    return nullptr;
}

void Page::focusMainAction()
{
    auto* peer = getPeer();

    if (peer == nullptr || ! peer->isFocused() || ! isShowing())
        return;

    if (auto* main = getMainAction())
        main->grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

bool Page::offersHome() const
{
    return isShownChild (*this, homeButton) && homeButton.isEnabled();
}

bool Page::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        focusring::keyboardUsed();

        // The pages of a running update show no home button: there Escape
        // does nothing, as a click would.
        if (offersHome())
            homeButton.triggerClick();

        return true;
    }

    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        focusring::keyboardUsed();
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (focused != nullptr && isParentOf (focused))
            focused->moveKeyboardFocusToSibling (! key.getModifiers().isShiftDown());
        else
            focusMainAction();

        return true;
    }

    return false;
}

void Page::focusGained (FocusChangeType)
{
    // The page itself holds the focus only while it has no control to give
    // it to (a control that was focused has just been disabled, or the
    // window handed its focus on).
    if (auto* main = getMainAction())
        main->grabKeyboardFocus();
}

std::unique_ptr<juce::ComponentTraverser> Page::createKeyboardFocusTraverser()
{
    return std::make_unique<PageFocusTraverser> (*this);
}

juce::Rectangle<float> Page::relativeArea (float x, float y, float w, float h) const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    return { x * width, y * height, w * width, h * height };
}

void Page::resized()
{
    updateTextsForReaders();

    if (arrowButton.isVisible())
        arrowButton.setBoundsRelative (0.45f, 0.86f, 0.1f, 0.1f);

    if (homeButton.isVisible())
        homeButton.setBoundsRelative (0.015f, 0.025f, 0.1f, 0.1f);
}

juce::Font Page::pageFont (TextStyle style, float factor, juce::Rectangle<float> area)
{
    // The font clamps its height to what it can draw (0.1 to 10000).
    return juce::Font ("Avenir", styleName (style), factor * area.getHeight());
}

void Page::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     TextStyle style, float factor, juce::Justification justification,
                     int maximumLines) const
{
    g.setFont (pageFont (style, factor, area));
    g.drawFittedText (text, area.toNearestInt(), justification, maximumLines, 0.0f);
}

void Page::drawHeading (juce::Graphics& g, const juce::String& text) const
{
    g.setColour (PageColours::gold);
    drawText (g, text, relativeArea (0.0f, 0.1f, 1.0f, 0.05f), TextStyle::heavy, 1.5f,
              juce::Justification::centred, 1);
}

void Page::placeProductPicture (juce::Drawable& picture) const
{
    const auto drawn = picture.getDrawableBounds();
    const auto placed = picture.getBounds().toFloat();

    // An empty picture has no proportions to keep.
    if (drawn.getWidth() <= 0.0f || drawn.getHeight() <= 0.0f)
        return;

    const auto w = 0.35f * placed.getWidth() / drawn.getWidth();
    const auto h = 0.35f * placed.getHeight() / drawn.getHeight();
    const auto area = relativeArea (0.5f - w * 0.5f, 0.45f - h * 0.65f, w, h);

    if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
        picture.setTransformToFit (area, juce::RectanglePlacement::centred);
}
