#include "platform/crash/CrashHandler.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vimo
{

namespace
{
// Prepared before any crash, since the handler may not allocate. Index 0 is
// crash-report.txt, index i crash-report.i.txt.
char reportPaths[keptCrashReports][4096];
char reportHeader[512];

// Big enough for the backtrace calls; a stack overflow leaves none of its own.
alignas (16) char alternateStack[256 * 1024];

const char* const seenStampName = ".crash-report-seen";

std::string reportPathIn (const std::string& folder, int index)
{
    return folder + (index == 0 ? "/crash-report.txt" : "/crash-report." + std::to_string (index) + ".txt");
}

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void writeText (int fd, const char* text)
{
    auto length = std::strlen (text);
    while (length > 0)
    {
        const auto written = ::write (fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= (size_t)written;
    }
}

void writeNumber (int fd, int value)
{
    char digits[16];
    int n = 0;
    auto v = (unsigned)(value < 0 ? -value : value);
    do
    {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 15);
    if (value < 0)
        digits[n++] = '-';
    char text[17];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = 0;
    writeText (fd, text);
}

void onFatalSignal (int signalNumber)
{
    // Older reports move up one place; the oldest goes.
    ::unlink (reportPaths[keptCrashReports - 1]);
    for (int i = keptCrashReports - 1; i > 0; --i)
        ::rename (reportPaths[i - 1], reportPaths[i]);

    // A new file of our own: never through a link, never into an existing file.
    const int fd = ::open (reportPaths[0], O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
        writeText (fd, reportHeader);
        writeText (fd, "signal: ");
        writeNumber (fd, signalNumber);
        writeText (fd, "\nbacktrace:\n");
        void* frames[64];
        const int count = ::backtrace (frames, 64);
        ::backtrace_symbols_fd (frames, count, fd);
        ::close (fd);
    }

    // Die of the same signal, so the exit status stays truthful.
    std::signal (signalNumber, SIG_DFL);
    ::raise (signalNumber);
}
} // namespace

bool startCrashReporting (const std::string& serviceIdentifier, const std::string& folder)
{
    struct stat info
    {
    };
    if (folder.empty() || ::stat (folder.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return false;

    const auto header = "VIMO crash report\nservice: " + serviceIdentifier + "\n";
    if (reportPathIn (folder, keptCrashReports - 1).size() >= sizeof (reportPaths[0]) ||
        header.size() >= sizeof (reportHeader))
        return false;

    announcePreviousCrash (folder);

    // Loads the unwinder now; the first backtrace call may allocate.
    void* warmUp[1];
    ::backtrace (warmUp, 1);

    for (int i = 0; i < keptCrashReports; ++i)
    {
        const auto path = reportPathIn (folder, i);
        std::memcpy (reportPaths[i], path.c_str(), path.size() + 1);
    }
    std::memcpy (reportHeader, header.c_str(), header.size() + 1);

    // Only for this thread, the one that parses documents and settings.
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof (alternateStack);
    const bool ownStack = ::sigaltstack (&stack, nullptr) == 0;

    struct sigaction action
    {
    };
    action.sa_handler = onFatalSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESETHAND | (ownStack ? SA_ONSTACK : 0);
    for (auto signalNumber : fatalSignals)
        ::sigaction (signalNumber, &action, nullptr);
    return true;
}

bool announcePreviousCrash (const std::string& folder)
{
    const auto report = reportPathIn (folder, 0);
    const auto stamp = folder + "/" + seenStampName;

    struct stat reportInfo
    {
    }, stampInfo{};
    if (::lstat (report.c_str(), &reportInfo) != 0 || ! S_ISREG (reportInfo.st_mode))
        return false;

    const bool seen =
        ::lstat (stamp.c_str(), &stampInfo) == 0 && (stampInfo.st_mtim.tv_sec > reportInfo.st_mtim.tv_sec ||
                                                     (stampInfo.st_mtim.tv_sec == reportInfo.st_mtim.tv_sec &&
                                                      stampInfo.st_mtim.tv_nsec >= reportInfo.st_mtim.tv_nsec));
    if (seen)
        return false;

    std::fprintf (stderr, "VIMO: the last run crashed; its report is %s\n", report.c_str());
    std::fflush (stderr);

    const int fd = ::open (stamp.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
        ::futimens (fd, nullptr);
        ::close (fd);
    }
    return true;
}

std::string getCrashReportPath()
{
    return reportPaths[0];
}

} // namespace vimo
