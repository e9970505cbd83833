#pragma once
// The product choice: the products of the catalogue side by side as cards;
// releasing the mouse on a card chooses that product.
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

private:
    juce::FlexBox flexBox { juce::FlexBox::Direction::row, juce::FlexBox::Wrap::wrap,
                            juce::FlexBox::AlignContent::center, juce::FlexBox::AlignItems::stretch,
                            juce::FlexBox::JustifyContent::center };
    juce::OwnedArray<juce::Drawable> productPictures;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChooseProductPage)
};
