#pragma once

#include "engine/GestureId.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The scrolled content of the OSC paths page: ten gesture groups of four path
// editors. A commit (Return or focus loss) hands the editor's text to the
// current document as an undoable edit. Message thread only.
class OscPathsInnerComponent : public juce::Component, public juce::TextEditor::Listener
{
public:
    static constexpr int numGroups = 10;

    OscPathsInnerComponent();
    ~OscPathsInnerComponent() override;

    // Message thread. Null for an id with no editor.
    juce::TextEditor* getEditorForGesture (vimo::GestureId id);
    // Message thread. 0 for an editor that is none of this page's.
    vimo::GestureId getGestureForEditor (const juce::TextEditor& editor) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Message thread; the document takes its write lock.
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

private:
    enum Slot
    {
        leftOpen,
        leftClosed,
        rightClosed,
        rightOpen,
        numSlots
    };

    juce::Label titles[numGroups];
    juce::TextEditor editors[numGroups][numSlots];
    std::unique_ptr<juce::Drawable> hands[numGroups][numSlots];
    juce::Image kindIcons[numGroups];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscPathsInnerComponent)
};
