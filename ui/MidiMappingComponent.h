#pragma once

#include "engine/GestureConfig.h"
#include "engine/GestureConfigListener.h"
#include "engine/GestureId.h"
#include "ui/AdvancedConfigurationComponent.h"
#include "ui/MidiCCLabel.h"
#include "ui/MidiChannelLabel.h"
#include "ui/MidiMappingLayout.h"
#include "ui/MidiPercentageLabel.h"
#include "ui/PopupDialogWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

namespace vimo
{

// One column of the mapping editor: the basic output settings of the four
// gestures of one kind, a slot per hand and pose (left open, left closed,
// right closed, right open), and per hand a toggle linking its two poses.
// Every edit builds the slot's whole configuration and hands it to the
// registered listeners (the document, which records it as an undoable edit).
// Message thread, except setChordPlexIndicator.
class MidiMappingComponent : public juce::Component,
                             public juce::MessageListener,
                             public juce::Button::Listener,
                             public juce::Label::Listener
{
public:
    static constexpr int numSlots = 4;
    // Slot index to openness | hand.
    static constexpr GestureId slotBits[numSlots] = {0x11, 0x21, 0x22, 0x12};
    // The slot of a hand and openness, -1 for none.
    static int getSlotIndex (GestureId hand, GestureId openness) noexcept;

    MidiMappingComponent();
    ~MidiMappingComponent() override;

    void setTitle (const juce::String& text);
    void setGestureType (int type) noexcept { gestureType = type; }
    int getGestureType() const noexcept { return gestureType; }

    void addGestureConfigListener (GestureConfigListener* listener);
    void removeGestureConfigListener (GestureConfigListener* listener);
    // Most recently added listener first.
    void notifyGestureConfigChanged (const GestureConfig& config);

    // Ignores a configuration of another kind or of no slot.
    void showGestureConfig (const GestureConfig& config);
    void resetControls();

    void setCompact (bool compact, int activeHand);
    bool isCompact() const noexcept { return compact.load() != 0; }
    int getActiveHand() const noexcept { return activeHand.load(); }
    void setHighlightedHand (int hand);
    int getHighlightedHand() const noexcept { return highlightedHand; }

    // Any thread; takes no lock. Posts the change to the message thread.
    void setChordPlexIndicator (GestureId id, bool on);

    // The controls, for the owner's tests and the screenshots.
    juce::Button& getEnableButton (int slot) { return *enableButtons[(size_t)slot]; }
    MidiChannelLabel& getChannelLabel (int slot) { return *channelLabels[(size_t)slot]; }
    MidiCCLabel& getMessageLabel (int slot) { return *messageLabels[(size_t)slot]; }
    MidiPercentageLabel& getOffsetLabel (int slot) { return *offsetLabels[(size_t)slot]; }
    MidiPercentageLabel& getRestLabel (int slot) { return *restLabels[(size_t)slot]; }
    juce::Label& getAdvancedLabel (int slot) { return *advancedLabels[(size_t)slot]; }
    juce::Button& getMuteButton (int slot) { return *muteButtons[(size_t)slot]; }
    juce::Button& getSoloButton (int slot) { return *soloButtons[(size_t)slot]; }
    juce::Button& getLinkButton (int hand) { return *linkButtons[(size_t)hand]; }
    juce::Label& getTitleLabel() { return titleLabel; }
    juce::Component& getControl (MidiMappingLayout::Control control, int slot);
    AdvancedConfigurationComponent& getAdvancedContent() { return *advancedContent; }
    PopupDialogWindow& getAdvancedPopup() { return *advancedPopup; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void handleMessage (const juce::Message&) override;
    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;

private:
    GestureId getSlotId (int slot) const noexcept { return (GestureId)gestureType | slotBits[slot]; }
    void updateSlot (int slot);
    void sendSlotConfig (int slot, const GestureConfig& current);
    void showAdvancedSettings (GestureId id);
    void updateEnabledStates (int slot, bool enabled, std::uint32_t channel);
    static GestureConfig getDocumentConfig (GestureId id);

    std::atomic<int> compact{0};
    std::atomic<int> activeHand{0};
    int gestureType = 0;
    juce::Array<GestureConfigListener*> configListeners;
    int highlightedHand = 0;
    std::array<std::unique_ptr<juce::Drawable>, numSlots * 2> handDrawings;

    std::array<std::unique_ptr<juce::ImageButton>, numSlots> enableButtons;
    std::array<std::unique_ptr<MidiChannelLabel>, numSlots> channelLabels;
    std::array<std::unique_ptr<MidiCCLabel>, numSlots> messageLabels;
    std::array<std::unique_ptr<MidiPercentageLabel>, numSlots> offsetLabels;
    std::array<std::unique_ptr<MidiPercentageLabel>, numSlots> restLabels;
    std::array<std::unique_ptr<juce::TextButton>, numSlots> muteButtons;
    std::array<std::unique_ptr<juce::TextButton>, numSlots> soloButtons;
    std::array<std::unique_ptr<juce::Label>, numSlots> advancedLabels;
    std::array<std::unique_ptr<juce::ImageButton>, 2> linkButtons;
    juce::Label titleLabel;

    AdvancedConfigurationComponent* advancedContent = nullptr; // owned by the popup
    std::unique_ptr<PopupDialogWindow> advancedPopup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMappingComponent)
};

} // namespace vimo
