/*
 * Settles where the frames come from and hands back a ready source: a path leads to loading, then
 * to logging the skipped lines, then to a check that something is playable. Every failure on that
 * way ends in the synthetic performance, so the caller does not get null.
 */
#include "platform/leap/FrameSource.h"

#include "platform/leap/FrameFile.h"
#include "platform/leap/SyntheticPerformance.h"

#include <cstdlib>
#include <iostream>

namespace Leap
{

std::unique_ptr<FrameSource> makeDefaultFrameSource (const std::string& framePath, std::ostream* log)
{
    std::string path = framePath;
    if (path.empty())
        if (const char* fromEnvironment = std::getenv ("VIMO_LEAP_FRAMES"))
            path = fromEnvironment;

    if (path.empty())
        return std::make_unique<SyntheticPerformance>();

    auto& out = log != nullptr ? *log : std::cerr;
    // The path comes from outside, so messages and describe() get this escaped form; load needs
    // the raw one.
    const auto shownPath = printableText (path, FrameFile::maxLineLength);
    const auto playInstead = [&out] (const std::string& why)
    {
        out << "Hand frames: " << why << "; playing the synthetic performance instead" << std::endl;
        return std::make_unique<SyntheticPerformance>();
    };

    FrameFile file;
    std::string error;
    if (! FrameFile::load (path, file, error))
        return playInstead (error);

    for (const auto& problem : file.getProblems())
        out << shownPath << ":" << problem.line << ": skipped: " << problem.reason << "\n";
    if (file.getProblemCount() > file.getProblems().size())
        out << shownPath << ": " << file.getProblemCount() << " lines skipped in all, the first "
            << file.getProblems().size() << " shown above\n";
    out.flush();

    // A file can load and still have had all its frame lines skipped, so this is tested
    // separately.
    if (! file.hasValidFrame())
        return playInstead (shownPath + " holds no valid frame");
    return std::make_unique<FrameFileSource> (std::move (file), shownPath);
}

} // namespace Leap
