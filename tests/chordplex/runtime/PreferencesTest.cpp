/*
 * Checks the stored preferences and several small helpers, some of which build on them.
 * Preferences live in one text file below XDG_CONFIG_HOME; the typed getters and setters work on
 * it, and so does the machine id. The fixture points that variable at a temporary folder, so a
 * test that touches the store has to use it or it would work on the user's own file. The store
 * format is also tested directly through parse and serialise, without a file. Other tests cover
 * the fixed port, the UUID fold, the version texts and the random generator.
 */
#include "chordplex/runtime/Preferences.h"
#include "chordplex/runtime/MachineIdentity.h"
#include "chordplex/runtime/MinimalStandardRandom.h"
#include "chordplex/runtime/SystemText.h"
#include "platform/posix/PreferencesStore.h"
#include "platform/posix/SystemVersion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using vimo::posix::PreferenceMap;
using vimo::posix::PreferencesStore;

namespace
{

// Points the user's preferences at a fresh folder for the test's duration.
class PreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/vimo-prefs-XXXXXX";
        ASSERT_NE (mkdtemp (pattern), nullptr);
        folder = pattern;
        // The pointer from getenv may become invalid once setenv runs, so the value is copied
        // first. hadOld tells an unset variable from an empty one, which lets TearDown unset it
        // again.
        const char* old = std::getenv ("XDG_CONFIG_HOME");
        hadOld = old != nullptr;
        if (hadOld)
            oldValue = old;
        setenv ("XDG_CONFIG_HOME", folder.c_str(), 1);
    }

    void TearDown() override
    {
        if (hadOld)
            setenv ("XDG_CONFIG_HOME", oldValue.c_str(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
        std::system (("rm -rf '" + folder + "'").c_str());
    }

    std::string storeFile() const { return folder + "/ChordPlex/preferences"; }

    void writeStore (const std::string& contents) const
    {
        // An ofstream does not create folders, and the store's folder may not exist yet. The
        // temporary stream closes at the end of its statement, so the contents are in the file
        // when this returns.
        std::system (("mkdir -p '" + folder + "/ChordPlex'").c_str());
        std::ofstream (storeFile(), std::ios::binary) << contents;
    }

    std::string folder;
    std::string oldValue;
    bool hadOld = false;
};

} // namespace

TEST_F (PreferencesTest, IntegersKeepTheirWidthAndAbsentKeysLeaveTheValueAlone)
{
    std::int32_t i32 = 99;
    EXPECT_FALSE (CPG::PrefGetInt32 (L"CPVNM", L"Missing", i32));
    // A caller can therefore preset its default and ignore a false result.
    EXPECT_EQ (i32, 99);

    ASSERT_TRUE (CPG::PrefSetInt32 (L"CPVNM", L"A", -123456789));
    ASSERT_TRUE (CPG::PrefSetInt16 (L"CPVNM", L"B", -2));
    ASSERT_TRUE (CPG::PrefSetInt8 (L"CPVNM", L"C", 0));
    EXPECT_TRUE (CPG::PrefGetInt32 (L"CPVNM", L"A", i32));
    EXPECT_EQ (i32, -123456789);
    std::int16_t i16 = 0;
    EXPECT_TRUE (CPG::PrefGetInt16 (L"CPVNM", L"B", i16));
    EXPECT_EQ (i16, -2);
    bool flag = true;
    // The bool is read from the one-byte integer stored above, where 0 means false; flag starts as
    // true so that the change shows.
    EXPECT_TRUE (CPG::PrefGetBool (L"CPVNM", L"C", flag));
    EXPECT_FALSE (flag);

    // Section and name both belong to the key.
    EXPECT_FALSE (CPG::PrefGetInt32 (L"Other", L"A", i32));

    const std::string stored = [this]
    {
        std::ifstream in (storeFile());
        return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    }();
    // A line holds the kind with its width in bytes, then section and name joined by a backslash,
    // then the decimal value: i2 is a 16-bit number.
    EXPECT_NE (stored.find ("i2 CPVNM\\B -2\n"), std::string::npos) << stored;
}

TEST_F (PreferencesTest, TextsAndDataCopyOnlyIntoBuffersThatHoldThem)
{
    // Null text, null data and a block of zero bytes are refused.
    EXPECT_FALSE (CPG::PrefSetString (L"S", L"T", nullptr));
    EXPECT_FALSE (CPG::PrefSetData (L"S", L"D", "x", 0));
    EXPECT_FALSE (CPG::PrefSetData (L"S", L"D", nullptr, 4));

    ASSERT_TRUE (CPG::PrefSetString (L"S", L"T", u"h\u00e9llo"));
    char16_t text[6] = {1, 1, 1, 1, 1, 1};
    std::uint32_t length = 0;
    // The text has 5 units but needs 6 with its terminator, so room for 5 is too small. The length
    // comes back without the terminator even on failure, and a caller can add one and try again.
    EXPECT_FALSE (CPG::PrefGetString (L"S", L"T", text, 5, length));
    EXPECT_EQ (length, 5u);
    EXPECT_EQ (text[0], 1); // nothing written
    EXPECT_TRUE (CPG::PrefGetString (L"S", L"T", text, 6, length));
    EXPECT_EQ (std::u16string (text), u"h\u00e9llo");

    const std::uint8_t bytes[] = {0, 0xFF, 0x10};
    ASSERT_TRUE (CPG::PrefSetData (L"S", L"D", bytes, 3));
    std::uint8_t out[3]{};
    // The size is the room on entry and the stored size on return. The failed call with 2 sets it
    // to 3, which the second call then uses as its room.
    std::uint32_t size = 2;
    EXPECT_FALSE (CPG::PrefGetData (L"S", L"D", out, size));
    EXPECT_EQ (size, 3u);
    EXPECT_TRUE (CPG::PrefGetData (L"S", L"D", out, size));
    EXPECT_EQ (std::vector<std::uint8_t> (out, out + 3), std::vector<std::uint8_t> (bytes, bytes + 3));

    // Wrong kind reads as absent.
    std::int32_t number = 5;
    EXPECT_FALSE (CPG::PrefGetInt32 (L"S", L"T", number));
    EXPECT_FALSE (CPG::PrefGetString (L"S", L"D", text, 6, length));
}

TEST_F (PreferencesTest, MachineIdIsCreatedOnceAndAStoredZeroIsReplaced)
{
    const std::uint32_t first = CPG::GetMachineID();
    EXPECT_NE (first, 0u);
    std::int32_t stored = 0;
    ASSERT_TRUE (CPG::PrefGetInt32 (L"CPVNM", L"MachineID", stored));
    // The store keeps the id as a signed 32-bit number, so ids from 0x80000000 up read as negative
    // and need the cast.
    EXPECT_EQ (static_cast<std::uint32_t> (stored), first);
    EXPECT_EQ (CPG::GetMachineID(), first);

    // Zero counts as having no id: after it is stored, the next call makes a new one, which then
    // stays.
    ASSERT_TRUE (CPG::SetMachineID (0));
    const std::uint32_t replaced = CPG::GetMachineID();
    EXPECT_NE (replaced, 0u);
    EXPECT_EQ (CPG::GetMachineID(), replaced);

    ASSERT_TRUE (CPG::SetMachineID (0xDEADBEEF));
    EXPECT_EQ (CPG::GetMachineID(), 0xDEADBEEFu);
}

TEST_F (PreferencesTest, ProcessesStartingTogetherEndWithOneMachineId)
{
    constexpr int kChildren = 6;
    int pipes[kChildren][2];
    pid_t children[kChildren];
    // The children inherit the redirected folder. The parent must not ask for the id before it
    // forks, or the store would already hold one and the children would have nothing to race for.
    for (int i = 0; i < kChildren; ++i)
    {
        ASSERT_EQ (pipe (pipes[i]), 0);
        children[i] = fork();
        ASSERT_GE (children[i], 0);
        if (children[i] == 0)
        {
            const std::uint32_t id = CPG::GetMachineID();
            const bool sent = write (pipes[i][1], &id, sizeof id) == static_cast<ssize_t> (sizeof id);
            // _exit leaves at once, without running the exit handlers inherited from the parent or
            // flushing its buffered output a second time.
            _exit (sent ? 0 : 1);
        }
        // Closing this before the next fork leaves child i as the sole holder of its write end. If
        // the child dies without writing, read returns 0 instead of blocking for ever.
        close (pipes[i][1]);
    }

    std::vector<std::uint32_t> ids;
    for (int i = 0; i < kChildren; ++i)
    {
        std::uint32_t id = 0;
        EXPECT_EQ (read (pipes[i][0], &id, sizeof id), static_cast<ssize_t> (sizeof id));
        close (pipes[i][0]);
        int status = 0;
        waitpid (children[i], &status, 0);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
        ids.push_back (id);
    }
    for (auto id : ids)
        EXPECT_EQ (id, ids.front());
    // ... and it stays in the store for the next program.
    EXPECT_EQ (CPG::GetMachineID(), ids.front());
}

TEST_F (PreferencesTest, ACorruptStoreCountsAsAbsentAndIsRewritten)
{
    // The last line may lack its newline and still counts.
    writeStore ("ChordPlexPreferences 1\ni4 CPVNM\\MachineID 12");
    EXPECT_EQ (CPG::GetMachineID(), 12u);

    // The value 12x is not taken as 12; the store is refused, and a new id is made and written.
    writeStore ("ChordPlexPreferences 1\ni4 CPVNM\\MachineID 12x\n");
    const std::uint32_t fresh = CPG::GetMachineID();
    EXPECT_NE (fresh, 12u);
    EXPECT_NE (fresh, 0u);
    EXPECT_EQ (CPG::GetMachineID(), fresh); // the rewritten store parses
}

TEST (PreferencesStoreFormat, RoundTripsEveryKindAndAwkwardKeys)
{
    PreferenceMap values;
    // Only the number is set, so a fresh value has to be a four-byte number by default. The
    // minimum is written as a subtraction because 2147483648 does not fit an int before the minus
    // is applied.
    values["CPVNM\\Machine ID"].number = -2147483647 - 1;
    // In a store line a space ends the key, a newline ends the line and a percent sign begins an
    // escape, so keys with these characters come back only if they are escaped.
    values["100%\n"].width = 1;
    values["100%\n"].number = 127;
    values["t"].kind = vimo::posix::PreferenceValue::Kind::text;
    // D800 alone is half of a surrogate pair and not valid UTF-16. Texts are kept as plain 16-bit
    // units, so it has to come back unchanged.
    values["t"].text = u"\u20ac\xD800 x";
    values["d\xC3\xA9"].kind = vimo::posix::PreferenceValue::Kind::data;
    values["d\xC3\xA9"].data = {0, 1, 0xFE};

    PreferenceMap back;
    ASSERT_TRUE (PreferencesStore::parse (PreferencesStore::serialise (values), back));
    ASSERT_EQ (back.size(), values.size());
    EXPECT_EQ (back["CPVNM\\Machine ID"].number, -2147483647 - 1);
    EXPECT_EQ (back["100%\n"].width, 1);
    EXPECT_EQ (back["100%\n"].number, 127);
    EXPECT_EQ (back["t"].text, values["t"].text);
    EXPECT_EQ (back["d\xC3\xA9"].data, values["d\xC3\xA9"].data);
}

TEST (PreferencesStoreFormat, MalformedStoresAreRefusedWhole)
{
    // 2147483648 and 128 are one past what 4 and 1 bytes hold. A text takes four hex digits for
    // each unit, so 004 is short; abc leaves half a byte over; %4 and %zz are not full escapes. A
    // key given twice is refused too, so neither value wins.
    const char* const bad[] = {
        "",
        "ChordPlexPreferences 2\n",
        "ChordPlexPreferences 1\ni4 key\n",
        "ChordPlexPreferences 1\ni4 key 2147483648\n",
        "ChordPlexPreferences 1\ni1 key 128\n",
        "ChordPlexPreferences 1\ni8 key 1\n",
        "ChordPlexPreferences 1\ni4 key 99999999999999999999\n",
        "ChordPlexPreferences 1\ns key 004\n",
        "ChordPlexPreferences 1\ns key 0041zz\n",
        "ChordPlexPreferences 1\nd key abc\n",
        "ChordPlexPreferences 1\nd k%4 00\n",
        "ChordPlexPreferences 1\nd k%zz 00\n",
        "ChordPlexPreferences 1\ni4 a 1\ni4 a 2\n",
        "ChordPlexPreferences 1\nx a 1\n",
    };
    for (const char* contents : bad)
    {
        PreferenceMap values;
        // The entry from before the call shows that a refused store empties the map and leaves no
        // old or half-read values in it.
        values["left over"] = {};
        EXPECT_FALSE (PreferencesStore::parse (contents, values)) << contents;
        EXPECT_TRUE (values.empty()) << contents;
    }
}

TEST_F (PreferencesTest, NetworkManagerPortIsFixedWhateverIsStored)
{
    ASSERT_TRUE (CPG::SetTCPIPPort (1234));
    std::int16_t stored = 0;
    EXPECT_TRUE (CPG::PrefGetInt16 (L"CPVNM", L"TCPIPPort", stored));
    EXPECT_EQ (stored, 1234);
    std::uint16_t port = 0;
    // The setter does write the preference, but the getter answers 40987 without regard to it.
    EXPECT_TRUE (CPG::GetTCPIPPort (port));
    EXPECT_EQ (port, 40987);
}

TEST (MachineIdentity, FoldAddsEveryFourthByteWithoutCarries)
{
    std::uint8_t counting[16];
    for (int i = 0; i < 16; ++i)
        counting[i] = static_cast<std::uint8_t> (i);
    // The lowest byte of the result is the sum of bytes 0, 4, 8 and 12: 24, or 0x18. The bytes
    // above it are 28, 32 and 36 in the same way.
    EXPECT_EQ (CPG::FoldUUIDToMachineID (counting), 0x24201C18u);

    std::uint8_t full[16];
    std::fill (std::begin (full), std::end (full), 0xFF);
    // 4 x 255 is 0x3FC, and each byte keeps 0xFC of it. With carries, the 3 would spill into the
    // byte above.
    EXPECT_EQ (CPG::FoldUUIDToMachineID (full), 0xFCFCFCFCu);
}

TEST (SystemText, VersionTextsFollowTheReleaseRanges)
{
    // The rows sit at the ends of the ranges. 5 and 24 agree with adding 6. 26 and 255 agree with
    // subtracting 30 within a byte: 26 - 30 = -4, which reads 252. From 256 to 4352 the number is
    // the low byte plus one, so 511, with a low byte of 255, wraps to 0.
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0, "V?"},          {4, "V?"},           {5, "RC2.0(11)"}, {24, "RC2.0(30)"}, {25, "RC3.0(1)"},
        {26, "RC3.0(252)"}, {255, "RC3.0(225)"}, {256, "1.0(1)"},  {511, "1.0(0)"},   {4352, "1.0(1)"},
        {4353, "1.2(6)"},   {4614, "1.2(6)"},    {4615, "V?"},     {0xFFFF, "V?"},
    };
    for (auto& [version, text] : cases)
        EXPECT_STREQ (CPG::VersionToText (version).GetText(), text) << version;
}

TEST (SystemText, SystemVersionComesFromOsReleaseElseUname)
{
    char path[] = "/tmp/vimo-os-release-XXXXXX";
    const int fd = mkstemp (path);
    ASSERT_GE (fd, 0);
    // ID stands after VERSION_ID here, yet comes first in the result, so the order of lines does
    // not matter; the quotes are dropped.
    const std::string contents = "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n";
    ASSERT_EQ (write (fd, contents.data(), contents.size()), static_cast<ssize_t> (contents.size()));
    close (fd);
    EXPECT_EQ (vimo::posix::systemVersionText (path), "debian12");
    unlink (path);

    utsname names{};
    ASSERT_EQ (uname (&names), 0);
    // Without the file, the text is the system name and release from uname, joined with no
    // separator.
    EXPECT_EQ (vimo::posix::systemVersionText ("/nonexistent/os-release"), std::string (names.sysname) + names.release);
    EXPECT_FALSE (CPG::GetOSVersionText().IsEmpty());
}

TEST (MinimalStandardRandom, FirstStepFromOneAndNoStuckOrZeroDivisorStates)
{
    // Seed and Next are static and share one state, so each check seeds first. The argument of
    // Next limits the result; with the modulus as the limit, the state comes out whole, here 1 x
    // 16807.
    CPG::CMinimalStandardRandom::Seed (1);
    EXPECT_EQ (CPG::CMinimalStandardRandom::Next (0x7FFFFFFF), 16807u);

    // A negative seed (a millisecond clock past 2^31) steps as it stands:
    // 16807 x -1, made positive by adding the modulus.
    CPG::CMinimalStandardRandom::Seed (-1);
    EXPECT_EQ (CPG::CMinimalStandardRandom::Next (0x7FFFFFFF), 0x7FFFFFFFu - 16807u);
    CPG::CMinimalStandardRandom::Seed (-2);
    EXPECT_EQ (CPG::CMinimalStandardRandom::Next (0x7FFFFFFF), 0x7FFFFFFFu - 2 * 16807u);

    // Seeds 0 and the modulus would pin the plain generator to one value.
    for (std::int32_t seed : {0, 0x7FFFFFFF, -1})
    {
        CPG::CMinimalStandardRandom::Seed (seed);
        // A limit of 0 must not lead to a division by zero. Two equal results in a row would mean
        // that the state no longer moves.
        const auto a = CPG::CMinimalStandardRandom::Next (0);
        const auto b = CPG::CMinimalStandardRandom::Next (0);
        EXPECT_NE (a, b) << seed;
        EXPECT_GT (a, 0u);
        EXPECT_LT (a, 0x7FFFFFFFu);
    }
    // These draws go on from the state that the last seed, -1, left behind.
    for (int i = 0; i < 100; ++i)
        EXPECT_LT (CPG::CMinimalStandardRandom::Next (6), 6u);
}
