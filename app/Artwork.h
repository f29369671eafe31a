#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// The program's own pictures: the emblem, the ChordPlex mark and the hands are
// SVG drawings under resources/artwork built into the program; the small icons,
// arrows and tour pictures are drawn here. Message thread.
class Artwork
{
public:
    // The circular emblem, square, of the given side.
    static juce::Image createLogo (int side);
    // The ChordPlex word mark over its triangular emblem, 588 x 675.
    static juce::Image createChordPlexLogo();
    // A white hand with a dark outline, about 595 x 697 units.
    static std::unique_ptr<juce::Drawable> createHandIcon (bool leftHand, bool open);
    // 88 x 88: a black disc with the light symbol of one OSC-paths group (0-9).
    static juce::Image createGestureKindIcon (int group);
    // 42 x 137: a grey arrow; lighter for the mouse-over state.
    static juce::Image createArrow (bool pointsRight, bool highlighted);
    // 1282 x 1047: the picture of one quick-start step (0-3).
    static juce::Image createQuickStartPicture (int step, bool windowsStyle);
};

} // namespace vimo
