#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vimo
{

// A streaming check in front of the framework's XML parser, which recurses
// once per nesting level and would follow a document type. Real XML
// tokenising, so no comment, CDATA section, processing instruction or
// attribute value can hide a tag from it.
class XmlSafetyCheck
{
public:
    static constexpr int defaultMaxDepth = 64;

    // Any thread; no lock. True when the bytes are well-formed XML in UTF-8
    // (whatever the declaration says), nest at most maxDepth elements deep,
    // declare no document type and no entity, and hold no processing
    // instruction inside an element.
    static bool isSafe (const void* data, size_t size, int maxDepth = defaultMaxDepth);

    // Any thread; no lock. The text of a file no larger than maxBytes that
    // passes the check, decoded as UTF-8 and nothing else; nothing otherwise.
    static std::optional<juce::String> readFile (const juce::File& file, juce::int64 maxBytes,
                                                 int maxDepth = defaultMaxDepth);

    // Any thread; no lock. The same for bytes already in memory.
    static std::optional<juce::String> decode (const void* data, size_t size, int maxDepth = defaultMaxDepth);

    // Any thread; no lock. At most maxBytes + 1 bytes of the file, so a caller
    // can tell a file that grew past its cap; nothing when it cannot be read.
    static std::optional<juce::MemoryBlock> readAtMost (const juce::File& file, juce::int64 maxBytes);
};

} // namespace vimo
