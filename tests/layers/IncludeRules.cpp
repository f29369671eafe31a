/*
 * Decides whether a source may include a header, from a table of layers. Both paths are reduced to
 * folders, placeOf turns each folder into a Place, and whyNot compares the two Places and returns
 * a reason, or an empty string if the include is fine. Tests, benchmarks and tools borrow the row
 * of the layer they work at. IncludeRules::check does this for one pair, and IncludeRules::scan
 * applies it to the #include lines of a whole tree.
 */
#include "tests/layers/IncludeRules.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <string_view>
#include <tuple>

namespace vimo::test
{
namespace
{
struct Layer
{
    std::string_view folder; // "platform/*" stands for every platform folder without a row of its own
    std::vector<std::string_view> below;
    bool usesJuce;
};

// Lowest first. The stack links no JUCE and knows nothing above it.
const std::vector<Layer>& layers()
{
    // Built once and never changed, so the pointers to its rows that Place keeps stay valid.
    static const std::vector<Layer> table{
        {"platform/posix", {}, false},
        {"platform/leap", {}, false},
        {"platform/crash", {}, false},
        {"platform/fullscreen", {}, true},
        {"platform/*", {}, true},
        {"chordplex/runtime", {"platform/posix"}, false},
        {"chordplex/core", {"chordplex/runtime", "platform/posix"}, false},
        {"chordplex/devices", {"chordplex/core", "chordplex/runtime", "platform/posix"}, false},
        {"engine", {"platform/*", "chordplex/*"}, true},
        {"ui", {"engine", "platform/*", "chordplex/*"}, true},
        {"app", {"ui", "engine", "platform/*", "chordplex/*"}, true},
    };
    return table;
}

struct Tool
{
    std::string_view folder;
    // Must name a folder that productPlace can find; otherwise the tool's own folder counts as
    // having no row.
    std::string_view level; // the layer it drives or stands in for
};

const std::array<Tool, 5> tools{{
    {"tools/cpmanager", "chordplex/runtime"},
    {"tools/fuzz", "chordplex/core"},
    {"tools/docfuzz", "engine"},
    {"tools/liveview-artwork", "ui"},
    {"tools/window-shots", "app"},
}};

// Serves two purposes: scan walks these folders, and ourHeader takes a header path starting with
// any other folder for a foreign one, which is then allowed. A new top-level folder is neither
// scanned nor protected until it is listed here.
const std::array<std::string_view, 8> ourFolders{"app",      "ui",    "engine", "chordplex",
                                                 "platform", "tests", "bench",  "tools"};

constexpr std::string_view testSupport = "tests/support";
constexpr std::string_view includeChecker = "tests/layers";

bool startsWith (std::string_view text, std::string_view prefix)
{
    // substr stops at the end of a shorter text, so a text shorter than the prefix compares
    // unequal.
    return text.substr (0, prefix.size()) == prefix;
}

// `folder` is `parent` or lies below it.
bool isWithin (std::string_view folder, std::string_view parent)
{
    // The '/' test keeps "engineer" from counting as part of "engine". Equal sizes are tested
    // first so that the index stays inside the string.
    return startsWith (folder, parent) && (folder.size() == parent.size() || folder[parent.size()] == '/');
}

// Where a folder stands: its own subtree, the layer it works at, and whether
// it is a layer of the product or a test, benchmark or tool over one.
struct Place
{
    // Includes the side it is on, as in "tests/engine", whose level is "engine".
    std::string own;
    std::string level;          // a layer's folder ("platform/leap" for the generic row too); empty: none
    const Layer* row = nullptr; // the row that says what `level` may include
    bool product = false;
    bool usesJuce = false;
};

bool isGeneric (std::string_view entry)
{
    // The size test comes first because size() - 2 would wrap around for a shorter entry.
    return entry.size() > 1 && entry.substr (entry.size() - 2) == "/*";
}

std::optional<Place> productPlace (std::string_view folder)
{
    for (const auto& layer : layers())
        if (! isGeneric (layer.folder) && isWithin (folder, layer.folder))
            return Place{std::string (layer.folder), std::string (layer.folder), &layer, true, layer.usesJuce};

    // A generic row: each folder right below its parent is a layer of its own.
    for (const auto& layer : layers())
    {
        // For a plain row this cuts off part of the name, so the result means something only once
        // isGeneric has agreed.
        const auto parent = layer.folder.substr (0, layer.folder.size() - 2);
        if (isGeneric (layer.folder) && isWithin (folder, parent) && folder.size() > parent.size())
        {
            // For "platform/midi/usb" the search starts at index 9 and finds the slash at 13,
            // which gives "platform/midi". Without a further slash the whole folder is taken.
            const auto own = folder.substr (0, folder.find ('/', parent.size() + 1));
            return Place{std::string (own), std::string (own), &layer, true, layer.usesJuce};
        }
    }
    return std::nullopt;
}

std::optional<Place> placeOf (std::string_view folder)
{
    // These two folders must be matched before the "tests/" prefix is stripped below, since
    // "support" and "layers" alone have no place. They get no level and no row, which whyNot
    // handles separately.
    if (isWithin (folder, testSupport))
        return Place{std::string (testSupport), "", nullptr, false, true};
    if (isWithin (folder, includeChecker))
        return Place{std::string (includeChecker), "", nullptr, false, false};

    for (const std::string_view side : {"tests/", "bench/"})
    {
        if (startsWith (folder, side))
        {
            // Looks up the rest of the path as if it stood at the root, so "tests/tools/cpmanager"
            // first becomes the tool and then a test at that tool's level. The row and the JUCE
            // setting carry over; only the subtree and the product flag change.
            auto inner = placeOf (folder.substr (side.size()));
            if (! inner || inner->level.empty())
                return std::nullopt;
            inner->own = std::string (side) + inner->own;
            inner->product = false;
            return inner;
        }
    }

    for (const auto& tool : tools)
    {
        if (isWithin (folder, tool.folder))
        {
            auto place = productPlace (tool.level);
            if (! place)
                return std::nullopt;
            place->own = std::string (tool.folder);
            place->product = false;
            return place;
        }
    }

    return productPlace (folder);
}

bool rowAllows (const Layer& row, std::string_view level)
{
    return std::any_of (row.below.begin(), row.below.end(),
                        [level] (std::string_view entry)
                        { return isWithin (level, isGeneric (entry) ? entry.substr (0, entry.size() - 2) : entry); });
}

std::string folderOf (std::string_view path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string_view::npos ? std::string() : std::string (path.substr (0, slash));
}

std::string describe (const Place& place)
{
    if (place.row == nullptr)
        return place.own;
    std::string text = place.own == place.level ? place.own + " may include"
                                                : place.own + " works at " + place.level + ", which may include";
    if (place.row->below.empty())
        return text + " nothing of ours but itself";
    for (std::size_t i = 0; i < place.row->below.size(); ++i)
        text += (i == 0 ? " " : ", ") + std::string (place.row->below[i]);
    return text;
}

// The header's path from the tree's root, when it is one of ours.
std::optional<std::string> ourHeader (const std::string& source, const std::string& header)
{
    // A bare name is taken to lie beside the source. System headers such as <vector> pass the same
    // way, because a source's folder is always within its own subtree.
    if (header.find ('/') == std::string::npos)
        return folderOf (source) + "/" + header;
    if (startsWith (header, "./") || startsWith (header, "../"))
    {
        // Purely lexical, without touching the disk: "../../engine/VimoDocument.h" from
        // chordplex/runtime becomes "engine/VimoDocument.h".
        const auto resolved = (std::filesystem::path (folderOf (source)) / header).lexically_normal().generic_string();
        // The path climbs out of the tree, so the header is not one of ours.
        if (startsWith (resolved, "../"))
            return std::nullopt;
        return resolved;
    }
    const auto first = std::string_view (header).substr (0, header.find ('/'));
    if (std::find (ourFolders.begin(), ourFolders.end(), first) == ourFolders.end())
        return std::nullopt;
    return header;
}

// The header of an #include line, as written; empty for any other line.
std::string includedHeader (std::string_view line)
{
    const auto skipBlanks = [&line]
    {
        while (! line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix (1);
    };
    skipBlanks();
    if (! startsWith (line, "#"))
        return {};
    line.remove_prefix (1);
    skipBlanks();
    if (! startsWith (line, "include"))
        return {};
    // Seven is the length of "include". A longer word such as include_next leaves "_next" behind
    // and fails the delimiter test below.
    line.remove_prefix (7);
    skipBlanks();
    if (line.empty() || (line.front() != '<' && line.front() != '"'))
        return {};
    // Searching from index 1 keeps an opening quote from being found as its own closing one. For
    // "a/b.h" in quotes, close is 6 and the five characters between are returned.
    const auto close = line.find (line.front() == '<' ? '>' : '"', 1);
    return close == std::string_view::npos ? std::string() : std::string (line.substr (1, close - 1));
}

std::string whyNot (const Place& from, const std::string& header, const std::string& target)
{
    const auto folder = folderOf (target);
    // Tested first, so a folder may include its own subtree even if its row lists nothing or it
    // has no row at all.
    if (isWithin (folder, from.own))
        return {};
    const auto to = placeOf (folder);
    if (! to)
        return header + " is in " + folder + ", which has no row in the layer table";
    if (from.product && ! to->product)
        return "a layer never includes a test, benchmark or tool (" + header + ")";
    // Must come before the test for a missing row, because test support has none and would be
    // refused to all. Benchmarks are turned away here even at a JUCE layer.
    if (to->own == testSupport)
    {
        if (startsWith (from.own, "tests/") && from.usesJuce)
            return {};
        return header + " is the JUCE layers' test support, and " + from.own + " is not a test of one";
    }
    if (to->row == nullptr)
        return header + " belongs to " + to->own + " alone";
    if (from.row == nullptr)
        return from.own + " includes nothing of ours but itself";
    // Lets a test, benchmark or tool include the layer it works at and others at that level:
    // tests/chordplex/runtime may use tools/cpmanager, as both work at chordplex/runtime.
    if (! from.product && to->level == from.level)
        return {};
    // Compares levels, not folders, so tests/app may include tests/engine: the app row lists
    // engine.
    if (rowAllows (*from.row, to->level))
        return {};
    return header + " is in " + to->level + ", not below " + from.own + ": " + describe (from);
}
} // namespace

std::string IncludeRules::check (const std::string& source, const std::string& header)
{
    const auto from = placeOf (folderOf (source));
    if (! from)
        return folderOf (source) + " has no row in the layer table";

    // Has to precede ourHeader, which would take juce_core for a foreign folder and let it
    // through.
    if (startsWith (header, "juce_"))
        return from->usesJuce ? std::string() : from->own + " links no JUCE (" + header + ")";

    const auto target = ourHeader (source, header);
    return target ? whyNot (*from, header, *target) : std::string();
}

std::vector<IncludeRules::Violation> IncludeRules::scan (const std::filesystem::path& root)
{
    const std::array<std::string_view, 5> extensions{".h", ".hpp", ".cpp", ".cc", ".mm"};

    std::vector<Violation> violations;
    for (const auto top : ourFolders)
    {
        const auto base = root / std::string (top);
        // A tree need not have all of the top folders; a missing one adds nothing.
        if (! std::filesystem::is_directory (base))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator (base))
        {
            const auto extension = entry.path().extension().string();
            if (! entry.is_regular_file() ||
                std::find (extensions.begin(), extensions.end(), extension) == extensions.end())
                continue;

            // Made relative to the root and written with forward slashes on any platform, as the
            // table's folder names are.
            const auto source = entry.path().lexically_relative (root).generic_string();
            if (! placeOf (folderOf (source)))
            {
                // Reported once per file and the contents skipped, since check would give this
                // same reason for each include in it.
                violations.push_back ({source, 0, "", folderOf (source) + " has no row in the layer table"});
                continue;
            }

            std::ifstream file (entry.path());
            std::string text;
            for (int line = 1; std::getline (file, text); ++line)
            {
                const auto header = includedHeader (text);
                if (header.empty())
                    continue;
                if (auto reason = check (source, header); ! reason.empty())
                    violations.push_back ({source, line, header, std::move (reason)});
            }
        }
    }
    // Directory iteration has no specified order, so sorting makes the report repeatable. A line
    // yields at most one violation, so source and line settle the order completely.
    std::sort (violations.begin(), violations.end(),
               [] (const Violation& a, const Violation& b)
               { return std::tie (a.source, a.line) < std::tie (b.source, b.line); });
    return violations;
}

} // namespace vimo::test
