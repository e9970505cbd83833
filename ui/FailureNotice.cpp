#include "ui/FailureNotice.h"

#include "ui/FocusRing.h"
#include "ui/Page.h"
#include "ui/PageManager.h"
#include "ui/catalogue/ProductCatalogue.h"
#include "ui/versions/WiredVersions.h"
#include "usb/DeviceManager.h"
#include "usb/FirmwareUpdaterFactory.h"
#include "wireless/RTXDeviceManager.h"

juce::String failureReasonText (const failures::Reason& reason) { return reason.what + "\r\n" + reason.next; }

support::ReportParts windowReportParts()
{
    support::ReportParts parts;
    parts.from = "window";

    juce::String attached;
    if (auto* wired = DeviceManager::getInstanceWithoutCreating(); wired != nullptr && wired->productName.isNotEmpty())
    {
        attached << wired->productName << ": " << (wired->devicePresent ? "attached" : "not attached now");
        if (wired->updater != nullptr && ! wired->updater->firmwareVersion.isNone())
            attached << ", last seen running " << wiredversions::text (wired->updater->firmwareVersion);
        if (wired->updater != nullptr)
            attached << ", last failure code " << (int) wired->updater->failure.load();
        attached << "\n";
    }
    if (auto* wireless = RTXDeviceManager::getInstanceWithoutCreating())
    {
        attached << wirelessProductName() << " radio module: "
                 << (wireless->isConnected() ? "attached, version " + formatVersionWord (wireless->getFirmwareVersion())
                                             : juce::String ("not attached now"))
                 << "\n";
        for (const auto& unit : wireless->getUnits())
            attached << "  unit " << juce::String::toHexString (unit.number).toUpperCase() << " "
                     << (unit.name.isNotEmpty() ? unit.name : juce::String ("(unknown type)")) << ", status "
                     << unit.status << "\n";
        if (wireless->getUpdateDescription().size() > 0)
            attached << "  last update: " << juce::String (wireless->getUpdateDescription()) << "\n";
    }
    parts.attached = attached;

    juce::String carried;
    for (int i = 0; i < numChoosableProducts; ++i)
        if (const auto updater = createFirmwareUpdater (productNameAt (i)); updater != nullptr && updater->image != nullptr)
            carried << productNameAt (i) << "  " << wiredversions::text (updater->imageVersion) << "  "
                    << (int) updater->imageSize << " bytes\n";
    carried << wirelessProductName() << "  " << formatVersionWord (latestWirelessVersion()) << "\n";
    parts.carried = carried;
    return parts;
}

//==============================================================================
const char* const ReportLink::text = "Save a report for support\xe2\x80\xa6";
ReportLink::FileQuestion ReportLink::askForFile;

ReportLink::ReportLink() : juce::HyperlinkButton (juce::CharPointer_UTF8 (text), {})
{
    setTitle (juce::String (juce::CharPointer_UTF8 (text)));
    setDescription ("Saves a text file for Varnok support: what happened, the products and the last updates.");
    setTooltip ("Saves a text file for Varnok support");
    setColour (juce::HyperlinkButton::textColourId, PageColours::gold);
    setWantsKeyboardFocus (true);
    addShortcut (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0));
}

ReportLink::~ReportLink() { *alive = false; }

std::unique_ptr<juce::AccessibilityHandler> ReportLink::createAccessibilityHandler()
{
    // Pressed like a button: it acts here rather than leading anywhere.
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { triggerClick(); }));
}

void ReportLink::resized()
{
    setFont (Page::pageFont (Page::TextStyle::book, 0.75f, getLocalBounds().toFloat()), false,
             juce::Justification::centred);
}

bool ReportLink::keyPressed (const juce::KeyPress& key)
{
    if (! key.isKeyCode (juce::KeyPress::returnKey) && ! key.isKeyCode (juce::KeyPress::spaceKey))
        return juce::HyperlinkButton::keyPressed (key);

    focusring::keyboardUsed();
    triggerClick();
    return true;
}

void ReportLink::paintOverChildren (juce::Graphics& g)
{
    if (! focusring::isShownFor (*this))
        return;

    // Around the words, not the whole width the link is given.
    const auto bounds = getLocalBounds().toFloat();
    const auto font = Page::pageFont (Page::TextStyle::book, 0.75f, bounds);
    const auto width = juce::jmin (bounds.getWidth(), font.getStringWidthFloat (getButtonText()) + font.getHeight());
    focusring::draw (g, bounds.withSizeKeepingCentre (width, bounds.getHeight()));
}

void ReportLink::focusGained (FocusChangeType cause)
{
    juce::HyperlinkButton::focusGained (cause);
    repaint();
}

void ReportLink::focusLost (FocusChangeType cause)
{
    juce::HyperlinkButton::focusLost (cause);
    repaint();
}

std::function<void()> ReportLink::redrawingTheWindow()
{
    // Under an X server without a compositor the window is told nothing
    // when a dialog over it closes, and would go on showing the dialog's
    // picture: it is drawn anew.
    juce::Component::SafePointer<juce::Component> window (getTopLevelComponent());
    return [window]
    {
        if (window != nullptr)
            window->repaint();
    };
}

void ReportLink::clicked()
{
    const auto suggested = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                               .getChildFile (support::defaultReportName (juce::Time::getCurrentTime()));
    std::weak_ptr<bool> stillHere = alive;
    auto then = [this, stillHere] (const juce::File& file)
    {
        if (stillHere.expired() || file == juce::File())
            return;
        save (file);
    };

    if (askForFile != nullptr)
    {
        askForFile (suggested, then);
        return;
    }
    chooser = std::make_unique<juce::FileChooser> (juce::CharPointer_UTF8 ("Save a report for support"), suggested,
                                                   "*.txt");
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [then, redraw = redrawingTheWindow()] (const juce::FileChooser& c)
                          {
                              redraw();
                              then (c.getResult());
                          });
}

void ReportLink::save (const juce::File& file)
{
    juce::String why;
    const history::Store store;
    const bool saved = support::writeReport (file, support::buildReport (windowReportParts(), store,
                                                                         support::currentTraceFile()), why);
    if (onSaved != nullptr)
        onSaved (saved, why);
    if (! saved && askForFile == nullptr)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "The report was not saved",
                                                file.getFullPathName() + ": " + why, {}, nullptr,
                                                juce::ModalCallbackFunction::create (
                                                    [redraw = redrawingTheWindow()] (int) { redraw(); }));
}
