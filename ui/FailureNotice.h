#pragma once
// What the two result pages add under "Firmware update failed": why, and
// what to do next (one more of the page's texts, painted with them and given
// to screen readers with them), and the small link that saves a report for
// support.
#include "ui/outcomes/FailureReason.h"
#include "ui/outcomes/SupportReport.h"

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

/** Where the reason's two lines are drawn: the place of the success line. */
inline juce::Rectangle<float> failureReasonArea() { return { 0.0f, 0.7f, 1.0f, 0.066f }; }

/** Where the link to the report sits: below the reason, above the home button. */
inline juce::Rectangle<float> reportLinkArea() { return { 0.25f, 0.785f, 0.5f, 0.05f }; }

/** The reason's two lines as one page text. */
juce::String failureReasonText (const failures::Reason& reason);

/** What the window knows for a report: the products its managers see and
    the firmware it carries. */
support::ReportParts windowReportParts();

/** "Save a report for support…": opens the system's save dialog and writes
    the report there. A link to look at, a button to assistive technology;
    Ctrl+S (Cmd+S) presses it. */
class ReportLink final : public juce::HyperlinkButton
{
public:
    ReportLink();
    ~ReportLink() override;

    static const char* const text;

    /** Asks where to save, then calls back with the file (or with none when
        the user cancelled). The system's dialog unless tests set another. */
    using FileQuestion = std::function<void (const juce::File& suggested, std::function<void (const juce::File&)> then)>;
    static FileQuestion askForFile;

    /** Called after each save with whether it worked and why not. */
    std::function<void (bool saved, const juce::String& why)> onSaved;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void clicked() override;
    void resized() override;
    /** Return and space press it, as they press the page's buttons. */
    bool keyPressed (const juce::KeyPress& key) override;
    void paintOverChildren (juce::Graphics& g) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    void save (const juce::File& file);
    /** Draws the window of this link anew, if it is still there: for when
        a dialog over it has closed. */
    std::function<void()> redrawingTheWindow();

    std::unique_ptr<juce::FileChooser> chooser;
    std::shared_ptr<bool> alive { std::make_shared<bool> (true) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReportLink)
};
