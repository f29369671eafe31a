#pragma once

#include "platform/leap/FrameSource.h"

#include <istream>
#include <string>
#include <vector>

namespace Leap
{

// A recorded performance in text, one event per line. Blank lines and lines
// starting with '#' are skipped. Times are device microseconds and never
// decrease from one event to the next.
//
//   connect <time>
//   disconnect <time>
//   invalid <time>                                   a frame marked invalid
//   frame <time> <hands> <hand>... <swipes> <swipe>...
//     hand:  <id> <L|R> <px> <py> <pz> <dx> <dy> <dz> <nx> <ny> <nz> <fingers> <finger>...
//     finger: <type 0 thumb .. 4 pinky> <fx> <fy> <fz>     (the extended fingers only)
//     swipe: <id> <start|update|stop> <dx> <dy> <dz>
//
// Positions are millimetres, directions and the palm normal vectors. At most
// 4 hands, 5 fingers and 4 swipes per frame; ids 0..2147483647; every number
// finite and within +-100000. A bad line is reported with its number and
// skipped; the rest still plays.
class FrameFile
{
public:
    static constexpr int maxHands = 4;
    static constexpr int maxSwipes = 4;
    static constexpr std::size_t maxLineLength = 4096;
    static constexpr std::size_t maxEvents = 1000000;
    static constexpr std::streamoff maxFileBytes = 64 * 1024 * 1024;

    struct Problem
    {
        int line;
        std::string reason;
    };

    static FrameFile parse (std::istream& input);
    static FrameFile parseText (const std::string& text);

    // False, with the reason, when the file cannot be opened or is too large.
    static bool load (const std::string& path, FrameFile& result, std::string& error);

    // Times made relative to the first event.
    const std::vector<SourceEvent>& getEvents() const noexcept { return events; }
    const std::vector<Problem>& getProblems() const noexcept { return problems; }

private:
    std::vector<SourceEvent> events;
    std::vector<Problem> problems;
};

// Replays a recorded file once, with its own timing.
class FrameFileSource : public FrameSource
{
public:
    FrameFileSource (FrameFile fileToPlay, std::string nameToShow);

    bool next (SourceEvent& event) override;
    std::string describe() const override { return "recorded frames from " + name; }

private:
    const FrameFile file;
    const std::string name;
    std::size_t position = 0;
};

} // namespace Leap
