#pragma once
// Tells how the wired update ended: complete, with the version now running
// (the update succeeds only once the product was read back running the
// carried version), or failed. Its one button leads back to the product
// choice, from where a failed update is tried again.
#include "ui/Page.h"
#include "ui/FailureNotice.h"
#include "ui/PageText.h"

#include <optional>

class UpdateCompleteProductPage final : public Page
{
public:
    UpdateCompleteProductPage();
    ~UpdateCompleteProductPage() override;

    /** What the page says, as paint draws it. */
    PageTexts getTexts() const override;

    /** "Save a report for support…"; shown after a failure. */
    ReportLink& getReportLink() noexcept { return reportLink; }

    juce::Drawable* getPicture() const noexcept { return picture.get(); }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    /** Why the update failed and what to do; null when it did not. */
    std::optional<failures::Reason> reason() const;

    std::unique_ptr<juce::Drawable> picture;
    ReportLink reportLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCompleteProductPage)
};
