#pragma once

#include "engine/GestureId.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The OSC paths page; its editors come with the page itself.
class OscPathsComponent : public juce::Component
{
public:
    OscPathsComponent();
    ~OscPathsComponent() override;

    // Message thread; no lock. Null for an id without an editor.
    juce::TextEditor* getEditorForGesture (vimo::GestureId id);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscPathsComponent)
};
