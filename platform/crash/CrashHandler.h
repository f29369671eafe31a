#pragma once

// A local crash handler: on a fatal signal it writes the signal and a
// backtrace into a file of the given folder, then lets the process die as it
// would have. Nothing leaves the machine.

#include <string>

namespace vimo
{

// Message thread, once at start-up; no lock. Returns false when the folder
// cannot be used (then no handler is installed). A second call replaces the
// report location.
bool startCrashReporting (const std::string& serviceIdentifier, const std::string& folder);

// The file a crash would be written to; empty before a successful start.
std::string getCrashReportPath();

} // namespace vimo
