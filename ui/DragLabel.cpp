/*
 * Turns mouse drags and typed text into changes of an integer that lives in the label's text. A
 * drag runs mouseDown, then mouseDrag through getDragChange, then mouseUp; listeners hear of the
 * result at mouseUp, not at each step. Typing goes through the text editor, which is filtered when
 * it opens and closed by hideEditor on return.
 */
#include "ui/DragLabel.h"

#include <cstdlib>
#include <limits>

namespace vimo
{

DragLabel::DragLabel (juce::Label& source, int minimumValue, int maximumValue, const juce::String& allowed)
    : juce::Label (source.getName(), source.getText()), minimum (minimumValue), maximum (maximumValue),
      allowedCharacters (allowed)
{
    setExplicitFocusOrder (source.getExplicitFocusOrder());
    setFont (source.getFont());
    setJustificationType (source.getJustificationType());
    setEditable (source.isEditableOnSingleClick(), source.isEditableOnDoubleClick(),
                 source.doesLossOfFocusDiscardChanges());
    for (int id : {(int)juce::Label::textColourId, (int)juce::Label::textWhenEditingColourId,
                   (int)juce::Label::backgroundWhenEditingColourId, (int)juce::TextEditor::highlightColourId})
        setColour (id, source.findColour (id, false));
}

juce::String DragLabel::getTextFromValue (int value) const
{
    return juce::String (value);
}

int DragLabel::getValueFromText (const juce::String& text) const
{
    return parseLeadingInteger (text);
}

int DragLabel::parseLeadingInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    const bool negative = *p == '-';
    if (negative)
        ++p;

    long long value = 0;
    // The limit is one above the largest int, so "-2147483648" still negates to exactly the
    // smallest int. Clamping after each digit also keeps the product within long long, however
    // many digits follow.
    constexpr long long limit = (long long)std::numeric_limits<int>::max() + 1;
    for (; juce::CharacterFunctions::isDigit (*p); ++p)
        value = juce::jmin (limit, value * 10 + (int)(*p - '0'));

    if (negative)
        return (int)-value;
    return (int)juce::jmin (value, (long long)std::numeric_limits<int>::max());
}

bool DragLabel::isExactDecimal (const juce::String& text, int n)
{
    return text == juce::String (n);
}

// Upward movement gives a positive change. With dx 0 the threshold is 5, so the sixth pixel makes
// a step of 1; with dx 80, k is 8, the threshold 1 and the step 4.
int DragLabel::getDragChange (int lastY, int dx, int dy) noexcept
{
    const int diff = lastY - dy;
    const int k = std::abs (dx) / 10;
    const int threshold = juce::jmax (1, 5 - k);
    if (std::abs (diff) <= threshold)
        return 0;
    const int step = 1 + juce::jmax (0, k - 5);
    return diff > 0 ? step : -step;
}

void DragLabel::mouseDown (const juce::MouseEvent&)
{
    if (isEnabled())
        lastDragY = 0;
}

void DragLabel::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    const int dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
    const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    const int change = getDragChange (lastDragY, dx, dy);
    if (change == 0)
        return;

    const int next = juce::jlimit (minimum, maximum, getValue() + change);
    // Moved on only when a step is made, so slow movements smaller than the threshold add up.
    lastDragY = dy;
    setText (getTextFromValue (next), juce::dontSendNotification);
}

void DragLabel::mouseUp (const juce::MouseEvent&)
{
    // A plain click tells the listeners too, but never opens the editor.
    if (isEnabled())
        callChangeListeners();
}

void DragLabel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isEnabled())
        juce::Label::mouseDoubleClick (e);
}

juce::TextEditor* DragLabel::createEditorComponent()
{
    auto* editor = new juce::TextEditor (juce::String(), 0);
    editor->setInputRestrictions (4, allowedCharacters);
    return editor;
}

void DragLabel::editorShown (juce::TextEditor* editor)
{
    if (editor == nullptr)
        return;
    // Characters are filtered before upper-casing, so a lower-case letter survives only if
    // allowedCharacters contains it in lower case.
    editor->setText (editor->getText().retainCharacters (allowedCharacters).toUpperCase(), true);
    editor->selectAll();
}

void DragLabel::textEditorReturnKeyPressed (juce::TextEditor&)
{
    hideEditor (false);
}

} // namespace vimo
