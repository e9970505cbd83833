#pragma once
// The product choice: the products of the catalogue side by side as cards;
// releasing the mouse on a card chooses that product, and so do Return and
// space on a card that has keyboard focus. Below the cards a text button
// leads to the wireless units' own path.
#include "ui/Page.h"
#include "ui/PageText.h"

class ChooseProductPage final : public Page
{
public:
    ChooseProductPage();
    ~ChooseProductPage() override;

    /** The page's question, as a line without a heading (the cards are
        buttons with the products' names). */
    PageTexts getTexts() const override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;
    juce::Component* getMainAction() override;

    /** The focusable stand-in of card i (it draws only the focus ring; the
        page draws the card), or null. */
    juce::Component* getCard (int index) const noexcept { return cards[index]; }

    /** Chooses the product of card i and shows its start page; with
        `installAnyway` the install is offered whatever the versions say. */
    void choose (int index, bool installAnyway);

    /** The card of choice index i as laid out, or an empty rectangle. */
    juce::Rectangle<float> getCardBounds (int index) const;

    /** The choice index of the card under a point of the page, or -1. */
    int cardIndexAt (juce::Point<int> position) const;

    /** The way to the wireless units: chooses the wireless product and shows
        its connect page. */
    juce::Button& getWirelessButton() noexcept { return wirelessButton; }

    /** What the wireless button says. */
    static constexpr const char* wirelessButtonText = "Skylet wireless units";

private:
    /** Gold text on the page's background, darker while pressed. */
    class TextLinkButton final : public juce::Button
    {
    public:
        explicit TextLinkButton (const juce::String& text);
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void focusGained (FocusChangeType) override { repaint(); }
        void focusLost (FocusChangeType) override { repaint(); }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextLinkButton)
    };

    /** A card for the keyboard and for screen readers: a button with the
        product's name over the card that the page draws. Mouse clicks go
        through it to the page, which chooses on release as it always has. */
    class Card final : public juce::Component
    {
    public:
        Card (ChooseProductPage& page, int index, const juce::String& productName);

        bool keyPressed (const juce::KeyPress& key) override;
        void paint (juce::Graphics& g) override;
        void focusGained (FocusChangeType) override { repaint(); }
        void focusLost (FocusChangeType) override { repaint(); }
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    private:
        ChooseProductPage& page;
        const int index;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Card)
    };

    void chooseWireless();

    juce::FlexBox flexBox { juce::FlexBox::Direction::row, juce::FlexBox::Wrap::wrap,
                            juce::FlexBox::AlignContent::center, juce::FlexBox::AlignItems::stretch,
                            juce::FlexBox::JustifyContent::center };
    juce::OwnedArray<juce::Drawable> productPictures;
    juce::OwnedArray<Card> cards;
    TextLinkButton wirelessButton { wirelessButtonText };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChooseProductPage)
};
