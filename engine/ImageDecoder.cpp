/*
 * Turns encoded bytes into a JUCE image, choosing the decoder by content and not by file name.
 * read loads the file and passes its bytes to decode, which sends PNG data to libpng and the rest
 * to JUCE. Each failure ends in a null image.
 */
#include "engine/ImageDecoder.h"

#include <png.h>

#include <cstring>

namespace vimo
{

namespace
{
bool isPng (const void* data, size_t size)
{
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    // The length test comes first so that memcmp never reads past a short buffer.
    return size >= sizeof (signature) && std::memcmp (data, signature, sizeof (signature)) == 0;
}

juce::Image decodePng (const void* data, size_t size)
{
    png_image png;
    std::memset (&png, 0, sizeof (png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    if (png.width == 0 || png.height == 0 || png.width > 65535 || png.height > 65535)
    {
        // Leaving between begin and finish must release the read state that libpng allocated.
        png_image_free (&png);
        return {};
    }

    // The framework's pixels are B, G, R (, A) in memory; opaque pictures skip
    // the alpha channel and its premultiplication.
    const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Setting the format before finishing makes libpng convert palette, grey or 16-bit pictures to
    // these 8-bit channels.
    png.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int)png.width, (int)png.height, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    if (png_image_finish_read (&png, nullptr, pixels.data, (png_int_32)pixels.lineStride, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }

    // libpng delivers straight alpha while JUCE's ARGB expects premultiplied colour: 200 at alpha
    // 128 becomes 100.
    if (hasAlpha)
        for (int y = 0; y < image.getHeight(); ++y)
        {
            auto* p = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
            for (int x = 0; x < image.getWidth(); ++x)
                p[x].premultiply();
        }
    return image;
}
} // namespace

juce::Image ImageDecoder::decode (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    if (isPng (data, size))
        return decodePng (data, size);
    return juce::ImageFileFormat::loadFrom (data, size);
}

juce::Image ImageDecoder::read (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return {};
    return decode (bytes.getData(), bytes.getSize());
}

} // namespace vimo
