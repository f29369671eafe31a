#include "app/WebLink.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/wait.h>

namespace
{
using namespace vimo;

// Puts a stand-in xdg-open first on the PATH for the test's duration.
struct WebLinkTest : testing::Test
{
    void SetUp() override
    {
        previousPath = std::getenv ("PATH");
        auto opener = folder.file ("xdg-open");
        // Writes under a temporary name and renames it, so the polling test never sees a
        // half-written file.
        opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" +
                                    folder.file ("opened").getFullPathName() + ".tmp\"\nmv \"" +
                                    folder.file ("opened").getFullPathName() + ".tmp\" \"" +
                                    folder.file ("opened").getFullPathName() + "\"\n",
                                false, false, "\n");
        opener.setExecutePermission (true);
        ::setenv ("PATH", (folder.get().getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }
    void TearDown() override { ::setenv ("PATH", previousPath.toRawUTF8(), 1); }

    bool noChildLeft()
    {
        int status = 0;
        // ECHILD means no children at all, running or dead; a running one would give 0.
        return ::waitpid (-1, &status, WNOHANG) == -1 && errno == ECHILD;
    }

    test::TemporaryFolder folder;
    juce::String previousPath;
};

TEST_F (WebLinkTest, theAddressReachesTheOpenerAsOneArgumentAndNoDeadChildStays)
{
    // A shell would act on the semicolon, ampersand and $(echo).
    const juce::URL url ("https://vimo.example.com/vimo?q=a;b&c=$(echo)");
    EXPECT_TRUE (WebLink::open (url));
    EXPECT_TRUE (noChildLeft());

    const auto opened = folder.file ("opened");
    // Gives up after about two seconds.
    for (int i = 0; i < 200 && ! opened.existsAsFile(); ++i)
        juce::Thread::sleep (10); // the opener runs detached: there is nothing to wait on
    juce::StringArray lines;
    opened.readLines (lines);
    ASSERT_GE (lines.size(), 2);
    EXPECT_EQ (lines[0], "1");
    EXPECT_EQ (lines[1], url.toString (true));
}

TEST_F (WebLinkTest, aMissingOpenerIsSilentAndLeavesNothingBehind)
{
    ::setenv ("PATH", "/nonexistent", 1);
    WebLink::open (juce::URL ("https://vimo.example.com"));
    EXPECT_TRUE (noChildLeft());
    EXPECT_FALSE (WebLink::open (juce::URL()));
}

} // namespace
