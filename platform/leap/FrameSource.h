#pragma once

#include "platform/leap/Frame.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace Leap
{

// What a source plays to the controller, in order.
struct SourceEvent
{
    enum class Kind
    {
        frame,
        connect,
        disconnect,
        focusGained,
        focusLost
    };

    Kind kind = Kind::frame;
    // When to play it, in microseconds from the source's start; never decreasing.
    std::int64_t atMicros = 0;
    Frame frame; // for Kind::frame; may be an invalid frame
};

// Where frames come from: the synthetic performance, a recorded file, or
// nothing (tests inject). Called only from the controller's device thread.
class FrameSource
{
public:
    virtual ~FrameSource() {}

    // False when the source has nothing more to play.
    virtual bool next (SourceEvent& event) = 0;

    virtual std::string describe() const = 0;
};

// The recorded file named by VIMO_LEAP_FRAMES (or by the path given, when not
// empty), else the synthetic performance. The file's first problems are
// written to the log (standard error when null) with their line numbers, then
// one count of them all; a file that cannot be read or holds no valid frame
// is reported in one line and the performance plays instead.
std::unique_ptr<FrameSource> makeDefaultFrameSource (const std::string& framePath = {}, std::ostream* log = nullptr);

} // namespace Leap
