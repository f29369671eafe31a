#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// A label that holds an integer in its text and changes it by a vertical drag
// (more sensitive the further the mouse moves sideways) or by typing. The
// value is never kept apart from the text: it is always parsed from what the
// label shows, and each subclass brings every text into its display form.
// Message thread only.
class DragLabel : public juce::Label
{
public:
    // Takes over the source's name, text, focus order, font, justification,
    // editing flags and its text and editor colours; not its bounds or listeners.
    DragLabel (juce::Label& source, int minimum, int maximum, const juce::String& allowedCharacters);

    virtual juce::String getTextFromValue (int value) const;
    virtual int getValueFromText (const juce::String& text) const;

    int getValue() const { return getValueFromText (getText()); }
    int getMinimum() const noexcept { return minimum; }
    int getMaximum() const noexcept { return maximum; }

    // The signed change of one drag event, 0 when the mouse has not moved far
    // enough since the last step. dx and dy are measured from the drag start.
    static int getDragChange (int lastDragY, int dx, int dy) noexcept;

    // Skips leading white space, takes an optional "-", then decimal digits up
    // to the first other character; no digits give 0. Saturates at the int range.
    static int parseLeadingInteger (const juce::String& text) noexcept;
    // True when text is exactly how n is written ("012", "+5", "-0" are not).
    static bool isExactDecimal (const juce::String& text, int n);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void editorShown (juce::TextEditor*) override;
    // Commits through hideEditor, so that the display form is set while no
    // editor is open (setText would otherwise delete it inside its own callback).
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

private:
    const int minimum;
    const int maximum;
    const juce::String allowedCharacters;
    int lastDragY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragLabel)
};

} // namespace vimo
