/*
 * Passes three values of one hand pose on, first to the processor under full gesture ids, then to
 * the display's cells.
 */
#include "engine/Gesture.h"

#include "engine/GestureCell.h"
#include "engine/GestureDisplay.h"
#include "engine/GestureProcessor.h"

namespace vimo
{

void Gesture::processValues (GestureProcessor& processor, const std::uint32_t (&kinds)[3],
                             const double (&values)[3]) const
{
    const auto prefix = static_cast<GestureId> (hand) | static_cast<GestureId> (openness);

    for (int i = 0; i < 3; ++i)
        processor.processGesture (prefix | kinds[i], values[i]);
}

void Gesture::displayValues (GestureDisplay& display, const std::uint32_t (&kinds)[3], const double (&values)[3]) const
{
    // Cells are looked up by hand and kind only, so open and closed share one; setValue gets the
    // openness separately.
    display.setHandOpenness (hand, openness);

    for (int i = 0; i < 3; ++i)
        if (auto* cell = display.getRenderer (static_cast<GestureId> (hand) | kinds[i]))
            cell->setValue (hand, openness, values[i]);
}

} // namespace vimo
