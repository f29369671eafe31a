/*
 * Binds one virtual MIDI link device to its translator in both directions. Incoming messages,
 * clock events and source changes arrive through the OnInput_ methods and are fanned out to the
 * registered input handlers; the OnOutput_ methods do the same for the output handlers. Sending
 * goes the other way, through the translator or its clock output, and returns a result code. The
 * input handler collection also decides who gets the messages: its change between empty and
 * non-empty switches the translator's exclusive forwarding, so registering and delivery have to
 * happen under the one CHAI lock.
 */
#pragma once

#include "chordplex/core/HandlerCollection.h"
#include "chordplex/core/IInput.h"
#include "chordplex/core/IInput_ClockListenerControlNotificationHandler.h"
#include "chordplex/core/IInput_NotificationHandler.h"
#include "chordplex/core/IOutput_NotificationHandler.h"
#include "chordplex/core/Output.h"
#include "chordplex/devices/IVMIDILinkInLocalDevice_NotificationHandler.h"
#include "chordplex/devices/IVMIDILinkOutLocalDevice_NotificationHandler.h"
#include "chordplex/devices/MIDIDeviceKind.h"

#include <cstdint>

namespace CPCHAI
{

// The three virtual MIDI link kinds over their interfaces, written once: the
// device hears its translator's input notifications first and its "Clock"
// output's, and tells the application's handlers per channel. While an input
// handler is registered the translator makes no MIDI. Operations take the
// CHAI lock; notifications arrive on the CHAI thread with it held.
template <typename Device, typename Interface>
class CVMIDILinkDevice : public CMIDIDeviceKind<Device, Interface>,
                         public CPNS::IInput_NotificationHandler,
                         public CPNS::IInput_ClockListenerControlNotificationHandler,
                         public CPNS::IOutput_NotificationHandler
{
    using Kind = CMIDIDeviceKind<Device, Interface>;

public:
    // OnInput_Message computes the channel as the input ID less one in 8 bits, so an ID of 0 would
    // wrap to this value, while IDs 1 to 16 give channels 0 to 15.
    static constexpr std::uint8_t kSystemChannel = 0xFF;

    // The device listens from construction on, but not exclusively, so MIDI keeps flowing to the
    // sinks until an input handler registers.
    explicit CVMIDILinkDevice (CDeviceManager& manager) : Kind (manager) { Forward (false); }
    ~CVMIDILinkDevice() override
    {
        m_InHandlers.Clear();
        m_OutHandlers.Clear();
    }

    using Kind::RegisterNotificationHandler;
    using Kind::UnregisterNotificationHandler;
    void RegisterNotificationHandler (CPNS::IVMIDILinkOutLocalDevice_NotificationHandler* handler)
    {
        this->LockCHAI();
        m_OutHandlers.Register (handler);
        this->UnlockCHAI();
    }
    void UnregisterNotificationHandler (CPNS::IVMIDILinkOutLocalDevice_NotificationHandler* handler)
    {
        this->LockCHAI();
        m_OutHandlers.Unregister (handler);
        this->UnlockCHAI();
    }
    // The first handler takes the messages over from the MIDI sinks; the last one leaving gives them back.
    void RegisterNotificationHandler (CPNS::IVMIDILinkInLocalDevice_NotificationHandler* handler)
    {
        this->LockCHAI();
        // Tested before Register, so the switch is made on the step from empty to one handler and
        // a second handler does not repeat it.
        if (m_InHandlers.IsEmpty())
            Forward (true);
        m_InHandlers.Register (handler);
        // A null handler empties the collection, and a registration may find no room: the sinks get
        // the messages back rather than no one hearing them.
        if (m_InHandlers.IsEmpty())
            Forward (false);
        this->UnlockCHAI();
    }
    void UnregisterNotificationHandler (CPNS::IVMIDILinkInLocalDevice_NotificationHandler* handler)
    {
        this->LockCHAI();
        m_InHandlers.Unregister (handler);
        // While another handler remains the messages stay exclusive; taking out a handler when
        // none is registered merely sets the shared mode again.
        if (m_InHandlers.IsEmpty())
            Forward (false);
        this->UnlockCHAI();
    }

    std::uint32_t SendChannelMessage (std::uint8_t channel, CPNS::IBaseMessage* message)
    {
        this->LockCHAI();
        const std::uint32_t result = this->GetTranslator().SendChannelMessage (channel, message, false, true);
        this->UnlockCHAI();
        return result;
    }
    std::uint32_t SendClockTick()
    {
        return OnClock ([] (COutputClock& clock) { return clock.SendClockSync (0xFFFF); });
    }
    // Start, stop and continue differ only in their code, 1, 2 and 3; stop, for instance, leaves
    // as SendClockPosition (2, 0, 0).
    std::uint32_t SendClockStart() { return SendCommand (1); }
    std::uint32_t SendClockStop() { return SendCommand (2); }
    std::uint32_t SendClockContinue() { return SendCommand (3); }
    std::uint32_t SendClockPosition (std::uint32_t position)
    {
        // Code 4 marks a real position, where SendCommand puts 1 to 3 in the same argument:
        // position 96 leaves as (4, 0, 96).
        return OnClock ([position] (COutputClock& clock) { return clock.SendClockPosition (4, 0, position); });
    }

    // The translator's inputs, heard first.
    void OnInput_Message (CPNS::IInput* input, CPNS::IBaseMessage* message, bool) override
    {
        const auto channel = (std::uint8_t) (input->GetInputID() - 1);
        CPNS::IBaseLocalDevice* self = this;
        m_InHandlers.ForEach (Record(), [&] (CPNS::IVMIDILinkInLocalDevice_NotificationHandler* h)
                              { h->OnVMIDILinkIn_Message (self, channel, message); });
    }
    void OnInput_SourceChange (CPNS::IInput* input, const CPNS::Endpoint&, std::uint32_t) override
    {
        const bool has = input->HasSource();
        // A source added while the flag is already true stops here; handlers hear about changes of
        // state, not about each source.
        if (has == m_InConnected)
            return;
        // Stored before the handlers run, so a notification raised from inside one of them is
        // compared with the new state.
        m_InConnected = has;
        CPNS::IBaseLocalDevice* self = this;
        m_InHandlers.ForEach (Record(), [&] (CPNS::IVMIDILinkInLocalDevice_NotificationHandler* h)
                              { h->OnVMIDILinkIn_ConnectionChange (self, has); });
    }

    // The "Sys|Clock" input's clock, heard first.
    void OnInput_ClockDefinition (CPNS::IInput*, const CPNS::Endpoint&, std::uint16_t, std::uint8_t) override {}
    // Each sync becomes one tick; the clock values that come with it are not passed on.
    void OnInput_ClockSync (CPNS::IInput*, const CPNS::Endpoint&, std::uint16_t, std::uint32_t, std::uint32_t) override
    {
        CPNS::IBaseLocalDevice* self = this;
        m_InHandlers.ForEach (Record(), [&] (CPNS::IVMIDILinkInLocalDevice_NotificationHandler* h)
                              { h->OnVMIDILinkIn_ClockTick (self); });
    }
    void OnInput_ClockCommand (CPNS::IInput*, const CPNS::Endpoint&, std::uint32_t command) override
    {
        CPNS::IBaseLocalDevice* self = this;
        m_InHandlers.ForEach (Record(), [&] (CPNS::IVMIDILinkInLocalDevice_NotificationHandler* h)
                              { h->OnVMIDILinkIn_ClockCommand (self, command); });
    }
    void OnInput_ClockSetPosition (CPNS::IInput*, const CPNS::Endpoint&, std::uint32_t position, bool) override
    {
        CPNS::IBaseLocalDevice* self = this;
        m_InHandlers.ForEach (Record(), [&] (CPNS::IVMIDILinkInLocalDevice_NotificationHandler* h)
                              { h->OnVMIDILinkIn_ClockSetPosition (self, position); });
    }

    // The "Clock" output.
    void OnOutput_DataConsumed (CPNS::IOutput*) override
    {
        CPNS::IBaseLocalDevice* self = this;
        m_OutHandlers.ForEach (Record(), [&] (CPNS::IVMIDILinkOutLocalDevice_NotificationHandler* h)
                               { h->OnVMIDILinkOut_DataConsumed (self); });
    }
    void OnOutput_DestinationChange (CPNS::IOutput* output, const CPNS::Endpoint&, CPNS::Enums::ODCOperations) override
    {
        // An output of another implementation gives null here and counts as not connected.
        auto* own = dynamic_cast<COutput*> (output);
        const bool has = own != nullptr && own->HasReachableDestination();
        if (has == m_OutConnected)
            return;
        m_OutConnected = has;
        CPNS::IBaseLocalDevice* self = this;
        m_OutHandlers.ForEach (Record(), [&] (CPNS::IVMIDILinkOutLocalDevice_NotificationHandler* h)
                               { h->OnVMIDILinkOut_ConnectionChange (self, has); });
    }

private:
    // Passes the device itself in all three handler places; outside a registration in progress,
    // exclusive is true exactly while an input handler is registered.
    void Forward (bool exclusive) { this->GetTranslator().SetNotificationForwarding (this, this, this, exclusive); }
    CPG::CTimingStatistics* Record() { return &this->GetCore()->GetCerbere().GetCallbackRecord(); }
    std::uint32_t SendCommand (std::uint32_t command)
    {
        // As a position code, which listeners hear as a command (see the translator's clock commands).
        return OnClock ([command] (COutputClock& clock) { return clock.SendClockPosition (command, 0, 0); });
    }
    // Takes the lock before fetching the clock output and holds it until f has finished, so the
    // clock is not used outside the locked section. Without a clock output f is not called and the
    // caller gets kNoDestination.
    template <typename F> std::uint32_t OnClock (F&& f)
    {
        this->LockCHAI();
        COutput* clock = this->GetTranslator().GetClockOutput();
        const std::uint32_t result = clock != nullptr ? f (clock->GetClock()) : COutput::kNoDestination;
        this->UnlockCHAI();
        return result;
    }

    CHandlerCollection<CPNS::IVMIDILinkOutLocalDevice_NotificationHandler*> m_OutHandlers;
    CHandlerCollection<CPNS::IVMIDILinkInLocalDevice_NotificationHandler*> m_InHandlers;
    // Last state told to the handlers; starting at false means that an initial report of no source
    // goes unannounced.
    bool m_InConnected = false;
    bool m_OutConnected = false;
};

} // namespace CPCHAI
