#pragma once

#include "platform/leap/FrameSource.h"

#include <chrono>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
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
// finite and within +-100000; times 0..maxTime. A bad line is reported with
// its number and skipped; the rest still plays.
class FrameFile
{
public:
    static constexpr int maxHands = 4;
    static constexpr int maxSwipes = 4;
    static constexpr std::size_t maxLineLength = 4096;
    static constexpr std::size_t maxEvents = 1000000;
    static constexpr std::int64_t maxFileBytes = 64 * 1024 * 1024;
    // Only the first problems are kept with their reasons; the rest are counted.
    static constexpr std::size_t maxKeptProblems = 20;
    // The device thread adds a time to its steady clock, which counts
    // nanoseconds in 64 bits; half that range stays for the clock's own reading.
    static constexpr std::int64_t maxTime =
        std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::duration::max()).count() / 2;

    struct Problem
    {
        int line;
        std::string reason; // printable text only
    };

    static FrameFile parse (std::istream& input);
    static FrameFile parseText (const std::string& text);

    // False, with the reason, when the path is not a regular file that can be
    // read, or holds more than maxFileBytes. Never blocks on a pipe or device.
    static bool load (const std::string& path, FrameFile& result, std::string& error);

    // Times made relative to the first event.
    const std::vector<SourceEvent>& getEvents() const noexcept { return events; }
    // The first maxKeptProblems problems.
    const std::vector<Problem>& getProblems() const noexcept { return problems; }
    // Every problem, kept or not.
    std::size_t getProblemCount() const noexcept { return problemCount; }
    // Whether any event is a valid frame, the only thing worth playing.
    bool hasValidFrame() const noexcept;

private:
    friend class FrameFileParser;

    std::vector<SourceEvent> events;
    std::vector<Problem> problems;
    std::size_t problemCount = 0;
};

// Printable ASCII as it stands, a backslash doubled, every other byte as \xNN;
// longer text is cut at maxChars and ends with "...". For messages that quote
// what came from outside.
std::string printableText (std::string_view text, std::size_t maxChars);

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
