#pragma once

#include "app/OscPathsInnerComponent.h"
#include "engine/GestureId.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The OSC paths page: the forty path editors in a vertically scrolling view,
// "defaults" (one undoable reset) and "ok". The editors show what the document
// holds; the application rewrites them after every document change.
// Message thread only.
class OscPathsComponent : public juce::Component, public juce::Button::Listener
{
public:
    OscPathsComponent();
    ~OscPathsComponent() override;

    // Message thread; no lock. Null for an id without an editor.
    juce::TextEditor* getEditorForGesture (vimo::GestureId id);

    void paint (juce::Graphics&) override;
    void resized() override;
    // Message thread; "defaults" makes the document take its write lock.
    void buttonClicked (juce::Button*) override;

    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::TextButton& getDefaultsButton() noexcept { return defaultsButton; }
    juce::TextButton& getOkButton() noexcept { return okButton; }

private:
    juce::Viewport viewport{"new viewport"};
    juce::GroupComponent group;
    juce::TextButton okButton, defaultsButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscPathsComponent)
};
