#pragma once

#include <functional>

namespace vimo
{

// Turns SIGTERM and SIGHUP (logout, `kill`, service managers) into a quit
// through the message loop, as the framework already does for SIGINT. The
// signal handler only writes a byte to a pipe; the message thread reads it and
// calls the quit function there, never inside the handler. A second signal
// of a kind ends the process at once. One object at a time.
class QuitSignals
{
public:
    // Message thread. Installs the handlers; the quit function runs on the
    // message thread for each signal that arrives while the object lives.
    explicit QuitSignals (std::function<void()> quitFunction);

    // Message thread. Gives both signals back their default action.
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    void drain();

    std::function<void()> quit;
    int readFd = -1, writeFd = -1;
};

} // namespace vimo
