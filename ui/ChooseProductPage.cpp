#include "ui/ChooseProductPage.h"

#include "style/ProductPictures.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "ui/catalogue/ProductCatalogue.h"

namespace
{
// The loops and the range check in choose() count with this, while resized() divides the width by
// a literal 3, so the two must change together.
constexpr int numCards = 3;

const juce::Colour background { 0xFFEFEFEF };
const juce::Colour cardOutline { 0xFFD9D9D9 };
const juce::Colour nameStrip { 0xFF8C8C8C };
constexpr int nameStripHeight = 26;
/** Room between a card's outline and its focus ring (the cards stand 12 px apart). */
constexpr float cardRingGap = 4.0f;

/** Height of the wireless button as a part of the page's height, and of its text in the button. */
constexpr float wirelessButtonHeight = 0.07f;
constexpr float wirelessButtonWidth = 0.4f;
constexpr float wirelessTextFactor = 0.7f;
} // namespace

ChooseProductPage::TextLinkButton::TextLinkButton (const juce::String& text) : juce::Button (text)
{
    setButtonText (text);
    setTitle (text);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ChooseProductPage::TextLinkButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (down ? PageColours::pressedGold : PageColours::gold);
    g.setFont (pageFont (TextStyle::medium, wirelessTextFactor, area));
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 1, 0.0f);

    if (focusring::isShownFor (*this))
        focusring::draw (g, area);
}

bool ChooseProductPage::TextLinkButton::keyPressed (const juce::KeyPress& key)
{
    // Other keys are left unhandled, so that they can travel on to the parent component.
    if (! key.isKeyCode (juce::KeyPress::returnKey) && ! key.isKeyCode (juce::KeyPress::spaceKey))
        return false;

    // triggerClick() only posts the click: onClick runs from the message loop, after this method
    // has returned.
    focusring::keyboardUsed();
    triggerClick();
    return true;
}

//==============================================================================
ChooseProductPage::Card::Card (ChooseProductPage& p, int i, const juce::String& productName)
    : page (p), index (i)
{
    setTitle (productName);
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (false, false);
}

bool ChooseProductPage::Card::keyPressed (const juce::KeyPress& key)
{
    const auto step = key.isKeyCode (juce::KeyPress::rightKey) ? 1 : key.isKeyCode (juce::KeyPress::leftKey) ? -1 : 0;

    if (step != 0)
    {
        focusring::keyboardUsed();

        // getCard() gives null beyond either end, so focus stays on the first or last card; the
        // arrow key still counts as handled.
        if (auto* next = page.getCard (index + step))
            next->grabKeyboardFocus();

        return true;
    }

    if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey))
    {
        focusring::keyboardUsed();
        // Alt with the key, as Alt with a click, offers the install anyway.
        page.choose (index, key.getModifiers().isAltDown());
        return true;
    }

    return false;
}

void ChooseProductPage::Card::paint (juce::Graphics& g)
{
    if (focusring::isShownFor (*this))
        focusring::draw (g, getLocalBounds().toFloat());
}

std::unique_ptr<juce::AccessibilityHandler> ChooseProductPage::Card::createAccessibilityHandler()
{
    // A press from a screen reader carries no modifier keys, so it is always the plain choice,
    // without the forced install.
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                [this] { page.choose (index, false); }));
}

ChooseProductPage::ChooseProductPage() : Page (PageIds::chooseProduct)
{
    for (int i = 0; i < numCards; ++i)
    {
        // A product without a picture keeps its slot empty, so that slot i
        // stays the picture of choice index i.
        auto* picture = productPictures.add (productPicture (productNameAt (i), false).release());

        if (picture != nullptr)
            addAndMakeVisible (picture);

        addAndMakeVisible (cards.add (new Card (*this, i, productNameAt (i))));
    }

    addAndMakeVisible (wirelessButton);
    wirelessButton.onClick = [this] { chooseWireless(); };
}

ChooseProductPage::~ChooseProductPage() = default;

juce::Rectangle<float> ChooseProductPage::getCardBounds (int index) const
{
    // Empty for an index out of range, and for every index until the first resized() has filled
    // the items.
    return juce::isPositiveAndBelow (index, flexBox.items.size()) ? flexBox.items.getReference (index).currentBounds
                                                                  : juce::Rectangle<float>();
}

void ChooseProductPage::resized()
{
    // Each change of size builds the items anew; without clearing, three more would be added every
    // time and the cards laid out in further rows.
    flexBox.items.clear();

    const auto area = getLocalBounds().withTrimmedTop (60).withTrimmedBottom (20);
    const auto areaWidth = area.getWidth();
    const auto areaHeight = area.getHeight();

    // With an area 900 wide and 480 high, a card is 900 / 3 - 16 = 284 wide and 2 * 480 / 3 - 16 =
    // 304 high. With 6 px of margin on each side three cards take 888 px, so they stay in one row
    // although the box may wrap.
    for (int i = 0; i < numCards; ++i)
        flexBox.items.add (juce::FlexItem ((float) (areaWidth / 3 - 16), (float) (2 * areaHeight / 3 - 16))
                               .withMargin (6.0f));

    flexBox.performLayout (area.toFloat());

    // The k-th picture among the children sits in the k-th card, a little
    // above its middle so that the name strip stays free.
    int k = 0;

    for (auto* child : getChildren())
    {
        auto* picture = dynamic_cast<juce::Drawable*> (child);

        if (picture == nullptr)
            continue;

        const auto cell = getCardBounds (k++);
        // A card of 284 x 304 gives a square of 284, less a seventh (about 40.6) on each side: a
        // box of about 203, then moved up by 9.
        const auto side = juce::jmin (cell.getWidth(), cell.getHeight());
        const auto box = juce::Rectangle<float> (side, side)
                             .withCentre (cell.getCentre())
                             .reduced (side / 7.0f)
                             .translated (0.0f, -9.0f);

        if (box.getWidth() > 0.0f && box.getHeight() > 0.0f)
            picture->setTransformToFit (box, juce::RectanglePlacement::centred);
    }

    // A card's stand-in reaches a little beyond the card, so that its ring
    // lies outside the card's outline.
    for (int i = 0; i < cards.size(); ++i)
        cards[i]->setBounds (getCardBounds (i).expanded (cardRingGap).toNearestInt());

    // The wireless button sits centred in the free band below the cards.
    float cardsBottom = 0.0f;

    for (auto& item : flexBox.items)
        cardsBottom = juce::jmax (cardsBottom, item.currentBounds.getBottom() + item.margin.bottom);

    // On a page 560 high the cards with their margins end at 458, so the button's middle lies at
    // (458 + 560) / 2 = 509.
    const auto bandCentre = (cardsBottom + (float) getHeight()) * 0.5f;
    wirelessButton.setBounds (relativeArea (0.0f, 0.0f, wirelessButtonWidth, wirelessButtonHeight)
                                  .withCentre ({ (float) getWidth() * 0.5f, bandCentre })
                                  .toNearestInt());

    Page::resized();
}

void ChooseProductPage::paint (juce::Graphics& g)
{
    g.fillAll (background);

    for (auto& item : flexBox.items)
    {
        const auto cell = item.currentBounds;
        g.setColour (PageColours::white);
        g.fillRect (cell);
        g.setColour (cardOutline);
        g.drawRect (cell, 1.0f);
        g.setColour (nameStrip);
        g.fillRect (cell.withTop (cell.getBottom() - (float) nameStripHeight));
    }

    const auto texts = getTexts();
    textsDrawn (texts);
    // Relies on getTexts() always returning at least one line. The reference points into the local
    // texts, which must outlive the drawing below.
    const auto& question = texts.lines.getReference (0);
    const auto headingArea = relativeArea (question.area.getX(), question.area.getY(), question.area.getWidth(),
                                           question.area.getHeight());
    g.setColour (PageColours::gold);
    drawText (g, question.text, headingArea, question.style, question.factor, question.justification,
              question.maximumLines);

    g.setColour (PageColours::white);
    g.setFont (pageFont (TextStyle::book, 0.78f, headingArea));

    // The second condition keeps names from being drawn before the first layout. Each name stands
    // at the card's bottom edge, raised 2 px, inside the grey strip.
    for (int i = 0; i < numCards && i < flexBox.items.size(); ++i)
        g.drawFittedText (productNameAt (i), getCardBounds (i).toNearestInt().translated (0, -2),
                          juce::Justification::centredBottom, 1, 0.0f);
}

PageTexts ChooseProductPage::getTexts() const
{
    PageTexts texts;
    texts.lines.add ({ "Choose your product...", { 0.0f, 0.055f, 1.0f, 0.06f }, TextStyle::medium, 1.35f,
                       juce::Justification::centred, 1 });
    return texts;
}

int ChooseProductPage::cardIndexAt (juce::Point<int> position) const
{
    const auto x = (float) position.x;
    const auto y = (float) position.y;

    for (int i = 0; i < numCards && i < flexBox.items.size(); ++i)
    {
        const auto cell = getCardBounds (i);

        // Left and top edges belong to the card, right and bottom edges do not, so an empty
        // rectangle contains no point. The gaps between cards give -1.
        if (x >= cell.getX() && y >= cell.getY() && x < cell.getRight() && y < cell.getBottom())
            return i;
    }

    return -1;
}

void ChooseProductPage::mouseUp (const juce::MouseEvent& event)
{
    // Only the place of release counts, converted to the page's coordinates; where the button went
    // down is not looked at.
    const auto index = cardIndexAt (event.getEventRelativeTo (this).getPosition());

    if (index < 0)
        return;

    choose (index, event.mods.isAltDown());
}

void ChooseProductPage::choose (int index, bool installAnyway)
{
    if (! juce::isPositiveAndBelow (index, numCards))
        return;

    auto* pageManager = PageManager::getInstance();
    // Stored before showPage(), because pages read it as they are built: ConnectProductPage takes
    // the product name in its constructor.
    pageManager->setProductName (productNameAt (index));
    pageManager->forceInstall = installAnyway;
    // ConnectProductPage sets this flag and forceInstall for a product found in its bootloader;
    // both are overwritten here so that they don't carry over to the next choice.
    pageManager->reinstallRequired = false;
    pageManager->showPage (PageIds::startProduct);
}

juce::Component* ChooseProductPage::getMainAction()
{
    // The constructor always adds the cards, so this is the first card; the cast gives both
    // branches a common type.
    return cards.isEmpty() ? static_cast<juce::Component*> (&wirelessButton) : cards.getFirst();
}

void ChooseProductPage::chooseWireless()
{
    auto* pageManager = PageManager::getInstance();
    pageManager->setProductName (wirelessProductName());
    // The wireless path has no Alt variant, so a forced install left from an earlier choice is
    // always cleared.
    pageManager->forceInstall = false;
    pageManager->reinstallRequired = false;
    pageManager->showPage (PageIds::connectRTXProduct);
}
