#pragma once

#include <string>

namespace vimo::posix
{

// Names the running system and its version in one word, for peers to show:
// the distribution's ID and VERSION_ID from os-release ("debian12"), else
// uname's system name and release ("Linux6.1.0"). Any thread.
std::string systemVersionText (const char* osReleasePath = "/etc/os-release");

} // namespace vimo::posix
