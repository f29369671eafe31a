#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// The pictures of the mapping rows, drawn in code: a hand per slot (open with
// spread fingers, closed with fingers together; left hands with the thumb on
// the right), filled or as an outline, and the chain link of the link toggles.
// Message thread.
class HandDrawings
{
public:
    static constexpr float canvasWidth = 595.28f;
    static constexpr float canvasHeight = 697.323f;

    // slot 0 left open, 1 left closed, 2 right closed, 3 right open.
    static std::unique_ptr<juce::Drawable> createHand (int slot, bool filled);
    // 72 x 36, transparent around the link.
    static juce::Image createChainLink();

private:
    static juce::Path createHandShape (bool open);
};

} // namespace vimo
