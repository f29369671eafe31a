#include "platform/crash/CrashHandler.h"

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vimo
{

namespace
{
// Prepared before any crash, since the handler may not allocate.
char reportPath[4096];
char reportHeader[512];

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
    const int fd = ::open (reportPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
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

    const auto path = folder + "/crash-report.txt";
    const auto header = "VIMO crash report\nservice: " + serviceIdentifier + "\n";
    if (path.size() >= sizeof (reportPath) || header.size() >= sizeof (reportHeader))
        return false;

    // Loads the unwinder now; the first backtrace call may allocate.
    void* warmUp[1];
    ::backtrace (warmUp, 1);

    std::memcpy (reportPath, path.c_str(), path.size() + 1);
    std::memcpy (reportHeader, header.c_str(), header.size() + 1);

    struct sigaction action
    {
    };
    action.sa_handler = onFatalSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (auto signalNumber : fatalSignals)
        ::sigaction (signalNumber, &action, nullptr);
    return true;
}

std::string getCrashReportPath()
{
    return reportPath;
}

} // namespace vimo
