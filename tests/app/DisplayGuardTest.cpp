/*
 * Runs the display guard with a changed environment, which a scoped helper restores afterwards.
 */
#include "tests/support/DisplayGuard.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
// Sets an environment variable, or removes it, for one scope.
class ScopedVariable
{
public:
    ScopedVariable (const char* variableName, const char* value) : name (variableName)
    {
        // Copied now, because setenv and unsetenv may invalidate the pointer from getenv.
        if (const char* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedVariable()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    // Not copied, so the caller's string must outlive the object.
    const char* name;
    std::optional<std::string> previous;
};

// A function of its own, as the guard returns from the function it sits in and
// EXPECT_FATAL_FAILURE cannot use the test's locals.
void requireDisplay()
{
    VIMO_REQUIRE_DISPLAY();
}

TEST (DisplayGuard, FailsInsteadOfSkippingUnderCiWithoutADisplay)
{
    const ScopedVariable display ("DISPLAY", nullptr);
    const ScopedVariable ci ("CI", "true");
    EXPECT_FATAL_FAILURE (requireDisplay(), "no display under CI");
}
} // namespace
