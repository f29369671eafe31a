/*
 * Pins down the include rules in two ways. A table of source and header pairs goes through
 * IncludeRules::check, which works on the path strings alone, so the files named there need not
 * exist. The scan tests go through IncludeRules::scan, which reads real files: first a small
 * temporary tree with known violations, then the tree at VIMO_SOURCE_DIR, where an empty list is
 * expected. In both, an empty reason means the include is allowed.
 */
#include "tests/layers/IncludeRules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

using vimo::test::IncludeRules;

namespace
{
struct IncludeCase
{
    const char* source;
    const char* header;
    bool allowed;
};

// GoogleTest prints a parameter through this operator, so a failing row reads as a sentence
// instead of a dump of bytes. It has to stay in the namespace of IncludeCase to be found by
// argument-dependent lookup.
std::ostream& operator<< (std::ostream& out, const IncludeCase& c)
{
    return out << c.source << " includes " << c.header;
}

class IncludeDirection : public testing::TestWithParam<IncludeCase>
{
};

// Paths are relative to the root of the tree, and headers are spelled as in the #include line. The
// spelling matters: "CPMutex.h" resolves to the source's own folder, while
// "../../engine/VimoDocument.h" from chordplex/runtime resolves to engine/VimoDocument.h and is
// refused just like the direct form.
const IncludeCase cases[] = {
    // The stack, bottom up.
    {"chordplex/runtime/CPMutex.cpp", "platform/posix/MonotonicClock.h", true},
    {"chordplex/runtime/CPMutex.cpp", "CPMutex.h", true},
    {"chordplex/runtime/CPMutex.cpp", "chordplex/core/CHAI.h", false},
    {"chordplex/runtime/CPMutex.cpp", "engine/VimoDocument.h", false},
    {"chordplex/runtime/CPMutex.cpp", "../../engine/VimoDocument.h", false},
    {"chordplex/runtime/CPMutex.cpp", "juce_core/juce_core.h", false},
    {"chordplex/core/CHAI.cpp", "chordplex/runtime/CPMutex.h", true},
    {"chordplex/core/CHAI.cpp", "chordplex/devices/DeviceManager.h", false},
    {"chordplex/devices/DeviceManager.cpp", "chordplex/core/CHAI.h", true},
    {"chordplex/devices/DeviceManager.cpp", "engine/GestureId.h", false},
    {"platform/posix/MonotonicClock.cpp", "chordplex/runtime/CPMutex.h", false},
    {"platform/leap/Controller.cpp", "platform/posix/MonotonicClock.h", false},
    {"platform/midi/MidiDevices.cpp", "platform/leap/Leap.h", false},
    // The JUCE layers.
    {"engine/OscOutputPort.cpp", "chordplex/devices/DeviceManager.h", true},
    {"engine/OscOutputPort.cpp", "platform/leap/Leap.h", true},
    {"engine/OscOutputPort.cpp", "juce_core/juce_core.h", true},
    {"engine/OscOutputPort.cpp", "ui/MainContentComponent.h", false},
    {"engine/OscOutputPort.cpp", "app/VimoApplication.h", false},
    {"ui/MainContentComponent.cpp", "engine/VimoDocument.h", true},
    {"ui/MainContentComponent.cpp", "app/MainWindow.h", false},
    {"app/main/Main.cpp", "app/VimoApplication.h", true},
    {"app/MainWindow.cpp", "ui/MainContentComponent.h", true},
    {"app/MainWindow.cpp", "tests/support/MessagePump.h", false},
    {"engine/OscOutputPort.cpp", "tools/cpmanager/TestNetworkManager.h", false},
    // Tests, benchmarks and tools over them.
    {"tests/chordplex/runtime/LinkTest.cpp", "tools/cpmanager/TestNetworkManager.h", true},
    {"tests/chordplex/runtime/LinkTest.cpp", "tests/support/TemporaryFolder.h", false},
    {"tests/chordplex/runtime/LinkTest.cpp", "engine/VimoDocument.h", false},
    {"tests/engine/PortTest.cpp", "tests/support/MessagePump.h", true},
    {"tests/engine/PortTest.cpp", "tests/engine/FakeSocket.h", true},
    {"tests/engine/PortTest.cpp", "tests/app/AppFixture.h", false},
    {"tests/app/MainWindowTest.cpp", "tests/engine/FakeSocket.h", true},
    {"tests/tools/cpmanager/ManagerTest.cpp", "tools/cpmanager/TestNetworkManager.h", true},
    {"tools/cpmanager/TestNetworkManager.cpp", "chordplex/runtime/CPMutex.h", true},
    {"tools/cpmanager/TestNetworkManager.cpp", "engine/VimoDocument.h", false},
    {"tools/fuzz/ContainerFuzzer.cpp", "juce_core/juce_core.h", false},
    {"bench/chordplex/runtime/LinkBench.cpp", "tools/cpmanager/TestNetworkManager.h", true},
    {"bench/engine/OscBench.cpp", "app/VimoApplication.h", false},
    // Headers that are not ours, and folders the table does not know.
    {"chordplex/runtime/CPMutex.cpp", "sys/socket.h", true},
    {"tests/engine/OscTest.cpp", "lo/lo.h", true},
    {"chordplex/extras/Thing.cpp", "chordplex/runtime/CPMutex.h", false},
    {"chordplex/runtime/CPMutex.cpp", "chordplex/extras/Thing.h", false},
};

INSTANTIATE_TEST_SUITE_P (Layers, IncludeDirection, testing::ValuesIn (cases));

TEST_P (IncludeDirection, FollowsTheLayerTable)
{
    const auto& c = GetParam();
    // The wording of the reason is left open here; a row fixes only whether there is one.
    const auto reason = IncludeRules::check (c.source, c.header);
    if (c.allowed)
        EXPECT_EQ (reason, "");
    else
        EXPECT_NE (reason, "");
}

// A throw-away tree of a few sources.
class SourceTree
{
public:
    // Only picks a path, with a random suffix so that parallel runs do not share a tree. The
    // folder itself comes into being with the first write().
    SourceTree()
        : root (std::filesystem::temp_directory_path() / ("vimo-layers-" + std::to_string (std::random_device{}())))
    {
    }
    ~SourceTree() { std::filesystem::remove_all (root); }

    void write (const std::string& path, const std::string& text) const
    {
        std::filesystem::create_directories ((root / path).parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and a later scan sees the full text. Empty text still creates the file.
        std::ofstream (root / path) << text;
    }

    const std::filesystem::path root;
};

TEST (IncludeScan, ReportsAnUpwardIncludeAtItsLineAndAFolderWithoutARow)
{
    const SourceTree tree;
    tree.write ("chordplex/runtime/Link.cpp", "#include \"chordplex/runtime/Link.h\"\n"
                                              "// #include \"engine/Commented.h\"\n"
                                              "  #  include \"engine/VimoDocument.h\"\n");
    tree.write ("chordplex/runtime/Link.h", "#include <vector>\n");
    tree.write ("engine/Port.cpp", "#include <juce_core/juce_core.h>\n#include \"chordplex/runtime/Link.h\"\n");
    // Without any include, this file can be reported only for its folder, since chordplex/extras
    // matches no row.
    tree.write ("chordplex/extras/Thing.cpp", "");
    // The include would break the rules from this folder, so it shows that the .txt extension
    // keeps a file out of the scan.
    tree.write ("chordplex/runtime/notes.txt", "#include \"app/Main.h\"\n");

    const auto found = IncludeRules::scan (tree.root);

    // An assertion that stops the test, because the lines below index into the vector. They also
    // rely on the sorting by path: "chordplex/extras" comes before "chordplex/runtime".
    ASSERT_EQ (found.size(), 2u);
    EXPECT_EQ (found[0].source, "chordplex/extras/Thing.cpp");
    EXPECT_EQ (found[0].line, 0);
    EXPECT_EQ (found[1].source, "chordplex/runtime/Link.cpp");
    EXPECT_EQ (found[1].line, 3);
    EXPECT_EQ (found[1].header, "engine/VimoDocument.h");
}

TEST (IncludeScan, EverySourceOfTheTreeIncludesOnlyItsOwnLayerOrBelow)
{
    // Collecting the findings into one string lets a single failure show all of them, in the form
    // source:line: reason.
    std::string listed;
    for (const auto& v : IncludeRules::scan (VIMO_SOURCE_DIR))
        listed += v.source + ":" + std::to_string (v.line) + ": " + v.reason + "\n";
    EXPECT_EQ (listed, "");
}
} // namespace
