#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vimo
{

// The live view's pictures built into the program: four hand silhouettes
// (1800 pixels high; open hands 1529 wide, closed 883) and the legend of each
// of the ten gesture kinds in five square sizes. Each call decodes anew. Any
// thread; no lock.
class LiveViewArtwork
{
public:
    static constexpr int legendSizes[] = {40, 88, 175, 350, 700};

    // hand 1 left, 2 right; an empty image for any other hand.
    static juce::Image getHandPicture (int hand, bool open);

    // kind 0x100..0xA00 and one of legendSizes; an empty image otherwise.
    static juce::Image getLegendPicture (int kind, int size);

    // An empty image when no picture has that name or it does not decode.
    static juce::Image decode (const char* name);
};

} // namespace vimo
