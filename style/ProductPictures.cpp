#include "style/ProductPictures.h"

#include "resources/Pictures.h"
#include "usb/Products.h"

namespace
{
using varnok::resources::Blob;
using varnok::resources::pictureNamed;

struct PicturedProduct
{
    const char* name;
    const char* front;
    const char* connected;
};

// Products pictured but not updated by this program; the wired products'
// pictures are named in the product table.
const PicturedProduct otherPicturedProducts[] {
    { "Mixbay Pro", "mixbay-pro-front.svg", "mixbay-pro-connected.svg" },
    { "Varnok Delvo Mini", "delvo-mini-front.svg", "delvo-mini-connected.svg" },
};
} // namespace

Blob productPictureDocument (WiredProduct product, bool connected)
{
    const auto& row = wiredProduct (product);
    return pictureNamed (connected ? row.connectedPicture : row.frontPicture);
}

Blob productPictureDocument (const juce::String& productName, bool connected)
{
    const auto name = productName.toStdString();
    if (const auto product = wiredProductNamed (name))
        return productPictureDocument (*product, connected);
    for (const auto& other : otherPicturedProducts)
        if (name == other.name)
            return pictureNamed (connected ? other.connected : other.front);
    return { nullptr, 0 };
}

std::unique_ptr<juce::Drawable> productPicture (const juce::String& productName, bool connected)
{
    const auto document = productPictureDocument (productName, connected);
    // An unknown name ends here, before the parser is handed a null pointer.
    if (document.data == nullptr)
        return nullptr;
    return juce::Drawable::createFromImageData (document.data, document.size);
}
