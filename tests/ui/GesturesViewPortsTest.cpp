/*
 * Sends values through a ChordPlexOutputPort and checks that a live view shows them in its bars.
 * The port runs on a stub network, so no real stack is needed. Document, queue and port are
 * registered with AccessPoints before the view is built, and the nested scopes destroy the view
 * before the port, and the port before the document and queue.
 */
#include "engine/AccessPoints.h"
#include "engine/ChordPlexOutputPort.h"
#include "engine/GestureQueue.h"
#include "engine/VimoDocument.h"
#include "ui/GesturesViewComponent.h"

#include <gtest/gtest.h>

namespace
{
using namespace vimo;

// A stack that takes every value.
class TakingNetwork : public ChordPlexNetwork
{
public:
    bool publish (Events&) override { return true; }
    void shutdown() override {}
    std::uint32_t sendValue (GestureId, std::uint16_t) override { return 0; }
    std::uint32_t learn (GestureId) override { return 0; }
    void stopLearn() override {}
    bool isLearning() override { return false; }
    ChordPlexDestination getDestination (GestureId) override { return {}; }
    void addDestination (GestureId, const ChordPlexDestination&) override {}
    void removeAllDestinations (GestureId) override {}
    ChordPlexAssignment getAssignment (GestureId) override { return {}; }
    void assign (GestureId, const ChordPlexAssignment&) override {}
    void resetAssignment (GestureId) override {}
};

TEST (GesturesViewPorts, valuesTheChordPlexPortSendsShowInTheBarsWhileTheViewLives)
{
    constexpr GestureId leftOpenX = handLeft | opennessOpen | gesturePositionX;
    VimoDocument document;
    GestureQueue queue;
    AccessPoints::reset();
    AccessPoints::setDocument (&document);
    AccessPoints::setGestureQueue (&queue);
    {
        ChordPlexOutputPort port ([] { return std::make_unique<TakingNetwork>(); });
        port.getImpl().stop();
        AccessPoints::setChordPlexOutputPort (&port);

        GestureConfig config ((int)handLeft, (int)opennessOpen, (int)gesturePositionX);
        config.channel = GestureConfig::chordPlexChannel;
        // The document has to know the configuration before it computes the active gestures that
        // the port receives on the next line.
        document.gestureConfigChanged (config);
        port.getImpl().activeGesturesChanged (&document, document.computeActiveGestures());

        const int bar = HandValueBars::slotFor ((int)handLeft, (int)opennessOpen, (int)gesturePositionX);
        {
            GesturesViewComponent view (queue, nullptr);
            // The full value 1.0 arrives as 65535, the top of the 16-bit range. The mode check
            // shows that it came as a ChordPlex value and not as MIDI or OSC.
            port.processGesture (leftOpenX, 1.0);
            EXPECT_EQ (view.getValueBars ((int)handLeft).getMode (bar), HandValueBars::sixteenBit);
            EXPECT_EQ (view.getValueBars ((int)handLeft).getValue (bar), 65535.0f);
        }
        // The view has left the port's listeners: the next value reaches no one.
        port.processGesture (leftOpenX, 0.5);
        // The port is destroyed at the end of this scope, so its pointer must be withdrawn first
        // or AccessPoints would be left with a dangling one.
        AccessPoints::setChordPlexOutputPort (nullptr);
    }
    // Document and queue are locals too, and must not stay registered for the next test.
    AccessPoints::reset();
}
} // namespace
