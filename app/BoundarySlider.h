#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// A two-thumb slider that shows one span of a hand's boundaries as 0 to 100 %
// of a fixed scale: document value = percentage × multiplier ÷ divisor + offset,
// multiplied before divided. Message thread only.
class BoundarySlider : public juce::Slider
{
public:
    struct Scale
    {
        double multiplier, divisor, offset;

        double toDocument (double percent) const noexcept { return percent * multiplier / divisor + offset; }
        double toPercent (double value) const noexcept { return (value - offset) * divisor / multiplier; }
    };

    static constexpr Scale positionXZ{2.5, 1.0, 0.0};          // 0 to 250 mm
    static constexpr Scale positionY{3.0, 1.0, 100.0};         // 100 to 400 mm
    static constexpr Scale halfTurn{1.5707963268, 100.0, 0.0}; // pitch, yaw: 0 to pi/2
    static constexpr Scale fullTurn{3.1415926536, 100.0, 0.0}; // roll: 0 to pi

    explicit BoundarySlider (Scale scale);

    // Message thread; no notification. Shown at the nearest 0.1 % step, clamped to the scale.
    void setDocumentRange (double minimum, double maximum);
    double getDocumentMinimum() const noexcept { return scale.toDocument (getMinValue()); }
    double getDocumentMaximum() const noexcept { return scale.toDocument (getMaxValue()); }

private:
    const Scale scale;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoundarySlider)
};

} // namespace vimo
