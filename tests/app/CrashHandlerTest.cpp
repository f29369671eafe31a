#include "platform/crash/CrashHandler.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{

TEST (CrashHandler, fatalSignalWritesABacktraceAndStillKillsTheProcess)
{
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
    EXPECT_GT (report.fromFirstOccurrenceOf ("backtrace:\n", false, false).length(), 0);
}

TEST (CrashHandler, missingFolderInstallsNothing)
{
    EXPECT_FALSE (vimo::startCrashReporting ("vimo-test", "/nonexistent/vimo-crash-folder"));
    EXPECT_FALSE (vimo::startCrashReporting ("vimo-test", ""));
}

} // namespace
