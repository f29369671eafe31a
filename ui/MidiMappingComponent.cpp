/*
 * Shows and edits the basic output settings of four gesture slots. A user's edit arrives in a
 * listener callback, which finds the slot and calls updateSlot; that merges the control values
 * with the document's stored configuration and passes the result to the listeners. In the other
 * direction showGestureConfig writes a configuration into the controls without notifications and
 * then sends it back once. Positions come from MidiMappingLayout, selected by the compact and
 * activeHand flags, which must be set before resized runs.
 */
#include "ui/MidiMappingComponent.h"

#include "engine/AccessPoints.h"
#include "engine/VimoDocument.h"
#include "ui/HandDrawings.h"
#include "ui/NarrowFont.h"

namespace vimo
{

namespace
{
// Carries an indicator change through the message queue to handleMessage, which checks the type
// before using the rest. The fields are const because the message is filled in on one thread and
// read on another.
struct MidiMappingComponentMessage : public juce::Message
{
    MidiMappingComponentMessage (int t, GestureId id, bool isOn) : type (t), gestureId (id), on (isOn) {}
    const int type;
    const GestureId gestureId;
    const bool on;
};

constexpr int chordPlexIndicatorMessage = 0;
const juce::Colour labelTextColour (0xffdddddd);
const juce::Colour advancedPlainColour (0xff888888);

// The look every drag label takes over from its placeholder.
void configurePlaceholder (juce::Label& label, const juce::String& text, float fontHeight, bool bold, int focusOrder)
{
    label.setText (juce::translate (text), juce::dontSendNotification);
    label.setFont (juce::Font (fontHeight, bold ? juce::Font::bold : juce::Font::plain));
    // A double click opens the editor, a single click does not, and losing the focus keeps the
    // typed text.
    label.setEditable (false, true, false);
    label.setExplicitFocusOrder (focusOrder);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, labelTextColour);
    label.setColour (juce::Label::textWhenEditingColourId, labelTextColour);
    label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0x00000000));
    label.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x40ffffff));
}

// Builds a drag label from a temporary plain label. The placeholder is destroyed on return, so the
// drag label's constructor has to take over all it needs and must not keep the reference.
template <typename DragLabelType>
std::unique_ptr<DragLabelType> makeDragLabel (const juce::String& text, float fontHeight, bool bold, int focusOrder)
{
    auto placeholder = std::make_unique<juce::Label>();
    configurePlaceholder (*placeholder, text, fontHeight, bold, focusOrder);
    return std::make_unique<DragLabelType> (*placeholder);
}
} // namespace

// Compares the combined bits with the table, so hand 0x02 and openness 0x20 give 0x22, which is
// slot 2. Callers must check for -1 before using the result as an index.
int MidiMappingComponent::getSlotIndex (GestureId hand, GestureId openness) noexcept
{
    for (int slot = 0; slot < numSlots; ++slot)
        if (slotBits[slot] == (hand | openness))
            return slot;
    return -1;
}

MidiMappingComponent::MidiMappingComponent()
{
    for (size_t s = 0; s < (size_t)numSlots; ++s)
    {
        // Focus runs by row across the slots: channels take 1 to 4, messages 5 to 8, and offset
        // and rest share 9 to 12.
        const int order = (int)s + 1;
        enableButtons[s] = std::make_unique<juce::ImageButton>();
        channelLabels[s] = makeDragLabel<MidiChannelLabel> ("1", 13.0f, false, order);
        messageLabels[s] = makeDragLabel<MidiCCLabel> ("-", 15.0f, true, order + 4);
        offsetLabels[s] = makeDragLabel<MidiPercentageLabel> ("-", 13.0f, false, 9 + (int)s);
        restLabels[s] = makeDragLabel<MidiPercentageLabel> ("-", 13.0f, false, 9 + (int)s);
        muteButtons[s] = std::make_unique<juce::TextButton> (juce::translate ("M"));
        soloButtons[s] = std::make_unique<juce::TextButton> (juce::translate ("S"));

        auto advanced = std::make_unique<juce::Label>();
        configurePlaceholder (*advanced, "...", 13.0f, false, 9);
        // Undoes the double-click editing set by configurePlaceholder, since pressing this label
        // opens the popup instead.
        advanced->setEditable (false, false, false);
        advanced->setColour (juce::Label::textColourId, advancedPlainColour);
        advancedLabels[s] = std::move (advanced);

        for (auto* label : {(DragLabel*)channelLabels[s].get(), (DragLabel*)messageLabels[s].get(),
                            (DragLabel*)offsetLabels[s].get(), (DragLabel*)restLabels[s].get()})
        {
            addAndMakeVisible (*label);
            label->addListener (this);
        }
        addAndMakeVisible (*advancedLabels[s]);
        // The label has no click callback of its own, so its mouse events are routed to this
        // component's mouseDown.
        advancedLabels[s]->addMouseListener (this, false);

        for (juce::Button* b : {(juce::Button*)enableButtons[s].get(), (juce::Button*)muteButtons[s].get(),
                                (juce::Button*)soloButtons[s].get()})
        {
            addAndMakeVisible (*b);
            b->setClickingTogglesState (true);
            b->addListener (this);
        }
        // Must stay silent: a notification would reach sendSlotConfig through buttonClicked, and
        // that reads the link buttons, which are not created until after this loop.
        enableButtons[s]->setToggleState (true, juce::dontSendNotification);
    }

    const auto chain = HandDrawings::createChainLink();
    for (auto& link : linkButtons)
    {
        link = std::make_unique<juce::ImageButton>();
        // Only the down image is set, and ImageButton also shows it while toggled on. An unlinked
        // hand therefore shows nothing here, yet the button still takes clicks.
        link->setImages (false, true, true, {}, 1.0f, juce::Colours::transparentBlack, {}, 1.0f,
                         juce::Colours::transparentBlack, chain, 1.0f, juce::Colours::transparentBlack);
        addAndMakeVisible (*link);
        link->setClickingTogglesState (true);
        link->addListener (this);
    }

    titleLabel.setText (juce::translate ("Depth Distance"), juce::dontSendNotification);
    titleLabel.setFont (getNarrowFont (21.0f));
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setEditable (false, false, false);
    titleLabel.setColour (juce::Label::textColourId, labelTextColour);
    // Stops JUCE from squeezing the letters of a title that is too wide.
    titleLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (titleLabel);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        // Each slot owns two neighbouring drawings, the even index for an enabled toggle and the
        // odd one for a disabled toggle. The paint method relies on this order.
        handDrawings[(size_t)(slot * 2)] = HandDrawings::createHand (slot, true);
        handDrawings[(size_t)(slot * 2 + 1)] = HandDrawings::createHand (slot, false);
    }

    auto content = std::make_unique<AdvancedConfigurationComponent> (*this);
    // The plain pointer has to be taken before release() gives the content to the popup.
    advancedContent = content.get();
    advancedPopup = std::make_unique<PopupDialogWindow> (content.release(), "advanced configuration");

    // Comes last because it triggers resized, which dereferences every control. The size equals
    // the full two-hand row size of MidiMappingLayout.
    setSize (230, 213);
}

MidiMappingComponent::~MidiMappingComponent()
{
    // The popup's content was built with a reference to this component, so it goes first, while
    // the controls still exist, and the plain pointer to it is cleared beforehand.
    advancedContent = nullptr;
    advancedPopup.reset();
}

void MidiMappingComponent::setTitle (const juce::String& text)
{
    titleLabel.setText (text, juce::dontSendNotification);
}

void MidiMappingComponent::addGestureConfigListener (GestureConfigListener* listener)
{
    // Null and repeated registrations are ignored, so a listener gets each change once and a
    // single removal is enough.
    if (listener != nullptr)
        configListeners.addIfNotAlreadyThere (listener);
}

void MidiMappingComponent::removeGestureConfigListener (GestureConfigListener* listener)
{
    configListeners.removeFirstMatchingValue (listener);
}

void MidiMappingComponent::notifyGestureConfigChanged (const GestureConfig& config)
{
    // Counting down and checking the index again lets a listener remove itself or others during
    // the callback. If the call at index 2 shrinks the list to one entry, index 1 is skipped and
    // index 0 still gets its turn.
    for (int i = configListeners.size(); --i >= 0;)
        if (i < configListeners.size())
            configListeners.getUnchecked (i)->gestureConfigChanged (config);
}

GestureConfig MidiMappingComponent::getDocumentConfig (GestureId id)
{
    // Without a document the configuration carries only the gesture's identity, with the
    // constructor's defaults for everything else.
    if (auto* document = AccessPoints::getDocument())
        return document->getGestureConfig (id);
    return GestureConfig ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)vimo::getGestureType (id));
}

// The enable button is left out on purpose of the list below, since it must stay usable to switch
// the slot on again.
void MidiMappingComponent::updateEnabledStates (int slot, bool enabled, std::uint32_t channel)
{
    const auto s = (size_t)slot;
    for (juce::Component* c : {(juce::Component*)channelLabels[s].get(), (juce::Component*)offsetLabels[s].get(),
                               (juce::Component*)restLabels[s].get(), (juce::Component*)advancedLabels[s].get(),
                               (juce::Component*)muteButtons[s].get(), (juce::Component*)soloButtons[s].get()})
        c->setEnabled (enabled);
    // OSC and ChordPlex outputs carry no MIDI message.
    messageLabels[s]->setEnabled (enabled && channel <= 16u);
}

// Common end of every basic edit. The stored configuration is fetched because this component has
// no controls for the advanced fields, which would otherwise be lost when the slot is sent.
void MidiMappingComponent::updateSlot (int slot)
{
    const auto s = (size_t)slot;
    updateEnabledStates (slot, enableButtons[s]->getToggleState(), (std::uint32_t)channelLabels[s]->getValue());
    sendSlotConfig (slot, getDocumentConfig (getSlotId (slot)));
}

void MidiMappingComponent::sendSlotConfig (int slot, const GestureConfig& current)
{
    const auto s = (size_t)slot;
    const auto id = getSlotId (slot);
    // Identity and basic values come from the slot and its controls, and everything from scale
    // onwards from current. The arguments are positional, so their order must follow the
    // GestureConfig constructor. Slots 0 and 1 read the left link button, slots 2 and 3 the right
    // one.
    const GestureConfig config (
        (int)getGestureHand (id), (int)getGestureOpenness (id), gestureType, enableButtons[s]->getToggleState(),
        (std::uint32_t)channelLabels[s]->getValue(), messageLabels[s]->getValue(), offsetLabels[s]->getValue(),
        restLabels[s]->getValue(), muteButtons[s]->getToggleState(), soloButtons[s]->getToggleState(),
        linkButtons[slot < 2 ? 0 : 1]->getToggleState() ? 1 : 0, current.scale, current.invert, current.min,
        current.max, current.curve, current.attack, current.decay, current.resolution, current.midicc2, current.latch);
    notifyGestureConfigChanged (config);
}

void MidiMappingComponent::showGestureConfig (const GestureConfig& config)
{
    if (config.type != gestureType)
        return;
    const int slot = getSlotIndex ((GestureId)config.hand, (GestureId)config.openness);
    if (slot < 0)
        return;

    const auto s = (size_t)slot;
    // All controls are set without notification. Otherwise the first change would send a
    // configuration mixing this new value with the old values of the controls not yet updated.
    enableButtons[s]->setToggleState (config.enabled, juce::dontSendNotification);
    // The label rewrites the number itself, so channel 17 appears as "OSC" and 18 as "CPL".
    channelLabels[s]->setText (juce::String (config.channel), juce::dontSendNotification);
    messageLabels[s]->setText (juce::String (config.midicc), juce::dontSendNotification);
    offsetLabels[s]->setText (juce::String (config.offset), juce::dontSendNotification);
    restLabels[s]->setText (juce::String (config.rest), juce::dontSendNotification);
    muteButtons[s]->setToggleState (config.mute, juce::dontSendNotification);
    soloButtons[s]->setToggleState (config.solo, juce::dontSendNotification);
    // Both poses of a hand share this button, so it shows the link state of whichever was passed
    // in last.
    linkButtons[slot < 2 ? 0 : 1]->setToggleState (config.linked == 1, juce::dontSendNotification);

    // Bold, brighter dots tell the user that the popup holds settings worth opening.
    const bool advanced = config.hasAdvancedSettings();
    advancedLabels[s]->setFont (juce::Font (13.0f, advanced ? juce::Font::bold : juce::Font::plain));
    advancedLabels[s]->setColour (juce::Label::textColourId, advanced ? labelTextColour : advancedPlainColour);

    updateEnabledStates (slot, config.enabled, config.channel);
    // Hands the configuration back as the controls now show it; the document
    // ignores one equal to what it stores.
    sendSlotConfig (slot, config);
}

// Puts the control values back to those set by the constructor. Nothing is sent, so listeners do
// not hear of it.
void MidiMappingComponent::resetControls()
{
    for (size_t s = 0; s < (size_t)numSlots; ++s)
    {
        enableButtons[s]->setToggleState (true, juce::dontSendNotification);
        channelLabels[s]->setText ("1", juce::dontSendNotification);
        messageLabels[s]->setText ("-", juce::dontSendNotification);
        offsetLabels[s]->setText ("-", juce::dontSendNotification);
        restLabels[s]->setText ("-", juce::dontSendNotification);
        muteButtons[s]->setToggleState (false, juce::dontSendNotification);
        soloButtons[s]->setToggleState (false, juce::dontSendNotification);
    }
    for (auto& link : linkButtons)
        link->setToggleState (false, juce::dontSendNotification);
}

void MidiMappingComponent::buttonClicked (juce::Button* button)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto s = (size_t)slot;
        if (button == enableButtons[s].get() || button == muteButtons[s].get() || button == soloButtons[s].get())
        {
            // Enable, mute and solo concern one slot only, whereas a link button below has to send
            // both poses of its hand.
            updateSlot (slot);
            return;
        }
    }
    // Closed pose first, then the open one: two edits, each with the new link.
    if (button == linkButtons[0].get())
    {
        updateSlot (1);
        updateSlot (0);
    }
    else if (button == linkButtons[1].get())
    {
        updateSlot (2);
        updateSlot (3);
    }
}

// Runs for notifying text changes only; the silent setText calls in showGestureConfig and
// resetControls do not come here, which keeps them from producing edits.
void MidiMappingComponent::labelTextChanged (juce::Label* label)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto s = (size_t)slot;
        if (label == channelLabels[s].get() || label == messageLabels[s].get() || label == offsetLabels[s].get() ||
            label == restLabels[s].get())
        {
            updateSlot (slot);
            return;
        }
    }
}

void MidiMappingComponent::mouseDown (const juce::MouseEvent& e)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        // Presses on this component's own background arrive here too, so the event's component
        // decides whether a popup opens.
        if (e.eventComponent == advancedLabels[(size_t)slot].get())
        {
            // JUCE still delivers mouse events for a disabled label, so the state has to be tested
            // here.
            if (advancedLabels[(size_t)slot]->isEnabled())
                showAdvancedSettings (getSlotId (slot));
            return;
        }
    }
}

void MidiMappingComponent::showAdvancedSettings (GestureId id)
{
    // Loaded on every opening, before the window shows, so the popup starts from what the document
    // holds now.
    advancedContent->loadConfig (getDocumentConfig (id));
    advancedPopup->showModal (getGestureName (id));
}

void MidiMappingComponent::setCompact (bool shouldBeCompact, int hand)
{
    // The flags must be stored before setSize, because resized reads them.
    compact = shouldBeCompact ? 1 : 0;
    activeHand = hand;
    const auto size = MidiMappingLayout::getRowSize (shouldBeCompact, hand);
    setSize (size.getWidth(), size.getHeight());
    // Called explicitly because setSize does nothing when the size stays the same, as when
    // switching from the left to the right hand: both are 115 wide, but the controls must move.
    resized();
    repaint();
}

void MidiMappingComponent::setHighlightedHand (int hand)
{
    highlightedHand = hand;
    repaint();
}

juce::Component& MidiMappingComponent::getControl (MidiMappingLayout::Control control, int slot)
{
    const auto s = (size_t)slot;
    switch (control)
    {
        case MidiMappingLayout::enableToggle:
            return *enableButtons[s];
        case MidiMappingLayout::channelLabel:
            return *channelLabels[s];
        case MidiMappingLayout::messageLabel:
            return *messageLabels[s];
        case MidiMappingLayout::offsetLabel:
            return *offsetLabels[s];
        case MidiMappingLayout::restLabel:
            return *restLabels[s];
        case MidiMappingLayout::advancedLabel:
            return *advancedLabels[s];
        case MidiMappingLayout::muteButton:
            return *muteButtons[s];
        // The last two cases leave the switch for the final return, so a reference comes back for
        // any control value; the slot must be 0 to 3.
        case MidiMappingLayout::soloButton:
        case MidiMappingLayout::numControls:
            break;
    }
    return *soloButtons[s];
}

void MidiMappingComponent::resized()
{
    // Both reads of the layout flags happen once here, so a concurrent
    // setCompact cannot leave half the controls in the old layout.
    const bool isCompactNow = compact.load() != 0;
    const int hand = activeHand.load();

    const auto title = MidiMappingLayout::getTitle (isCompactNow, hand);
    titleLabel.setBounds (title.bounds);
    titleLabel.setFont (getNarrowFont (title.fontHeight));

    for (int control = 0; control < MidiMappingLayout::numControls; ++control)
        for (int slot = 0; slot < numSlots; ++slot)
        {
            const auto c = (MidiMappingLayout::Control)control;
            // Controls of a hand that is not shown stay visible to JUCE and are merely placed far
            // outside the component.
            getControl (c, slot).setBounds (MidiMappingLayout::getControlBounds (c, slot, isCompactNow, hand));
        }
    for (int link = 0; link < 2; ++link)
        linkButtons[(size_t)link]->setBounds (MidiMappingLayout::getLinkBounds (link, isCompactNow, hand));
}

void MidiMappingComponent::paint (juce::Graphics& g)
{
    const bool isCompactNow = compact.load() != 0;
    // Takes the toggle's actual position, so the band follows its hand when the layout moves it.
    // In the full layout slot 0 sits at 20, 44 and gives a band at 16, 40.
    const auto band = [&] (int slot)
    { return MidiMappingLayout::getHighlightBand (enableButtons[(size_t)slot]->getPosition(), isCompactNow); };

    // With no highlight the band is still filled, but at zero alpha, which leaves the background
    // as it is.
    g.setColour (juce::Colours::white.withAlpha (highlightedHand == 1 ? 0.13f : 0.0f));
    g.fillRect (band (0));
    g.setColour (juce::Colours::white.withAlpha (highlightedHand == 2 ? 0.13f : 0.0f));
    g.fillRect (band (2));

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto& toggle = *enableButtons[(size_t)slot];
        // Slot 3 switched off, for example, picks index 7.
        const auto& drawing = handDrawings[(size_t)(slot * 2 + (toggle.getToggleState() ? 0 : 1))];
        if (drawing != nullptr)
            drawing->drawWithin (g, toggle.getBounds().toFloat(), juce::RectanglePlacement::centred,
                                 toggle.isOver() ? 0.9f : 0.3f);
    }
}

void MidiMappingComponent::setChordPlexIndicator (GestureId id, bool on)
{
    // The message queue takes ownership of the new message, so it is not deleted here.
    postMessage (new MidiMappingComponentMessage (chordPlexIndicatorMessage, id, on));
}

void MidiMappingComponent::handleMessage (const juce::Message& message)
{
    const auto* m = dynamic_cast<const MidiMappingComponentMessage*> (&message);
    if (m == nullptr || m->type != chordPlexIndicatorMessage)
        return;
    // Only hand and openness choose the slot; the gesture kind is not compared with gestureType,
    // so the sender has to address the right column.
    const int slot = getSlotIndex (getGestureHand (m->gestureId), getGestureOpenness (m->gestureId));
    if (slot < 0)
        return;
    // A fully transparent outline stands for off.
    channelLabels[(size_t)slot]->setColour (juce::Label::outlineColourId,
                                            m->on ? juce::Colour (0xffff0000) : juce::Colour (0x00000000));
}

} // namespace vimo
