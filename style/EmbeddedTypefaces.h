#pragma once
// The typefaces the program carries, so that its text looks the same on every
// machine whatever fonts are installed.
#include "resources/Resources.h"

#include <juce_graphics/juce_graphics.h>

/** The typeface for the font's family and style: a carried one for the
    "Avenir" styles Book (also "<Regular>"), Heavy, Light, Medium and Black and
    the "Roboto" styles Regular (also "<Regular>"), Medium, Bold and Condensed;
    for anything else the platform's default typeface for the font.
    Never null. Names are compared whole and case-sensitive. */
juce::Typeface::Ptr embeddedTypefaceFor (const juce::Font& font);

/** The carried TrueType file that serves a family and style, or an empty
    blob (null data) when none does and the platform's typeface stands in. */
varnok::resources::Blob embeddedTypefaceFile (const juce::String& family, const juce::String& style);
