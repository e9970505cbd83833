#pragma once
// The product choice: the products of the catalogue side by side as cards;
// releasing the mouse on a card chooses that product. Below the cards a text
// button leads to the wireless units' own path.
#include "ui/Page.h"

class ChooseProductPage final : public Page
{
public:
    ChooseProductPage();
    ~ChooseProductPage() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;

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

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextLinkButton)
    };

    void chooseWireless();

    juce::FlexBox flexBox { juce::FlexBox::Direction::row, juce::FlexBox::Wrap::wrap,
                            juce::FlexBox::AlignContent::center, juce::FlexBox::AlignItems::stretch,
                            juce::FlexBox::JustifyContent::center };
    juce::OwnedArray<juce::Drawable> productPictures;
    TextLinkButton wirelessButton { wirelessButtonText };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChooseProductPage)
};
