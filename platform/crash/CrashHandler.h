#pragma once

// A local crash handler: on a fatal signal it writes the signal and a
// backtrace into a file of the given folder, then lets the process die as it
// would have. Nothing leaves the machine. The handler runs on a stack of its
// own, so a stack overflow of the starting thread is reported too; the last
// few reports are kept, the newest as crash-report.txt.

#include <string>

namespace vimo
{

// How many reports are kept: crash-report.txt, then crash-report.1.txt and on.
constexpr int keptCrashReports = 5;

// Message thread, once at start-up; no lock. Returns false when the folder
// cannot be used (then no handler is installed). A second call replaces the
// report location. Announces a report left by an earlier run (see below).
bool startCrashReporting (const std::string& serviceIdentifier, const std::string& folder);

// Any thread; no lock. When the folder holds a report not announced before,
// prints one line to the standard error saying where it is and returns true.
bool announcePreviousCrash (const std::string& folder);

// The file a crash would be written to; empty before a successful start.
std::string getCrashReportPath();

} // namespace vimo
