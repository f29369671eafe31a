/*
 * Tests picture decoding by writing small images as PNG in memory and reading them back. Intact
 * data must return the same size and nearly the same pixels, with and without transparency. Data
 * that is cut, altered, empty or of no usable format must return an invalid image.
 */
#include "engine/ImageDecoder.h"

#include <gtest/gtest.h>

namespace
{
using namespace vimo;

juce::MemoryBlock encode (juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (image, out));
    return out.getMemoryBlock();
}

TEST (ImageDecoder, decodesOpaqueAndTranslucentPicturesToTheSamePixels)
{
    const juce::Colour colours[] = {juce::Colour (0xff123456), juce::Colour (0xffff0000), juce::Colour (0x80336699),
                                    juce::Colour (0x00000000), juce::Colour (0xff00ff7f)};
    for (auto format : {juce::Image::RGB, juce::Image::ARGB})
    {
        juce::Image picture (format, 5, 3, true);
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 3; ++y)
                picture.setPixelAt (x, y, format == juce::Image::RGB ? colours[x].withAlpha (1.0f) : colours[x]);

        juce::PNGImageFormat png;
        const auto bytes = encode (png, picture);
        const auto decoded = ImageDecoder::decode (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (decoded.isValid());
        ASSERT_EQ (decoded.getWidth(), 5);
        ASSERT_EQ (decoded.getHeight(), 3);
        for (int x = 0; x < 5; ++x)
        {
            SCOPED_TRACE (x);
            // Each column has a single colour, so one row is enough; the last row also shows that
            // decoding reached the bottom.
            const auto want = picture.getPixelAt (x, 2), got = decoded.getPixelAt (x, 2);
            // JUCE stores ARGB pixels multiplied by their alpha, so a translucent colour such as
            // 0x80336699 can come back slightly off.
            EXPECT_NEAR (got.getAlpha(), want.getAlpha(), 1);
            // A fully transparent pixel keeps no colour to compare.
            if (want.getAlpha() > 0)
            {
                EXPECT_NEAR (got.getRed(), want.getRed(), 2);
                EXPECT_NEAR (got.getGreen(), want.getGreen(), 2);
                EXPECT_NEAR (got.getBlue(), want.getBlue(), 2);
            }
        }
    }
}

TEST (ImageDecoder, damagedPngAndUnknownBytesGiveNoImageInsteadOfACrash)
{
    juce::PNGImageFormat png;
    const auto bytes = encode (png, juce::Image (juce::Image::RGB, 64, 64, true));
    // The cuts below are byte counts: 8 leaves only the PNG signature, 33 ends right after the
    // header chunk, and dropping the last 20 removes more than the 12-byte closing chunk.
    const auto* data = static_cast<const char*> (bytes.getData());

    // Cut inside the header, the first chunk or the pixel data.
    for (size_t length : {(size_t)8, (size_t)20, (size_t)33, bytes.getSize() / 2, bytes.getSize() - 20})
        EXPECT_FALSE (ImageDecoder::decode (data, length).isValid()) << length;

    juce::MemoryBlock flipped (bytes);
    // Byte 16 is the highest byte of the width, so 64 would read as 16777280.
    static_cast<char*> (flipped.getData())[16] ^= 0x01; // the width inside the header, its checksum now wrong
    EXPECT_FALSE (ImageDecoder::decode (flipped.getData(), flipped.getSize()).isValid());

    EXPECT_FALSE (ImageDecoder::decode (nullptr, 0).isValid());
    EXPECT_FALSE (ImageDecoder::decode ("GIF89a", 6).isValid());
    // The uncut bytes still decode, so the failures above come from the damage and not from the
    // source picture.
    EXPECT_TRUE (ImageDecoder::decode (data, bytes.getSize()).isValid());
}

} // namespace
