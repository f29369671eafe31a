#pragma once

#include <cstdlib>
#include <cstring>

// Window tests need an X display (scripts/with-display.sh gives one); without
// it they skip instead of crashing inside the window system. Under CI
// (CI set, as .ci/run does) a missing display is a broken set-up, and the
// window tests fail rather than pass unseen.
#define VIMO_REQUIRE_DISPLAY()                                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        const char* display = std::getenv ("DISPLAY");                                                                 \
        if (display == nullptr || *display == 0)                                                                       \
        {                                                                                                              \
            const char* ci = std::getenv ("CI");                                                                       \
            if (ci != nullptr && *ci != 0 && std::strcmp (ci, "false") != 0 && std::strcmp (ci, "0") != 0)             \
                GTEST_FAIL() << "no display under CI: run the window tests through scripts/with-display.sh";           \
            GTEST_SKIP() << "no display";                                                                              \
        }                                                                                                              \
    } while (false)
