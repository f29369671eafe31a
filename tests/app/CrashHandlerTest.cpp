/*
 * Checks the crash reporter by really crashing: death tests fork a child that installs the handler
 * and then dies by a signal, and the parent reads the report the child left in a shared temporary
 * folder. Further tests cover a stack overflow, the rotation of older reports, the notice printed
 * at the next start, and folders that cannot be used. The expected exit is the signal itself, so a
 * handler that swallowed the crash or exited normally would fail.
 */
#include "platform/crash/CrashHandler.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <unistd.h>

namespace
{

TEST (CrashHandler, fatalSignalWritesABacktraceAndStillKillsTheProcess)
{
    // The fast style forks and carries on, so the child writes to the folder the parent made; the
    // threadsafe style would rerun the test in a new process, which makes its own folder.
    GTEST_FLAG_SET (death_test_style, "fast");
    vimo::test::TemporaryFolder folder;
    const auto path = folder.get().getFullPathName().toStdString();

    EXPECT_EXIT (
        {
            vimo::startCrashReporting ("vimo-test", path);
            std::raise (SIGSEGV);
        },
        ::testing::KilledBySignal (SIGSEGV), "");

    const auto report = folder.file ("crash-report.txt").loadFileAsString();
    EXPECT_TRUE (report.contains ("service: vimo-test")) << report;
    EXPECT_TRUE (report.contains ("signal: " + juce::String (SIGSEGV))) << report;
    EXPECT_TRUE (report.contains ("backtrace:")) << report;
    // The search yields an empty string when the heading is absent, so this needs at least one
    // character after it.
    EXPECT_GT (report.fromFirstOccurrenceOf ("backtrace:\n", false, false).length(), 0);
}

// Never true at run time, so the compiler cannot see the recursion is endless.
volatile std::size_t recursionLimit = SIZE_MAX;

// Uses up a kilobyte or more per call. The volatile frame is read after the inner call returns, so
// the frame has to stay alive and the recursion cannot become a loop.
std::size_t overflowTheStack (std::size_t depth)
{
    volatile char frame[1024];
    frame[0] = (char)depth;
    if (depth == recursionLimit)
        return 0;
    return overflowTheStack (depth + 1) + (std::size_t)frame[0];
}

TEST (CrashHandler, aStackOverflowStillWritesAReport)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's own handler takes stack overflows";
#endif
    GTEST_FLAG_SET (death_test_style, "fast");
    vimo::test::TemporaryFolder folder;
    const auto path = folder.get().getFullPathName().toStdString();

    EXPECT_EXIT (
        {
            vimo::startCrashReporting ("vimo-test", path);
            std::exit ((int)overflowTheStack (0));
        },
        ::testing::KilledBySignal (SIGSEGV), "");

    const auto report = folder.file ("crash-report.txt").loadFileAsString();
    EXPECT_TRUE (report.contains ("signal: " + juce::String (SIGSEGV))) << report;
    EXPECT_GT (report.fromFirstOccurrenceOf ("backtrace:\n", false, false).length(), 0) << report;
}

// Each crash keeps the ones before, up to a few, and never writes through a
// link someone left in the report's place.
TEST (CrashHandler, reportsAreKeptNewestFirstAndLinksAreNotFollowed)
{
    GTEST_FLAG_SET (death_test_style, "fast");
    vimo::test::TemporaryFolder folder, elsewhere;
    const auto path = folder.get().getFullPathName().toStdString();
    const auto victim = elsewhere.file ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("precious"));
    ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(),
                          folder.file ("crash-report.txt").getFullPathName().toRawUTF8()),
               0);

    // Seven crashes leave five files: SIGABRT is the newest, then SIGFPE, SIGBUS, SIGSEGV and
    // SIGILL as number 4, while the first SIGBUS and SIGFPE have been dropped.
    const int signals[] = {SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGFPE, SIGABRT};
    for (const auto signalNumber : signals)
        EXPECT_EXIT (
            {
                vimo::startCrashReporting ("vimo-test", path);
                std::raise (signalNumber);
            },
            ::testing::KilledBySignal (signalNumber), "");

    EXPECT_EQ (victim.loadFileAsString(), "precious");
    EXPECT_FALSE (folder.file ("crash-report.txt").isSymbolicLink());
    EXPECT_TRUE (folder.file ("crash-report.txt").loadFileAsString().contains ("signal: " + juce::String (SIGABRT)));
    EXPECT_TRUE (folder.file ("crash-report.1.txt").loadFileAsString().contains ("signal: " + juce::String (SIGFPE)));
    EXPECT_TRUE (folder.file ("crash-report.4.txt").loadFileAsString().contains ("signal: " + juce::String (SIGILL)));
    EXPECT_FALSE (folder.file ("crash-report.5.txt").exists());
}

TEST (CrashHandler, theNextStartSaysOnceWhereTheReportIs)
{
    vimo::test::TemporaryFolder folder;
    const auto path = folder.get().getFullPathName().toStdString();
    EXPECT_FALSE (vimo::announcePreviousCrash (path));

    ASSERT_TRUE (folder.file ("crash-report.txt").replaceWithText ("VIMO crash report\n"));
    // Started after the silent first call and spanning both later ones, so the exact single line
    // below also proves the second call prints nothing.
    testing::internal::CaptureStderr();
    EXPECT_TRUE (vimo::announcePreviousCrash (path));
    EXPECT_FALSE (vimo::announcePreviousCrash (path));
    const auto printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ (printed, "VIMO: the last run crashed; its report is " + path + "/crash-report.txt\n");
}

TEST (CrashHandler, missingFolderInstallsNothing)
{
    // These calls run in the test process itself, so a handler installed by mistake would outlive
    // the test.
    EXPECT_FALSE (vimo::startCrashReporting ("vimo-test", "/nonexistent/vimo-crash-folder"));
    EXPECT_FALSE (vimo::startCrashReporting ("vimo-test", ""));
}

} // namespace
