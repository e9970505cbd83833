#pragma once
// The end of a wireless update: complete, with the version the units now run,
// once every unit that was updated verified the whole image; failed, without
// a version, when a unit refused, went away, reported a fault or fell
// silent.
#include "ui/Page.h"
#include "ui/FailureNotice.h"
#include "ui/PageText.h"

#include <optional>

class UpdateCompleteRTXProductPage final : public Page
{
public:
    UpdateCompleteRTXProductPage();
    ~UpdateCompleteRTXProductPage() override;

    /** What the page says, as paint draws it. */
    PageTexts getTexts() const override;

    /** "Save a report for support…"; shown after a failure. */
    ReportLink& getReportLink() noexcept { return reportLink; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::Drawable* getPicture() const noexcept { return picture.get(); }

private:
    /** Why the update failed and what to do; null when it did not. */
    std::optional<failures::Reason> reason() const;

    std::unique_ptr<juce::Drawable> picture;
    ReportLink reportLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCompleteRTXProductPage)
};
