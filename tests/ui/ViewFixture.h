#pragma once

#include "engine/AccessPoints.h"
#include "engine/GestureQueue.h"
#include "engine/VimoDocument.h"
#include "ui/GesturesViewComponent.h"

#include <gtest/gtest.h>

#include <memory>

namespace vimo::test
{

// A live view over a document of its own, with the display scale and the
// foreground answer in the test's hands.
class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        document = std::make_unique<VimoDocument>();
        AccessPoints::setDocument (document.get());
        view = std::make_unique<GesturesViewComponent> (queue, nullptr);
        view->setDisplayScaleSource ([this] (juce::Point<int>) { return scale; });
        view->setForegroundPredicate ([this] { return foreground.load(); });
        view->setVisible (true);
    }

    void TearDown() override
    {
        view.reset();
        AccessPoints::reset();
        document.reset();
    }

    // Every pose of every kind of both hands outputs (OSC), so all cells light
    // in their value's colour.
    GestureConfigMap allActive() const
    {
        GestureConfigMap map;
        for (int hand : {1, 2})
            for (int pose : {0x10, 0x20})
                for (int kind = 0x100; kind <= 0xA00; kind += 0x100)
                {
                    GestureConfig config (hand, pose, kind);
                    config.channel = GestureConfig::oscChannel;
                    map[config.getGestureId()] = config;
                }
        return map;
    }

    double scale = 1.0;
    std::atomic<bool> foreground{true};
    GestureQueue queue;
    std::unique_ptr<VimoDocument> document;
    std::unique_ptr<GesturesViewComponent> view;
};

} // namespace vimo::test
