#include "platform/leap/FrameSource.h"

#include "platform/leap/FrameFile.h"
#include "platform/leap/SyntheticPerformance.h"

#include <cstdio>
#include <cstdlib>

namespace Leap
{

std::unique_ptr<FrameSource> makeDefaultFrameSource (const std::string& framePath)
{
    std::string path = framePath;
    if (path.empty())
        if (const char* fromEnvironment = std::getenv ("VIMO_LEAP_FRAMES"))
            path = fromEnvironment;

    if (! path.empty())
    {
        FrameFile file;
        std::string error;
        if (FrameFile::load (path, file, error))
        {
            for (const auto& problem : file.getProblems())
                std::fprintf (stderr, "%s:%d: skipped: %s\n", path.c_str(), problem.line, problem.reason.c_str());
            return std::make_unique<FrameFileSource> (std::move (file), path);
        }
        std::fprintf (stderr, "Hand frames: %s; playing the synthetic performance instead\n", error.c_str());
    }

    return std::make_unique<SyntheticPerformance>();
}

} // namespace Leap
