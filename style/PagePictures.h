#pragma once
// The carried pictures that every page shares: the maker's logo and the two
// navigation button pictures. Each call parses its SVG document afresh and
// the caller owns the result.
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/** The gold of the button pictures (ARGB). It is the only colour of both
    documents, so replacing it recolours the whole picture. */
constexpr juce::uint32 pagePictureGold = 0xFFB29659;

/** The maker's logo, 429.8 x 253.1 units. */
std::unique_ptr<juce::Drawable> logoPicture();

/** The home button's picture, 49.92 x 49.92 units, in gold only. */
std::unique_ptr<juce::Drawable> homeButtonPicture();

/** The arrow button's picture, 49.92 x 49.92 units, in gold only. */
std::unique_ptr<juce::Drawable> arrowPicture();
