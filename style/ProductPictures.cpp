/*
 * Finds a product by its catalogue name in a fixed table and turns the matching document into a
 * drawable. productPictureDocument searches and picks one of the row's two blobs; productPicture
 * parses what it gets from there, so both agree on which names have pictures.
 */
#include "style/ProductPictures.h"

#include "resources/Pictures.h"

namespace
{
using varnok::resources::Blob;

struct PicturedProduct
{
    const char* name;
    Blob front;
    Blob connected;
};

// Catalogue names, in the order they are compared; the first equal one wins.
const PicturedProduct picturedProducts[] {
    { "QZ-3",
      { pictureQz3Front, pictureQz3Front_size },
      { pictureQz3Connected, pictureQz3Connected_size } },
    { "Brisko",
      { pictureBriskoFront, pictureBriskoFront_size },
      { pictureBriskoConnected, pictureBriskoConnected_size } },
    { "Mixbay Pro",
      { pictureMixbayProFront, pictureMixbayProFront_size },
      { pictureMixbayProConnected, pictureMixbayProConnected_size } },
    { "Varnok Camtrel XR",
      { pictureCamtrelXrFront, pictureCamtrelXrFront_size },
      { pictureCamtrelXrConnected, pictureCamtrelXrConnected_size } },
    { "Varnok Delvo Mini",
      { pictureDelvoMiniFront, pictureDelvoMiniFront_size },
      { pictureDelvoMiniConnected, pictureDelvoMiniConnected_size } },
};
} // namespace

Blob productPictureDocument (const juce::String& productName, bool connected)
{
    // Names must be equal in full and in case: "Brisko" is found, while "brisko" runs off the end
    // of the table and gets the empty blob.
    for (const auto& product : picturedProducts)
        if (productName == product.name)
            return connected ? product.connected : product.front;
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
