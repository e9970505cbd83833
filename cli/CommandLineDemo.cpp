#include "cli/CommandLineDemo.h"

#include "cli/SignalPoints.h"
#include "resources/FwuImages.h"
#include "rtx/fwu/FwuMail.h"
#include "ui/catalogue/ProductCatalogue.h"
#include "usb/FirmwareUpdaterFactory.h"
#include "usb/HidDevice.h"

namespace
{
/** The demos' flash step, or none. */
std::function<void()> flashStep (bool atRealPace)
{
    return atRealPace ? sim::PacedHidBackend::demoFlashStep() : std::function<void()>();
}

/** The demos' Skylet, at their pace or as fast as it can answer. */
sim::VirtualSkyletOnHid makeSkylet (bool atRealPace)
{
    sim::VirtualSkylet::Options options;
    options.runningVersion = sim::kDemoSkyletVersion;
    const auto image = varnok::resources::fwuImageA();
    return atRealPace ? sim::makeDemoSkylet() : sim::makeVirtualSkyletOnHid (image.data, image.size, options);
}

/** The Skylet's answers with the point of a wireless update where a test's
    stop signal may come last before the unit writes: it checks what it
    holds, before it is served any block. */
void addSignalPoint (sim::VirtualSkyletOnHid& device, bool atRealPace)
{
    std::weak_ptr<sim::VirtualRadioHidInterface> hid = device.hid;
    device.skylet->setSender ([hid, atRealPace] (std::uint8_t taskId, const std::uint8_t* mail, std::size_t length)
    {
        const auto primitive = length >= 2 ? (std::uint16_t) (mail[0] | mail[1] << 8) : 0;
        if (primitive == API_FWU_GET_CRC_IND || primitive == API_FWU_MULTI_CRC_IND)
            signalpoints::reachedAndAwait ("checking");

        if (atRealPace)
            juce::Thread::sleep (sim::kDemoAnswerDelayMs);
        if (auto interface = hid.lock())
            interface->sendMail (taskId, mail, length);
    });
}
} // namespace

CommandLineDemo::CommandLineDemo (DemoFailure failureToShow, bool atRealPace)
    : failure (failureToShow),
      pacedBus (bus, flashStep (atRealPace), [this] { beforeEachEnumeration(); }),
      selection (pacedBus),
      skylet (makeSkylet (atRealPace))
{
    const auto& failureCase = demoFailureCase (failure);

    for (const auto wired : allWiredProducts())
    {
        const auto updater = createFirmwareUpdater (wired);
        const auto older = sim::VirtualWiredProduct::versionWordBefore (encodeVersionWord (updater->imageVersion));
        if (auto product = sim::VirtualWiredProduct::createForProduct (bus, wired, older))
        {
            // Its first update fails; the next one would go through.
            if (failureCase.wired.has_value())
                product->misbehaveOnce (*failureCase.wired);
            product->plugIn();
            products.push_back (product);
        }
    }

    if (signalpoints::named ("checking"))
        addSignalPoint (skylet, atRealPace);
    // A command-line run updates the Skylet once at most: its first update.
    if (failureCase.wireless.has_value())
        skylet.skylet->setFaults (sim::VirtualRadioModule::faultsFor (*failureCase.wireless));
    bus.plug (skylet.hid);
}

CommandLineDemo::~CommandLineDemo()
{
    // The wired path keeps handles of this bus between its searches.
    for (auto& device : openHidDevices())
        device.close();
    openHidDevices().clear();

    bus.unplug (*skylet.hid);
    for (auto& product : products)
        product->unplug();
}

void CommandLineDemo::beforeEachEnumeration()
{
    bool inBootloader = false;
    // A restarted product comes up in its new mode as soon as the program
    // has let go of it.
    for (auto& product : products)
    {
        product->reEnumerateIfDue();
        // The demo's products start in their application: one in its
        // bootloader went there for its update.
        inBootloader = inBootloader || (product->isPlugged() && product->mode() == sim::VirtualWiredProduct::Mode::bootloader);
    }

    if (inBootloader)
        signalpoints::reachedAndAwait ("bootloader");
}

DemoFailure CommandLineDemo::failureAskedFor (juce::String& complaint)
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("VARNOK_DEMO_FAIL", {});
    if (const auto named = demoFailureNamed (value))
        return *named;

    juce::StringArray names;
    for (const auto& c : demoFailureCases())
        names.add (c.name);
    complaint = "Demo: VARNOK_DEMO_FAIL=" + value + " names no failure (" + names.joinIntoString (", ")
                + "): every update goes through.";
    return DemoFailure::none;
}

juce::String CommandLineDemo::description() const
{
    juce::StringArray wired;
    for (int i = 0; i < numChoosableProducts; ++i)
        wired.add (productNameAt (i));
    juce::String text ("Demo: virtual devices: " + namesInWords (wired) + " one version behind the carried "
                       "firmware, and a radio module with one " + wirelessProductName()
                       + " unit at 1.15. Nothing real is touched.");
    if (failure != DemoFailure::none)
    {
        const auto& c = demoFailureCase (failure);
        text << "\nDemo: VARNOK_DEMO_FAIL=" << c.name << ": " << c.shows << ".";
    }
    return text;
}
