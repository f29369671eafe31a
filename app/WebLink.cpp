#include "app/WebLink.h"

#include <sys/wait.h>
#include <unistd.h>

namespace vimo
{

bool WebLink::open (const juce::URL& url)
{
    const auto address = url.toString (true).toStdString();
    if (address.empty())
        return false;

    // Fork twice: the middle child exits at once and is reaped here, so the
    // opener belongs to init and never lingers as a zombie of ours.
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        if (::fork() == 0)
        {
            ::setsid();
            const char* argv[] = {"xdg-open", address.c_str(), nullptr};
            ::execvp ("xdg-open", const_cast<char* const*> (argv));
            ::_exit (127);
        }
        ::_exit (0);
    }
    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

} // namespace vimo
