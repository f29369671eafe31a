#pragma once

#include "engine/CheckedFileWriter.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace vimo
{

class VimoDocument;

// Reading and writing .vimo files. Everything read from a file is checked:
// ids must name one of the 40 gestures, numbers must be finite and in range
// (else the field keeps its default), and the background image is capped.
class VimoFileFormat
{
public:
    static constexpr const char* currentVersion = "1.3.0";

    // Caps on what a file may make us allocate.
    static constexpr juce::int64 maxFileBytes = 96 * 1024 * 1024;
    static constexpr size_t maxImageBytes = 48 * 1024 * 1024;
    static constexpr int maxImageSide = 8192;
    static constexpr juce::int64 maxImagePixels = (juce::int64)8192 * 4320;
    static constexpr int maxNesting = 64;

    // Message thread, on a document nobody listens to yet; takes its write
    // lock. A file that is not a VIMO document fails and leaves it untouched.
    static juce::Result load (VimoDocument& document, const juce::File& file);
    // Message thread; takes the document's read lock while building the tree.
    // Every byte is checked on its way to disk, so a failed save keeps the
    // previous file and leaves the document marked changed.
    static juce::Result save (VimoDocument& document, const juce::File& file,
                              const CheckedFileWriter& writer = CheckedFileWriter{});

    // Any thread; takes the document's read lock.
    static std::unique_ptr<juce::XmlElement> createXml (const VimoDocument& document);
    // Message thread; takes the document's write lock. Fails, changing
    // nothing, unless the text is a VIMO document.
    static juce::Result readText (VimoDocument& document, const juce::String& xmlText);
    // The same for the bytes of a file: UTF-8, or refused.
    static juce::Result readBytes (VimoDocument& document, const void* data, size_t size);

    // Up to 20 significant digits, general notation, never locale-dependent.
    static juce::String formatDouble (double value);

    // The memory-block text form: byte count, a full stop, six bits per
    // character. Nothing when the count is malformed, above maxBytes or more
    // than the text carries.
    static std::optional<juce::MemoryBlock> decodeBase64 (const juce::String& text, size_t maxBytes);

    // Width and height from a PNG, GIF or JPEG header, without decoding.
    static std::optional<std::pair<int, int>> readImageSize (const juce::MemoryBlock& bytes);

    static const juce::String notADocumentMessage;
};

} // namespace vimo
