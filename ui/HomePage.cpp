#include "ui/HomePage.h"

#include "style/PagePictures.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"

HomePage::HomePage() : Page (PageIds::home), logo (logoPicture())
{
    if (logo != nullptr)
        addAndMakeVisible (*logo);

    addAndMakeVisible (arrowButton);
    arrowButton.addListener (this);
}

HomePage::~HomePage()
{
    arrowButton.removeListener (this);
}

void HomePage::resized()
{
    // Ends at 0.40 of the width, left of the gold line at 0.435; the words start at 0.46. A page
    // 1000 wide has them at 400, 435 and 460.
    const auto area = relativeArea (0.11f, 0.37f, 0.29f, 0.26f);

    // An area without width or height, as before the page has a size, gives the logo nothing to
    // fit into.
    if (logo != nullptr && area.getWidth() > 0.0f && area.getHeight() > 0.0f)
        logo->setTransformToFit (area, juce::RectanglePlacement::centred);

    Page::resized();
}

void HomePage::paint (juce::Graphics& g)
{
    g.fillAll (PageColours::white);

    g.setColour (PageColours::gold);
    g.fillRect (relativeArea (0.435f, 0.15f, 0.004f, 0.6f));

    const auto texts = getTexts();
    textsDrawn (texts);

    for (const auto& line : texts.lines)
        drawText (g, line.text, relativeArea (line.area.getX(), line.area.getY(), line.area.getWidth(), line.area.getHeight()),
                  line.style, line.factor, line.justification, line.maximumLines);
}

PageTexts HomePage::getTexts() const
{
    PageTexts texts;
    texts.lines.add ({ "FIRMWARE", { 0.46f, 0.25f, 0.28f, 0.065f }, TextStyle::medium, 1.5f, juce::Justification::left, 1 });
    texts.lines.add ({ "EASY", { 0.46f, 0.35f, 0.28f, 0.14f }, TextStyle::black, 1.5f, juce::Justification::left, 1 });
    texts.lines.add ({ "UPDATE", { 0.46f, 0.51f, 0.41f, 0.14f }, TextStyle::black, 1.5f, juce::Justification::left, 1 });
    return texts;
}

// No product is set here; the choice page does that.
void HomePage::buttonClicked (juce::Button* button)
{
    if (button == &arrowButton)
        PageManager::getInstance()->showPage (PageIds::chooseProduct);
}
