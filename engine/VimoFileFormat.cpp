/*
 * Converts a VimoDocument to and from the XML of a .vimo file. Saving builds the whole tree under
 * the document's read lock, then hands it to a checked writer. Loading reads the bytes up to a
 * size limit, passes them through a streaming check before the parser, and then fills the document
 * section by section under short write locks. Small helpers turn attributes into range-checked
 * values with fallbacks, and carry the background picture as JPEG in base64 text. Some sections
 * keep the document's present values when the file lacks them, so loading expects a freshly built
 * document.
 */
#include "engine/VimoFileFormat.h"

#include "engine/AccessPoints.h"
#include "engine/ImageDecoder.h"
#include "engine/VimoDocument.h"
#include "engine/XmlSafetyCheck.h"

#include <juce_graphics/juce_graphics.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>

namespace vimo
{

// Each refusal in load and readBytes carries this same text, whether the file is missing, too
// large or malformed, so the message does not tell which check failed.
const juce::String VimoFileFormat::notADocumentMessage{"The file is not a valid VIMO document."};

namespace
{
// A character's position is its six-bit value: '.' is 0, 'A' is 1, '+' is 63. This is the
// framework's own base64 order, not the standard one, and must match what toBase64Encoding writes
// in encodeImage.
const char* const base64Alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

// Same order as HandBoundaries::Index. Reading and writing both pair a name with a value by index,
// so reordering one list alone would swap limits.
const char* const boundaryNames[HandBoundaries::count] = {
    "minX", "maxX", "minY", "maxY", "minZ", "maxZ", "minPitch", "maxPitch", "minRoll", "maxRoll", "minYaw", "maxYaw"};

//==============================================================================
// Leading white space, an optional sign, decimal digits; saturates instead of
// wrapping, so an absurd count cannot come back as a small one.
juce::int64 parseInt64 (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    // Without digits the result is 0, and text after the digits is ignored: "12ms" reads as 12,
    // "abc" as 0.
    juce::int64 value = 0;
    for (; juce::CharacterFunctions::isDigit (*p); ++p)
    {
        const int digit = (int)(*p - '0');
        // Tests before multiplying, since signed overflow is undefined. With value
        // 922337203685477580 a digit 7 still fits and gives the exact maximum; a digit 8 lowers
        // the quotient to 922337203685477579 and saturates.
        if (value > (std::numeric_limits<juce::int64>::max() - digit) / 10)
            return negative ? std::numeric_limits<juce::int64>::min() : std::numeric_limits<juce::int64>::max();
        value = value * 10 + digit;
    }

    return negative ? -value : value;
}

// Typed view of one element's attributes. It keeps a reference, so the element must outlive it.
// Numbers outside their limits are replaced by the fallback, not clamped to the nearest limit.
class AttributeReader
{
public:
    explicit AttributeReader (const juce::XmlElement& e) : element (e) {}

    bool has (const char* name) const { return element.hasAttribute (name); }
    juce::String text (const char* name, const juce::String& fallback) const
    {
        return element.getStringAttribute (name, fallback);
    }

    // Missing, outside the int range or outside [low, high]: the fallback.
    int integer (const char* name, int fallback, juce::int64 low = INT_MIN, juce::int64 high = INT_MAX) const
    {
        // Only a missing attribute skips parsing. One that is present but holds no number counts
        // as 0 and is then range-checked, so midichannel="x" gives 0 where leaving it out gives 1.
        if (! has (name))
            return fallback;
        const auto v = parseInt64 (element.getStringAttribute (name));
        // Compared in 64 bits before the cast: 4294967297 would otherwise shrink to 1, but here it
        // is out of range and yields the fallback.
        return v >= low && v <= high ? (int)v : fallback;
    }

    // Missing or not finite: the fallback; a finite value outside [low, high] too.
    double real (const char* name, double fallback, double low = -HUGE_VAL, double high = HUGE_VAL) const
    {
        if (! has (name))
            return fallback;
        const auto v = element.getStringAttribute (name).getDoubleValue();
        // With the default limits of plus and minus HUGE_VAL an infinity would pass the range
        // test, so isfinite has to reject it.
        return std::isfinite (v) && v >= low && v <= high ? v : fallback;
    }

    bool boolean (const char* name, bool fallback) const
    {
        if (! has (name))
            return fallback;
        // The first character after white space decides: "1", "true" and "Yes" are true, anything
        // else is false. An empty attribute is false too, even when the fallback is true.
        const auto t = element.getStringAttribute (name).trimStart();
        const auto c = t.isEmpty() ? 0 : t[0];
        return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
    }

    // Unsigned 32-bit fields: the low 32 bits of the 64-bit value.
    std::uint32_t low32 (const char* name) const
    {
        // Takes back what setUnsigned writes: 4294967295 survives here, while integer() would
        // refuse it as above INT_MAX. A missing attribute gives 0.
        return has (name) ? (std::uint32_t) (std::uint64_t)parseInt64 (element.getStringAttribute (name)) : 0u;
    }

    // Only ids of the 40 gestures; 0 for anything else.
    GestureId gestureId() const
    {
        // Each field must sit in its own bits, or two wrong halves could or to a real id.
        const auto openness = (GestureId)integer ("openness", 0, 0, 0xFF);
        const auto hand = (GestureId)integer ("dexterity", 0, 0, 0xFF);
        const auto type = (GestureId)integer ("type", 0, 0, 0xFFFF);
        if (getGestureOpenness (openness) != openness || getGestureHand (hand) != hand || getGestureType (type) != type)
            return 0;

        const auto id = openness | hand | type;
        // Three valid fields can still form a combination that is no known gesture, so the slot
        // lookup has the last word. Callers test the result for 0 and skip the entry.
        return getGestureSlot (id) >= 0 ? id : 0;
    }

private:
    const juce::XmlElement& element;
};

// Real numbers go through formatDouble so that they keep enough digits to read back as the same
// value.
void setDouble (juce::XmlElement& e, const char* name, double v)
{
    e.setAttribute (name, VimoFileFormat::formatDouble (v));
}

// Splits an id into the three fields that AttributeReader::gestureId joins again with a bitwise
// or. The attribute names must stay the same on both sides.
void setIdAttributes (juce::XmlElement& e, GestureId id)
{
    e.setAttribute ("openness", (int)getGestureOpenness (id));
    e.setAttribute ("dexterity", (int)getGestureHand (id));
    e.setAttribute ("type", (int)getGestureType (id));
}

// Written as text because an int attribute would turn values above INT_MAX negative: 4294967295
// would appear as -1.
void setUnsigned (juce::XmlElement& e, const char* name, std::uint32_t v)
{
    e.setAttribute (name, juce::String (v));
}

//==============================================================================
juce::String encodeImage (const juce::Image& image)
{
    // JPEG is lossy and has no alpha channel, so transparency is not kept, and a picture that is
    // loaded and saved again is compressed once more.
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.85f);

    juce::MemoryOutputStream out;
    if (! jpeg.writeImageToStream (image, out))
        return {};

    // The framework's form is the byte count in decimal, a dot, then the data. decodeBase64 relies
    // on that count to detect truncated text.
    return out.getMemoryBlock().toBase64Encoding();
}

juce::Image decodeImage (const juce::String& text)
{
    // Failure at any step of this function gives a null image, which the caller stores as "no
    // background".
    const auto bytes = VimoFileFormat::decodeBase64 (text, VimoFileFormat::maxImageBytes);
    if (! bytes.has_value())
        return {};

    // Check the size in the header before the decoder allocates for it.
    const auto size = VimoFileFormat::readImageSize (*bytes);
    // The product is widened to 64 bits before multiplying, so two large sides cannot overflow int
    // and slip under the pixel limit. A format that readImageSize does not know stops here as
    // well.
    if (! size.has_value() || size->first <= 0 || size->second <= 0 || size->first > VimoFileFormat::maxImageSide ||
        size->second > VimoFileFormat::maxImageSide ||
        (juce::int64)size->first * size->second > VimoFileFormat::maxImagePixels)
        return {};

    auto image = ImageDecoder::decode (bytes->getData(), bytes->getSize());
    // The sides are checked again on the decoded image, as the decoder may settle on dimensions
    // other than those found in the header.
    if (! image.isValid() || image.getWidth() > VimoFileFormat::maxImageSide ||
        image.getHeight() > VimoFileFormat::maxImageSide)
        return {};

    return image;
}

//==============================================================================
GestureConfig readGestureConfig (const AttributeReader& a, GestureId id, bool convertOscOffset)
{
    // The constructor takes hand, openness, type, which is not the order of the attributes in the
    // file. The id comes from gestureId(), so its fields are already validated.
    GestureConfig c ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)getGestureType (id));

    c.enabled = a.boolean ("enabled", true);
    // An out-of-range channel becomes 1 rather than the nearest valid one. It has to be read
    // before the offset, whose conversion depends on it.
    c.channel = (std::uint32_t)a.integer ("midichannel", 1, 0, (juce::int64)GestureConfig::chordPlexChannel);
    c.midicc = a.integer ("midicc", -1, -1, GestureConfig::channelPressureController);
    c.mute = a.boolean ("mute", false);
    c.solo = a.boolean ("solo", false);
    c.linked = a.integer ("linked", 0, 0, 1);
    c.scale = a.real ("scale", 1.0);
    c.invert = a.boolean ("invert", false);
    c.min = a.real ("min", 0.0, 0.0, 100.0);
    c.max = a.real ("max", 100.0, 0.0, 100.0);
    c.curve = a.real ("curve", 0.0, -100.0, 100.0);
    c.attack = (std::uint32_t)a.integer ("attack", 0, 0, INT_MAX);
    c.decay = (std::uint32_t)a.integer ("decay", 0, 0, INT_MAX);
    c.resolution = a.integer ("resolution", 0, 0, 2);
    c.midicc2 = a.integer ("midicc2", -1, -1, GestureConfig::channelPressureController);
    c.latch = a.boolean ("latch", false);

    // Older files kept OSC offsets at half their span.
    auto offset = (juce::int64)a.integer ("offset", 0);
    // Doubling and clamping come before the range test below: an old OSC offset of 30 becomes 60,
    // and 80 becomes 160 and then 100. The 64-bit type keeps the doubling of a large int from
    // overflowing.
    if (convertOscOffset && c.channel == GestureConfig::oscChannel)
        offset = juce::jlimit<juce::int64> (-100, 100, offset * 2);

    // Shared by offset and rest. The upper limit is the marker constant rather than 100, so values
    // up to that marker are kept as they are; anything outside becomes 0.
    const auto inPercentRange = [] (juce::int64 v) { return v >= -100 && v <= GestureConfig::markerStartOrLast; };
    c.offset = inPercentRange (offset) ? (int)offset : 0;
    const auto rest = (juce::int64)a.integer ("rest", 0);
    c.rest = inPercentRange (rest) ? (int)rest : 0;

    return c;
}

} // namespace

//==============================================================================
juce::String VimoFileFormat::formatDouble (double value)
{
    // The classic locale fixes '.' as the decimal separator whatever the program's global locale
    // is. Twenty significant digits exceed the 17 a double needs to survive a round trip, so 0.1
    // is written as 0.10000000000000000555, while 100 stays "100".
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.precision (20);
    out << value;
    return juce::String (out.str());
}

std::optional<juce::MemoryBlock> VimoFileFormat::decodeBase64 (const juce::String& text, size_t maxBytes)
{
    // The first dot ends the count; later dots are data and stand for zero bits. No dot at all, or
    // nothing in front of it, is refused.
    const auto dot = text.indexOfChar ('.');
    if (dot <= 0)
        return std::nullopt;

    const auto count = text.substring (0, dot);
    // Digits only, so a sign or a space is refused. Twelve digits at most keeps the conversion
    // below far from overflow.
    if (! count.containsOnly ("0123456789") || count.length() > 12)
        return std::nullopt;

    const auto numBytes = (juce::uint64)count.getLargeIntValue();
    // Checked before the allocation, so the count in the text cannot request more than maxBytes.
    if (numBytes > maxBytes)
        return std::nullopt;

    // The block must start zeroed, because the loop only ever sets bits. A count of 0 gives an
    // empty block and the loop does not run.
    juce::MemoryBlock bytes ((size_t)numBytes, true);
    auto* dest = static_cast<juce::uint8*> (bytes.getData());
    juce::uint64 bitPosition = 0;
    const juce::uint64 totalBits = numBytes * 8;

    // Stops once the counted bits are filled, so text after them is ignored.
    for (auto p = text.getCharPointer() + (dot + 1); ! p.isEmpty() && bitPosition < totalBits; ++p)
    {
        const auto c = *p;
        // The range test must come first: strchr converts its argument to char, so a wide
        // character could match through its low byte, and a zero would match the string's
        // terminator.
        const char* const found = c > 0 && c < 128 ? std::strchr (base64Alphabet, (int)c) : nullptr;
        if (found == nullptr)
            continue; // white space a text editor may have added

        // Six bits, least significant first, into the byte stream from bit 0 up.
        const auto group = (unsigned)(found - base64Alphabet);
        // For "1.AA" each 'A' is 1: the first sets bit 0, the second starts at bit 6 and sets
        // that, giving 1 + 64 = 65. The second group's last four bits lie beyond the eight counted
        // and are dropped.
        for (int bit = 0; bit < 6 && bitPosition < totalBits; ++bit, ++bitPosition)
            if ((group >> bit) & 1u)
                dest[bitPosition >> 3] |= (juce::uint8) (1u << (bitPosition & 7));
    }

    // A count larger than the text carries is a damaged file, not zero padding.
    if (bitPosition < totalBits)
        return std::nullopt;

    return bytes;
}

std::optional<std::pair<int, int>> VimoFileFormat::readImageSize (const juce::MemoryBlock& block)
{
    const auto* b = static_cast<const juce::uint8*> (block.getData());
    const size_t n = block.getSize();
    // Big-endian 16-bit read without a bounds check of its own; callers must make sure that at + 1
    // lies inside the block.
    const auto be16 = [b] (size_t at) { return (int)((b[at] << 8) | b[at + 1]); };

    static const juce::uint8 pngSignature[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    // In a PNG the IHDR chunk comes first: its tag at byte 12, width at 16 and height at 20, so 24
    // bytes are needed before any of them is read.
    if (n >= 24 && std::memcmp (b, pngSignature, 8) == 0 && std::memcmp (b + 12, "IHDR", 4) == 0)
    {
        const auto w = juce::ByteOrder::bigEndianInt (b + 16), h = juce::ByteOrder::bigEndianInt (b + 20);
        // Both are unsigned 32-bit fields; one above INT_MAX would turn negative in the cast.
        if (w > (juce::uint32)INT_MAX || h > (juce::uint32)INT_MAX)
            return std::nullopt;
        return std::make_pair ((int)w, (int)h);
    }

    // GIF stores its screen width and height as little-endian 16-bit numbers at bytes 6 and 8,
    // hence the minimum of ten bytes.
    if (n >= 10 && (std::memcmp (b, "GIF87a", 6) == 0 || std::memcmp (b, "GIF89a", 6) == 0))
        return std::make_pair ((int)juce::ByteOrder::littleEndianShort (b + 6),
                               (int)juce::ByteOrder::littleEndianShort (b + 8));

    // JPEG has no fixed place for its size, so the segments after the two start bytes are walked
    // until a frame header turns up.
    if (n >= 4 && b[0] == 0xff && b[1] == 0xd8)
    {
        size_t at = 2;
        // Four bytes cover the marker and the length field, the most that is read before the frame
        // check below.
        while (at + 4 <= n)
        {
            if (b[at] != 0xff)
                return std::nullopt;

            const auto marker = b[at + 1];
            if (marker == 0xff) // fill byte
            {
                // Advances by one byte only, because the second 0xff may itself begin the real
                // marker.
                ++at;
                continue;
            }
            if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) // no length field
            {
                at += 2;
                continue;
            }
            if (marker == 0xd9 || marker == 0xda) // end of image or start of scan before any frame
                return std::nullopt;

            const auto length = (size_t)be16 (at + 2);
            // The length counts its own two bytes, so less than 2 is malformed.
            if (length < 2)
                return std::nullopt;

            // The three codes left out lie in the same range but mark tables or a reserved
            // segment, not a frame.
            const bool startOfFrame =
                marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (startOfFrame)
            {
                // A frame holds marker, length, one precision byte, then height at +5 and width at
                // +7, which takes nine bytes. Height comes first in the file, so the pair below
                // swaps the two.
                if (at + 9 > n || length < 7)
                    return std::nullopt;
                return std::make_pair (be16 (at + 7), be16 (at + 5));
            }

            // The length leaves out the two marker bytes, hence the extra 2: a segment at 2 with
            // length 16 puts the next marker at 20. A jump past the end finishes the loop with no
            // size found.
            at += 2 + length;
        }
    }

    return std::nullopt;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> VimoFileFormat::createXml (const VimoDocument& d)
{
    auto root = std::make_unique<juce::XmlElement> ("vimo");
    // readBytes uses the first two parts of this version to decide whether OSC offsets need
    // doubling, so a change to the offset scale and to the version belong together.
    root->setAttribute ("version", currentVersion);
    root->setAttribute ("os", "macosx");
    auto* leap = root->createNewChildElement ("leap");

    // Held until the tree is complete, JPEG encoding included, so the file shows one consistent
    // state; a writer on another thread waits that long.
    const juce::ScopedReadLock reader (d.lock);

    auto* boundaries = leap->createNewChildElement ("boundaries");
    for (const auto* hand : {&d.leftBoundaries, &d.rightBoundaries})
    {
        auto* e = boundaries->createNewChildElement (hand == &d.leftBoundaries ? "lefthand" : "righthand");
        for (int i = 0; i < HandBoundaries::count; ++i)
            setDouble (*e, boundaryNames[i], hand->values[(size_t)i]);
    }

    auto* colours = leap->createNewChildElement ("colours");
    colours->setAttribute ("positive", d.positiveColour.toString());
    colours->setAttribute ("negative", d.negativeColour.toString());
    colours->setAttribute ("disabled", d.disabledColour.toString());

    if (d.backgroundImage.isValid())
    {
        auto* bgimage = leap->createNewChildElement ("bgimage");
        const auto encoded = encodeImage (d.backgroundImage);
        // If encoding fails the element stays empty. The reader skips an empty bgimage, so the
        // remaining settings are still saved and loaded.
        if (encoded.isNotEmpty())
            bgimage->addTextElement (encoded);
    }

    leap->createNewChildElement ("activeHand")->setAttribute ("id", d.activeHand);

    auto* midi = leap->createNewChildElement ("midi");
    midi->setAttribute ("output", d.midiOutputName);
    midi->setAttribute ("decimation", d.midiDecimation);

    auto* osc = leap->createNewChildElement ("osc");
    osc->setAttribute ("hostname", d.oscHostname);
    osc->setAttribute ("portnumber", d.oscPortNumber);
    osc->setAttribute ("enabled", d.oscEnabled ? 1 : 0);
    osc->setAttribute ("decimation", d.oscDecimation);
    auto* paths = osc->createNewChildElement ("paths");
    // The map is ordered by id, so the same paths come out in the same order on each save.
    for (const auto& [id, path] : d.oscPaths)
    {
        auto* e = paths->createNewChildElement ("entry");
        setIdAttributes (*e, id);
        e->setAttribute ("path", path);
    }

    auto* chordplex = leap->createNewChildElement ("chordplex");
    auto* assignments = chordplex->createNewChildElement ("assignments");
    for (const auto& [id, a] : d.chordPlexAssignments)
    {
        auto* e = assignments->createNewChildElement ("entry");
        setIdAttributes (*e, id);
        setUnsigned (*e, "msgtype", a.msgtype);
        setUnsigned (*e, "msgnum", a.msgnum);
        setUnsigned (*e, "msgindex", a.msgindex);
        setUnsigned (*e, "availablevalues", a.availablevalues);
        setUnsigned (*e, "valuedown", a.valuedown);
        setUnsigned (*e, "valueup", a.valueup);
    }
    auto* destinations = chordplex->createNewChildElement ("destinations");
    for (const auto& [id, dest] : d.chordPlexDestinations)
    {
        auto* e = destinations->createNewChildElement ("entry");
        setIdAttributes (*e, id);
        setUnsigned (*e, "brandid", dest.brandid);
        setUnsigned (*e, "modelid", dest.modelid);
        setUnsigned (*e, "dupnumber", dest.dupnumber);
        setUnsigned (*e, "moduleid", dest.moduleid);
        setUnsigned (*e, "inoutid", dest.inoutid);
    }

    leap->createNewChildElement ("dataFiltering")->setAttribute ("smoothing", d.smoothing.load());

    auto* gestures = leap->createNewChildElement ("gestures");
    for (const auto& entry : d.gestureConfigs)
    {
        // The identity attributes come from the record, not from the map key, so the two must
        // agree or the gesture would be loaded under another id.
        const auto& c = entry.second;
        auto* e = gestures->createNewChildElement ("gesture");
        e->setAttribute ("openness", c.openness);
        e->setAttribute ("dexterity", c.hand);
        e->setAttribute ("type", c.type);
        e->setAttribute ("enabled", c.enabled ? 1 : 0);
        e->setAttribute ("midichannel", (int)c.channel);
        e->setAttribute ("midicc", c.midicc);
        e->setAttribute ("offset", c.offset);
        e->setAttribute ("rest", c.rest);
        e->setAttribute ("mute", c.mute ? 1 : 0);
        e->setAttribute ("solo", c.solo ? 1 : 0);
        e->setAttribute ("linked", c.linked);
        setDouble (*e, "scale", c.scale);
        e->setAttribute ("invert", c.invert ? 1 : 0);
        setDouble (*e, "min", c.min);
        setDouble (*e, "max", c.max);
        setDouble (*e, "curve", c.curve);
        e->setAttribute ("attack", (int)c.attack);
        e->setAttribute ("decay", (int)c.decay);
        e->setAttribute ("resolution", c.resolution);
        e->setAttribute ("midicc2", c.midicc2);
        e->setAttribute ("latch", c.latch ? 1 : 0);
    }

    return root;
}

juce::Result VimoFileFormat::save (VimoDocument& d, const juce::File& file, const CheckedFileWriter& fileWriter)
{
    // The extension is forced, so "song.txt" is written as "song.vimo". Only the tree is built
    // under the document lock; the disk write below runs without it.
    const auto target = file.withFileExtension (".vimo");
    const auto xml = createXml (d);

    // The framework's own file writer ignores short writes on a full disk.
    const auto written = fileWriter.replaceWithXml (target, *xml);
    // Returning here leaves the title and the changed flag alone, so a failed save still counts as
    // unsaved.
    if (written.failed())
        return written;

    {
        const juce::ScopedWriteLock writer (d.lock);
        d.title = file.getFileNameWithoutExtension();
    }
    d.setChangedFlag (false);
    AccessPoints::refreshCommandStatus();
    return juce::Result::ok();
}

juce::Result VimoFileFormat::load (VimoDocument& d, const juce::File& file)
{
    const auto source = file.withFileExtension (".vimo");

    // The extension is replaced first, so the .vimo sibling of the given name is what gets opened.
    if (! source.existsAsFile())
        return juce::Result::fail (notADocumentMessage);

    // Read as bytes: the framework's text loader would take a file with one
    // stray byte for another encoding and re-decode all of it.
    const auto bytes = XmlSafetyCheck::readAtMost (source, maxFileBytes);
    if (! bytes.has_value() || (juce::int64)bytes->getSize() > maxFileBytes)
        return juce::Result::fail (notADocumentMessage);

    const auto result = readBytes (d, bytes->getData(), bytes->getSize());
    // readBytes makes its refusals before it first writes to the document, so a rejected file
    // leaves the contents as they were.
    if (result.failed())
        return result;

    {
        const juce::ScopedWriteLock writer (d.lock);
        d.title = file.getFileNameWithoutExtension();
    }
    // Cleared last, since filling in the gestures may mark the document as changed.
    d.setChangedFlag (false);
    AccessPoints::refreshCommandStatus();
    return juce::Result::ok();
}

juce::Result VimoFileFormat::readText (VimoDocument& d, const juce::String& xmlText)
{
    // The size is the UTF-8 byte count without the terminator, and the pointer stays valid as long
    // as xmlText does.
    return readBytes (d, xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
}

juce::Result VimoFileFormat::readBytes (VimoDocument& d, const void* data, size_t size)
{
    // The framework's parser recurses per nesting level and would follow a
    // document type; only text the streaming check passes reaches it.
    const auto checked = XmlSafetyCheck::decode (data, size, maxNesting);
    if (! checked.has_value())
        return juce::Result::fail (notADocumentMessage);

    juce::XmlDocument parser (*checked);
    const auto root = parser.getDocumentElement();
    // Any root tag is read like "vimo".
    if (root == nullptr)
        return juce::Result::fail (notADocumentMessage);

    const auto* leap = root->getChildByName ("leap");
    if (leap == nullptr)
        return juce::Result::fail (notADocumentMessage);

    // A version without exactly three parts keeps these maxima and so counts as recent. A missing
    // attribute is read as 1.0.0 and counts as old.
    int major = INT_MAX, minor = INT_MAX;
    {
        juce::StringArray parts;
        parts.addTokens (root->getStringAttribute ("version", "1.0.0"), ".", {});
        if (parts.size() == 3)
        {
            major = parts[0].getIntValue();
            minor = parts[1].getIntValue();
        }
    }
    // Version 1.2.5 has its OSC offsets converted, 1.3.0 does not. The third part is not looked
    // at.
    const bool convertOscOffsets = major <= 1 && minor <= 2;

    {
        const juce::ScopedWriteLock writer (d.lock);
        // Emptied so that afterwards each gesture comes either from the file or from the defaults
        // filled in at the end.
        d.gestureConfigs.clear();
    }

    // A missing element leaves the hand's present limits; a missing or unusable attribute inside
    // it takes the default for that one limit.
    if (const auto* boundaries = leap->getChildByName ("boundaries"))
    {
        const auto defaults = HandBoundaries::getDefault();
        for (const auto* name : {"lefthand", "righthand"})
        {
            if (const auto* e = boundaries->getChildByName (name))
            {
                const AttributeReader a (*e);
                HandBoundaries values;
                for (int i = 0; i < HandBoundaries::count; ++i)
                    values.values[(size_t)i] = a.real (boundaryNames[i], defaults.values[(size_t)i]);

                // The values are gathered first and stored in one step, so a reader holding the
                // lock sees the twelve limits of a hand change together.
                const juce::ScopedWriteLock writer (d.lock);
                (std::strcmp (name, "lefthand") == 0 ? d.leftBoundaries : d.rightBoundaries) = values;
            }
        }
    }

    if (const auto* colours = leap->getChildByName ("colours"))
    {
        const AttributeReader a (*colours);
        const juce::ScopedWriteLock writer (d.lock);
        d.positiveColour =
            juce::Colour::fromString (a.text ("positive", VimoDocument::defaultPositiveColour.toString()));
        d.negativeColour =
            juce::Colour::fromString (a.text ("negative", VimoDocument::defaultNegativeColour.toString()));
        d.disabledColour =
            juce::Colour::fromString (a.text ("disabled", VimoDocument::defaultDisabledColour.toString()));
    }

    if (const auto* bgimage = leap->getChildByName ("bgimage"))
    {
        const auto* text = bgimage->getFirstChildElement();
        if (text != nullptr && text->isTextElement() && text->getText().isNotEmpty())
        {
            // Decoding can be slow and runs before the lock is taken. A picture that cannot be
            // decoded gives a null image, which replaces the stored one.
            auto image = decodeImage (text->getText());
            const juce::ScopedWriteLock writer (d.lock);
            d.backgroundImage = image;
        }
    }

    if (const auto* activeHand = leap->getChildByName ("activeHand"))
    {
        const auto hand = AttributeReader (*activeHand).integer ("id", 0, 0, 2);
        const juce::ScopedWriteLock writer (d.lock);
        d.activeHand = hand;
    }

    {
        // Unlike the sections above, these values are reset even if the file has no midi element.
        const juce::ScopedWriteLock writer (d.lock);
        d.midiOutputName = {};
        d.midiDecimation = 0;
        if (const auto* midi = leap->getChildByName ("midi"))
        {
            const AttributeReader a (*midi);
            d.midiOutputName = a.text ("output", {});
            d.midiDecimation = a.integer ("decimation", 0, 0, INT_MAX);
        }
    }

    {
        const juce::ScopedWriteLock writer (d.lock);
        d.oscHostname = {};
        d.oscPortNumber = 0;
        d.oscDecimation = 0;
        d.oscEnabled = false;

        if (const auto* osc = leap->getChildByName ("osc"))
        {
            const AttributeReader a (*osc);
            d.oscHostname = a.text ("hostname", {});
            // Kept as read: the OSC port reports a port it cannot use.
            d.oscPortNumber = a.integer ("portnumber", 0);
            d.oscDecimation = a.integer ("decimation", 0, 0, INT_MAX);
            d.oscEnabled = a.boolean ("enabled", false);

            // The paths are not reset with the other OSC values: an entry replaces the path of its
            // gesture, and the rest stay.
            if (const auto* paths = osc->getChildByName ("paths"))
            {
                for (const auto* entry : paths->getChildWithTagNameIterator ("entry"))
                {
                    const AttributeReader e (*entry);
                    // Entries with an unknown id are skipped. If an id is repeated, the last entry
                    // wins.
                    if (const auto id = e.gestureId())
                        d.oscPaths[id] = e.text ("path", {});
                }
            }
        }
    }

    if (const auto* chordplex = leap->getChildByName ("chordplex"))
    {
        // Existing records stay unless an entry names the same gesture. These writes go straight
        // into the maps and post no change message.
        const juce::ScopedWriteLock writer (d.lock);

        if (const auto* assignments = chordplex->getChildByName ("assignments"))
        {
            for (const auto* entry : assignments->getChildWithTagNameIterator ("entry"))
            {
                const AttributeReader e (*entry);
                if (const auto id = e.gestureId())
                    d.chordPlexAssignments[id] =
                        ChordPlexAssignment (e.low32 ("msgtype"), e.low32 ("msgnum"), e.low32 ("msgindex"),
                                             e.low32 ("availablevalues"), e.low32 ("valuedown"), e.low32 ("valueup"));
            }
        }

        if (const auto* destinations = chordplex->getChildByName ("destinations"))
        {
            for (const auto* entry : destinations->getChildWithTagNameIterator ("entry"))
            {
                const AttributeReader e (*entry);
                if (const auto id = e.gestureId())
                    d.chordPlexDestinations[id] =
                        ChordPlexDestination (e.low32 ("brandid"), e.low32 ("modelid"), e.low32 ("dupnumber"),
                                              e.low32 ("moduleid"), e.low32 ("inoutid"));
            }
        }
    }

    {
        const juce::ScopedWriteLock writer (d.lock);
        d.smoothing = 0;
        // A missing element, a negative number or one beyond the int range leaves smoothing at 0.
        if (const auto* filtering = leap->getChildByName ("dataFiltering"))
            d.smoothing = AttributeReader (*filtering).integer ("smoothing", 0, 0, INT_MAX);
    }

    if (const auto* gestures = leap->getChildByName ("gestures"))
    {
        for (const auto* gesture : gestures->getChildWithTagNameIterator ("gesture"))
        {
            const AttributeReader a (*gesture);
            // Goes through the document's normal edit path, which takes the write lock itself, so
            // none is held around this loop. That path belongs to the message thread, and so does
            // loading.
            if (const auto id = a.gestureId())
                d.gestureConfigChanged (readGestureConfig (a, id, convertOscOffsets));
        }
    }

    // A gesture the file leaves out keeps its default, so it stays editable.
    {
        // The map was emptied at the start, so this also covers a file with no gestures element at
        // all.
        const juce::ScopedWriteLock writer (d.lock);
        d.fillMissingGestureConfigs();
    }

    return juce::Result::ok();
}

} // namespace vimo
