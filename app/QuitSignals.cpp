#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace vimo
{

namespace
{
constexpr int quitSignals[] = {SIGTERM, SIGHUP};

std::atomic<int> signalPipe{-1};

void onQuitSignal (int signalNumber)
{
    const int savedErrno = errno;
    const char byte = (char)signalNumber;
    if (const int fd = signalPipe.load(); fd >= 0)
        juce::ignoreUnused (::write (fd, &byte, 1)); // a full pipe already holds a quit
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> quitFunction) : quit (std::move (quitFunction))
{
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the default action stays: no worse than before
    readFd = fds[0];
    writeFd = fds[1];
    signalPipe.store (writeFd);

    juce::LinuxEventLoop::registerFdCallback (readFd, [this] (int) { drain(); });

    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    // A second signal of the same kind takes the default action, so a quit
    // that hangs can still be ended the usual way.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (auto signalNumber : quitSignals)
        ::sigaction (signalNumber, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (readFd < 0)
        return;

    for (auto signalNumber : quitSignals)
        std::signal (signalNumber, SIG_DFL);
    signalPipe.store (-1);
    juce::LinuxEventLoop::unregisterFdCallback (readFd);
    ::close (readFd);
    ::close (writeFd);
}

void QuitSignals::drain()
{
    char bytes[16];
    bool received = false;
    while (::read (readFd, bytes, sizeof (bytes)) > 0)
        received = true;
    if (received && quit)
        quit();
}

} // namespace vimo
