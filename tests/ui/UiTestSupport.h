/*
 * Gives UI tests a recording listener, a scoped global document, a display check that can skip a
 * test, and hand-made mouse events that need no real pointer input.
 */
#pragma once

#include "engine/AccessPoints.h"
#include "engine/GestureConfig.h"
#include "engine/GestureConfigListener.h"
#include "engine/VimoDocument.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace vimo::test
{

// Keeps every configuration it is handed, in order.
class RecordingConfigListener : public GestureConfigListener
{
public:
    void gestureConfigChanged (const GestureConfig& config) override { received.push_back (config); }
    std::vector<GestureConfig> received;
};

// A current document for the code under test, cleared again afterwards.
class CurrentDocument
{
public:
    CurrentDocument() { AccessPoints::setDocument (&document); }
    // The destructor body runs before the member document is destroyed, so AccessPoints is reset
    // while its pointer is still valid.
    ~CurrentDocument() { AccessPoints::reset(); }
    VimoDocument document;
};

inline bool hasDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    // A variable set to the empty string counts as no display, just like an unset one.
    return display != nullptr && *display != 0;
}

// A macro because GTEST_SKIP returns from the function it stands in, so use it directly in a test
// body or SetUp.
#define VIMO_UI_REQUIRE_DISPLAY()                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if (! vimo::test::hasDisplay())                                                                                \
            GTEST_SKIP() << "no display";                                                                              \
    } while (false)

// A mouse event on c at pos, pressed at downPos (both in c's coordinates).
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos)
{
    const auto now = juce::Time::getCurrentTime();
    // Press and event share one time stamp, and the last argument marks a drag: pressed at (10,
    // 10), an event at (10, 10) is a click and one at (14, 10) a drag.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, downPos, now, 1, pos != downPos);
}

} // namespace vimo::test
