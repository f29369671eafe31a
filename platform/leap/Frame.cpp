/*
 * Builds a frame's shared, constant contents and reads them, with empty lists taking their place
 * for an invalid frame.
 */
#include "platform/leap/Frame.h"

namespace Leap
{

namespace
{
const HandList noHands;
const GestureList noGestures;
} // namespace

Frame::Frame (std::int64_t idToUse, std::int64_t timestampMicros, HandList hands, GestureList gestures)
    : contents (std::make_shared<const Contents> (
          Contents{idToUse, timestampMicros, std::move (hands), std::move (gestures)}))
{
}

// The reference points into the shared contents, so it holds only as long as some frame still
// shares them.
const HandList& Frame::hands() const noexcept
{
    return contents != nullptr ? contents->hands : noHands;
}

const GestureList& Frame::gestures() const noexcept
{
    return contents != nullptr ? contents->gestures : noGestures;
}

Hand Frame::hand (std::int32_t handId) const noexcept
{
    for (const auto& h : hands())
        if (h.id() == handId)
            return h;
    return {};
}

} // namespace Leap
