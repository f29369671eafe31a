#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vimo
{

// Decodes pictures from outside: a file the user chose, a document's
// background. PNG goes through libpng's own
// checked reader: the framework's PNG loader, built against the system's
// libpng, returns from libpng's error callback and so crashes on a damaged
// file. Other formats use the framework's readers. Any thread.
class ImageDecoder
{
public:
    // A null image when the file cannot be read or decoded.
    static juce::Image read (const juce::File& file);
    static juce::Image decode (const void* data, size_t size);
};

} // namespace vimo
