/*
 * Finds pictures by file name in the embedded resource table and decodes them; the hand and legend
 * lookups check their arguments, build the name and pass it to decode().
 */
#include "ui/LiveViewArtwork.h"

#include "ui/EmbeddedResource.h"

#include <cstring>

namespace vimo
{

juce::Image LiveViewArtwork::decode (const char* name)
{
    // The table ends at the entry with a null name.
    for (const auto* r = embeddedResources; r->name != nullptr; ++r)
        if (std::strcmp (r->name, name) == 0)
            return juce::ImageFileFormat::loadFrom (r->data, r->size);
    return {};
}

juce::Image LiveViewArtwork::getHandPicture (int hand, bool open)
{
    if (hand != 1 && hand != 2)
        return {};
    return decode (
        juce::String::formatted ("hand-%s-%s.png", hand == 1 ? "left" : "right", open ? "open" : "closed").toRawUTF8());
}

juce::Image LiveViewArtwork::getLegendPicture (int kind, int size)
{
    if (kind < 0x100 || kind > 0xA00 || (kind & 0xff) != 0)
        return {};
    // The kind is written in hexadecimal: 0xA00 at size 40 gives legend-a-40.png.
    return decode (juce::String::formatted ("legend-%x-%d.png", kind >> 8, size).toRawUTF8());
}

} // namespace vimo
