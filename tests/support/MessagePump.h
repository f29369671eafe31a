#pragma once

#include <functional>

namespace vimo::test
{

// Runs the message loop on the calling (message) thread for up to timeoutMs,
// returning early once done() is true. Returns done().
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 2000);

// Runs the message loop for a fixed time, delivering whatever was posted.
void pumpMessages (int ms = 20);

} // namespace vimo::test
