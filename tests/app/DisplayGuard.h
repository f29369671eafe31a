#pragma once

#include <cstdlib>

// Window tests need an X display (scripts/with-display.sh gives one); without
// it they skip instead of crashing inside the window system.
#define VIMO_REQUIRE_DISPLAY()                                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        const char* display = std::getenv ("DISPLAY");                                                                 \
        if (display == nullptr || *display == 0)                                                                       \
            GTEST_SKIP() << "no display";                                                                              \
    } while (false)
