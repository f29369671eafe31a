/*
 * Runs XML bytes through a full expat parse whose handlers abort on forbidden constructs, and
 * decodes the text only if that parse succeeds. From a file, the bytes pass through a capped read,
 * a rewrite of forbidden character references, the parse, then UTF-8 decoding. The handlers share
 * one CheckState, passed as expat's user data. The rewritten copy serves the parse alone; callers
 * get text made from the original bytes.
 */
#include "engine/XmlSafetyCheck.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <vector>

namespace vimo
{

namespace
{
// Expat hands its callbacks only the user data pointer, so the parser travels in here for refuse
// to reach it.
struct CheckState
{
    XML_Parser parser;
    int depth = 0;
    int maxDepth = 0;
};

// A non-resumable stop makes XML_Parse return an error, which parseAll reports as false.
void refuse (void* userData)
{
    XML_StopParser (static_cast<CheckState*> (userData)->parser, XML_FALSE);
}

// The root counts as depth 1, so with maxDepth 64 the 65th nested start tag stops the parse.
void XMLCALL onStartElement (void* userData, const XML_Char*, const XML_Char**)
{
    auto* state = static_cast<CheckState*> (userData);
    if (++state->depth > state->maxDepth)
        refuse (userData);
}

void XMLCALL onEndElement (void* userData, const XML_Char*)
{
    --static_cast<CheckState*> (userData)->depth;
}

// The framework's parser loops for ever on a processing instruction followed
// by text inside an element; nothing we write puts one there.
void XMLCALL onProcessingInstruction (void* userData, const XML_Char*, const XML_Char*)
{
    // Depth is 0 before and after the root element, so an instruction there passes.
    if (static_cast<CheckState*> (userData)->depth > 0)
        refuse (userData);
}

void XMLCALL onDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    refuse (userData);
}

void XMLCALL onEntityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                  const XML_Char*, const XML_Char*, const XML_Char*)
{
    refuse (userData);
}

// Leaves out surrogates, 0xFFFE and 0xFFFF as well as most control characters. Takes 64 bits
// because the caller's value can exceed 32.
bool isXmlCharacter (juce::int64 c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The framework's writer escapes control characters as numeric references
// that XML forbids ("&#1;"), and its reader takes them back. So that such a
// file still opens, those references reach the check as a space; they carry
// no structure either way. Empty when nothing needed rewriting.
std::vector<char> withForbiddenReferencesAsSpaces (const char* data, size_t size)
{
    std::vector<char> rewritten;
    size_t copiedUpTo = 0;

    for (size_t at = 0; at + 3 < size; ++at)
    {
        if (data[at] != '&' || data[at + 1] != '#')
            continue;

        size_t p = at + 2;
        const bool hex = data[p] == 'x';
        if (hex)
            ++p;

        // Ten hex digits stay below 2^40, so value cannot overflow. A longer number stops at a
        // digit instead of the semicolon and is left for expat to judge.
        juce::int64 value = 0;
        const size_t digitsStart = p;
        for (; p < size && p - digitsStart < 10; ++p)
        {
            const int digit =
                hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char)data[p])
                    : (data[p] >= '0' && data[p] <= '9' ? data[p] - '0' : -1);
            if (digit < 0)
                break;
            value = value * (hex ? 16 : 10) + digit;
        }

        if (p == digitsStart || p >= size || data[p] != ';' || isXmlCharacter (value))
            continue;

        // For "a&#1;b" this copies "a", adds "&#32;" and resumes copying at "b". A bare space
        // would let a reference inside a tag pass as a separator; a reference there still fails.
        rewritten.insert (rewritten.end(), data + copiedUpTo, data + at);
        static const char space[] = "&#32;";
        rewritten.insert (rewritten.end(), space, space + 5);
        copiedUpTo = p + 1;
        at = p;
    }

    if (copiedUpTo > 0)
        rewritten.insert (rewritten.end(), data + copiedUpTo, data + size);
    return rewritten;
}

bool parseAll (const char* data, size_t size, int maxDepth)
{
    const auto parser = XML_ParserCreate ("UTF-8"); // the declaration cannot pick another encoding
    if (parser == nullptr)
        return false;

    // Lives on this stack frame, which works because every callback runs inside the XML_Parse
    // calls below.
    CheckState state{parser, 0, maxDepth};
    XML_SetUserData (parser, &state);
    XML_SetElementHandler (parser, onStartElement, onEndElement);
    XML_SetProcessingInstructionHandler (parser, onProcessingInstruction);
    XML_SetStartDoctypeDeclHandler (parser, onDoctype);
    XML_SetEntityDeclHandler (parser, onEntityDeclaration);
    XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);

    bool ok = true;
    // Pieces of 1 MiB keep each length within the int that XML_Parse takes. The last piece carries
    // the final flag, which makes expat report elements left open.
    constexpr size_t chunk = 1 << 20;
    for (size_t at = 0; ok; at += chunk)
    {
        const auto length = std::min (chunk, size - std::min (size, at));
        const bool last = at + length >= size;
        ok = XML_Parse (parser, data + std::min (size, at), (int)length, last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
        if (last)
            break;
    }

    XML_ParserFree (parser);
    return ok;
}
} // namespace

bool XmlSafetyCheck::isSafe (const void* data, size_t size, int maxDepth)
{
    if (data == nullptr || size == 0)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    const auto rewritten = withForbiddenReferencesAsSpaces (bytes, size);
    return rewritten.empty() ? parseAll (bytes, size, maxDepth)
                             : parseAll (rewritten.data(), rewritten.size(), maxDepth);
}

std::optional<juce::String> XmlSafetyCheck::decode (const void* data, size_t size, int maxDepth)
{
    // fromUTF8 takes its length as an int, hence the upper bound.
    if (size > (size_t)INT_MAX || ! isSafe (data, size, maxDepth))
        return std::nullopt;

    const auto* bytes = static_cast<const char*> (data);
    if (size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        size -= 3;
    }
    return juce::String::fromUTF8 (bytes, (int)size);
}

std::optional<juce::MemoryBlock> XmlSafetyCheck::readAtMost (const juce::File& file, juce::int64 maxBytes)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;

    // One byte past the cap is enough to know the file is too large.
    juce::MemoryBlock bytes;
    char buffer[65536];
    while ((juce::int64)bytes.getSize() <= maxBytes)
    {
        // With maxBytes 100 the first read asks for 101 bytes, and the loop ends once 101 are
        // held.
        const auto wanted =
            (int)std::min<juce::int64> ((juce::int64)sizeof (buffer), maxBytes + 1 - (juce::int64)bytes.getSize());
        const auto got = in.read (buffer, wanted);
        if (got <= 0)
            break;
        bytes.append (buffer, (size_t)got);
    }
    // A read that returns nothing may mean the end or an error; the stream's status tells them
    // apart.
    if (in.getStatus().failed())
        return std::nullopt;
    return bytes;
}

std::optional<juce::String> XmlSafetyCheck::readFile (const juce::File& file, juce::int64 maxBytes, int maxDepth)
{
    // Judges the bytes actually read, not a size asked for beforehand. An empty file gets through
    // here and is refused in isSafe.
    const auto bytes = readAtMost (file, maxBytes);
    if (! bytes.has_value() || (juce::int64)bytes->getSize() > maxBytes)
        return std::nullopt;
    return decode (bytes->getData(), bytes->getSize(), maxDepth);
}

} // namespace vimo
