/*
 * Builds a new plain font on each call, keeping no state.
 */
#include "ui/NarrowFont.h"

namespace vimo
{

juce::Font getNarrowFont (float height)
{
    return juce::Font ("Arial Narrow", height, juce::Font::plain);
}

} // namespace vimo
