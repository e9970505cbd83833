/*
 * Turns the system's HID enumeration into records that can be told apart, and answers questions
 * about such a list. attachedInterfaces builds it: it picks interfaces by usage page or by vendor
 * and product id and reads each serial through serialOf, which can fall back on the caller's map.
 * The other functions work on the list passed in and open no device, so their answers are as old
 * as that list.
 */
#include "cli/AttachedInterfaces.h"

#include "platform/Hid.h"
#include "rtx/hid/HidNot.h"
#include "ui/catalogue/ProductCatalogue.h"
#include "usb/Products.h"
#include "usb/VendorId.h"

namespace
{
// An interface that cannot be opened gives its remembered serial, or an empty one without a map or
// an entry. One that opens but refuses the read gives an empty serial and leaves the map as it
// was.
juce::String serialOf (const std::string& path, SerialsRead* serialsRead)
{
    auto handle = platform::hidBackend().open (path, platform::HidShare::shared, nullptr);
    if (handle == nullptr)
    {
        if (serialsRead == nullptr)
            return {};
        const auto known = serialsRead->find (path);
        return known != serialsRead->end() ? known->second : juce::String();
    }

    std::u16string text;
    const bool read = handle->getSerialNumberString (text) == 0;
    handle->close();
    if (! read)
        return {};

    juce::String serial;
    for (const auto c : text)
        serial += (juce::juce_wchar) c;
    serial = serial.trim();
    if (serialsRead != nullptr)
        (*serialsRead)[path] = serial;
    return serial;
}

bool uniqueSerial (const AttachedInterface& interface, const std::vector<AttachedInterface>& all)
{
    if (interface.serial.isEmpty())
        return false;
    // Compared across every product in the list, unlike othersThan, which counts within one
    // product.
    for (const auto& other : all)
        if (other.path != interface.path && other.serial == interface.serial)
            return false;
    return true;
}
} // namespace

std::vector<AttachedInterface> attachedInterfaces (SerialsRead* serialsRead)
{
    std::vector<AttachedInterface> found;
    for (const auto& info : platform::hidBackend().enumerate())
    {
        AttachedInterface a;
        a.path = info.path;
        if (info.usagePage == HIDNOT_RTX_EAI_USAGE_PAGE)
        {
            a.product = wirelessProductName();
            a.radioModule = true;
        }
        if (info.vendorId == kVarnokVendorId)
            if (const auto wired = wiredProductWithId (info.productId))
            {
                a.product = productNameOf (*wired);
                a.inBootloader = info.productId == wiredProduct (*wired).bootloaderProductId;
            }

        // Interfaces of neither kind are dropped before serialOf would open them.
        if (a.product.isEmpty())
            continue;
        a.serial = serialOf (info.path, serialsRead);
        found.push_back (a);
    }
    return found;
}

juce::String identityOf (const AttachedInterface& interface, const std::vector<AttachedInterface>& all)
{
    return uniqueSerial (interface, all) ? interface.serial : juce::String (interface.path);
}

std::vector<AttachedInterface> interfacesOf (const juce::String& product, const std::vector<AttachedInterface>& all)
{
    std::vector<AttachedInterface> of;
    for (const auto& a : all)
        if (a.product == product)
            of.push_back (a);
    return of;
}

bool othersThan (const AttachedInterface& target, const std::vector<AttachedInterface>& all,
                 std::vector<std::string>& paths)
{
    // A product restarted by an update comes back under another path: a
    // serial that no other device of its kind has finds it again.
    int sameSerial = 0;
    // Two of one product with serial 12 count 2, so the path decides. A single one counts 1, so
    // the serial finds it even under a new path. An empty target serial counts 0.
    for (const auto& a : all)
        sameSerial += target.serial.isNotEmpty() && a.product == target.product && a.serial == target.serial ? 1 : 0;
    const bool bySerial = sameSerial == 1;

    bool present = false;
    paths.clear();
    for (const auto& a : all)
    {
        if (a.product != target.product)
            continue;
        const bool same = bySerial ? a.serial == target.serial : a.path == target.path;
        if (same)
            present = true;
        else
            paths.push_back (a.path);
    }
    return present;
}
