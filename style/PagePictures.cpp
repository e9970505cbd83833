/*
 * Turns the carried logo and button pictures into drawables with JUCE's image loader, which gives
 * null for data it cannot read.
 */
#include "style/PagePictures.h"

#include "resources/Pictures.h"

std::unique_ptr<juce::Drawable> logoPicture()
{
    return juce::Drawable::createFromImageData (pictureLogo, pictureLogo_size);
}

std::unique_ptr<juce::Drawable> homeButtonPicture()
{
    return juce::Drawable::createFromImageData (pictureHomeButton, pictureHomeButton_size);
}

std::unique_ptr<juce::Drawable> arrowPicture()
{
    return juce::Drawable::createFromImageData (pictureArrow, pictureArrow_size);
}
