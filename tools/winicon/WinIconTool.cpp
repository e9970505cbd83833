// varnok-winicon SVG X Y SIZE OUTPUT
//
// Writes OUTPUT, a Windows icon file (.ico) of the square SIZE x SIZE area
// at X, Y of the SVG picture, drawn with the program's own renderer at the
// sizes Windows asks an application icon for. Each image is stored as PNG,
// which every Windows since Vista (and Wine) reads inside an icon file.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int kSizes[] = { 16, 20, 24, 32, 40, 48, 64, 256 };

void put16(juce::MemoryOutputStream& out, int value) { out.writeShort(static_cast<short>(value)); }
void put32(juce::MemoryOutputStream& out, std::uint32_t value) { out.writeInt(static_cast<int>(value)); }

juce::MemoryBlock renderPng(juce::Drawable& picture, juce::Rectangle<float> area, int size)
{
    juce::Image image(juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g(image);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        picture.draw(g, 1.0f, juce::AffineTransform::translation(-area.getX(), -area.getY())
                                  .scaled(static_cast<float>(size) / area.getWidth()));
    }
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream(image, png);
    return png.getMemoryBlock();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: varnok-winicon SVG X Y SIZE OUTPUT\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File svgFile = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    std::unique_ptr<juce::XmlElement> svg = juce::parseXML(svgFile);
    std::unique_ptr<juce::Drawable> picture = svg != nullptr ? juce::Drawable::createFromSVG(*svg) : nullptr;
    if (picture == nullptr)
    {
        std::fprintf(stderr, "varnok-winicon: cannot read the picture %s\n", argv[1]);
        return 1;
    }
    const float side = std::strtof(argv[4], nullptr);
    if (!(side > 0.0f))
    {
        std::fprintf(stderr, "varnok-winicon: the area needs a size\n");
        return 2;
    }
    const juce::Rectangle<float> area(std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr), side, side);

    std::vector<juce::MemoryBlock> images;
    for (const int size : kSizes)
        images.push_back(renderPng(*picture, area, size));

    // ICONDIR, one ICONDIRENTRY per image, then the images.
    juce::MemoryOutputStream ico;
    put16(ico, 0);
    put16(ico, 1);  // an icon, not a cursor
    put16(ico, static_cast<int>(images.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i)
    {
        const int size = kSizes[i];
        ico.writeByte(static_cast<char>(size >= 256 ? 0 : size));  // 0 means 256
        ico.writeByte(static_cast<char>(size >= 256 ? 0 : size));
        ico.writeByte(0);  // no palette
        ico.writeByte(0);
        put16(ico, 1);     // colour planes
        put16(ico, 32);    // bits per pixel
        put32(ico, static_cast<std::uint32_t>(images[i].getSize()));
        put32(ico, offset);
        offset += static_cast<std::uint32_t>(images[i].getSize());
    }
    for (const auto& image : images)
        ico.write(image.getData(), image.getSize());

    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile(argv[5]);
    if (!output.replaceWithData(ico.getData(), ico.getDataSize()))
    {
        std::fprintf(stderr, "varnok-winicon: cannot write %s\n", argv[5]);
        return 1;
    }
    return 0;
}
