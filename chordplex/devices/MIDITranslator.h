#pragma once

#include "chordplex/core/IBaseLocalDevice_SignalNotificationHandler.h"
#include "chordplex/core/ICHAI_GlobalTimer_NotificationHandler.h"
#include "chordplex/core/ICHAI_Timer_NotificationHandler.h"
#include "chordplex/core/IInput_ClockListenerControlNotificationHandler.h"
#include "chordplex/core/IInput_NotificationHandler.h"
#include "chordplex/core/IOutput_ClockGeneratorNotificationHandler.h"
#include "chordplex/core/IOutput_NotificationHandler.h"
#include "chordplex/devices/IMIDIStreamTarget.h"
#include "chordplex/devices/MIDISinks.h"
#include "chordplex/devices/MIDIStreamParser.h"

#include <cstdint>

namespace CPNS
{
class ITimer;
}

namespace CPCHAI
{

class CBaseLocalDevice;
class COutput;

// The MIDI engine inside a MIDI device: its ports, the MIDI stream turned
// into messages on its outputs (mode bit 1), messages on its inputs turned
// into MIDI for the sinks (mode bit 2), active sensing both ways, sysex in
// blocks and the panic. A member of its device, never handed out. Every entry
// runs under the device's CHAI lock: the device's operations take it, and the
// CHAI thread holds it for timers and notifications.
class CMIDITranslator : public CPNS::IInput_NotificationHandler,
                        public CPNS::IBaseLocalDevice_SignalNotificationHandler,
                        public CPNS::IOutput_ClockGeneratorNotificationHandler,
                        public CPNS::IInput_ClockListenerControlNotificationHandler,
                        public IMIDIStreamTarget,
                        public CPNS::ICHAI_Timer_NotificationHandler,
                        public CPNS::ICHAI_GlobalTimer_NotificationHandler
{
public:
    enum Mode : std::uint32_t
    {
        kMIDIToNetwork = 1,
        kNetworkToMIDI = 2
    };
    static constexpr std::uint16_t kClockOutput = 0;
    static constexpr std::uint16_t kSystemOutput = 1;
    static constexpr std::uint16_t kFirstChannelOutput = 2;
    static constexpr std::uint16_t kSystemInput = 0;
    static constexpr std::uint16_t kLastChannelInput = 16;
    static constexpr std::uint16_t kSensingLostSignal = 0x3000;
    // Either signal silences the sinks.
    static constexpr std::uint16_t kSilenceSignal = 0x3001;
    // A listener's stop command; the clock output then drops timing clocks.
    static constexpr std::uint32_t kClockStopped = 2;
    static constexpr std::uint32_t kSysexTimerMs = 2;

    explicit CMIDITranslator (CBaseLocalDevice& owner) noexcept;
    ~CMIDITranslator() override;
    CMIDITranslator (const CMIDITranslator&) = delete;
    CMIDITranslator& operator= (const CMIDITranslator&) = delete;

    // Once, from the device's factory: the ports of the mode and the timers;
    // false when a port could not be made (the factory then destroys the device).
    bool Setup (std::uint32_t mode);
    std::uint32_t GetMode() const noexcept { return m_Mode; }

    // MIDI from the host. 30: an output is blocked and its message held; call
    // again with the bytes not consumed, or with none and size 0xFFFF.
    std::uint32_t TranslateMIDIBytes (std::uint16_t size, const std::uint8_t* data, bool immediate,
                                      std::uint16_t* consumed);
    // Signal 0x3000 to the devices the outputs send to; silence on the sinks.
    void Panic();

    CMIDISinks& GetSinks() noexcept { return m_Sinks; }
    // Null without mode bit 1.
    COutput* GetClockOutput() const noexcept { return m_ClockOutput; }
    // The device released its outputs: there is no clock output to send on any more.
    void ForgetOutputs() noexcept
    {
        m_ClockOutput = nullptr;
        m_ClockOutputHandlerRegistered = false;
    }
    CMIDIStreamParser& GetParser() noexcept { return m_Parser; }
    // A plain flag the device writes without further locking.
    void EnableActiveSensing (bool enabled) noexcept { m_ActiveSensingEnabled = enabled; }
    bool IsActiveSensingEnabled() const noexcept { return m_ActiveSensingEnabled; }
    bool IsInputConnected() const noexcept { return m_InputConnected; }
    // The forward handlers hear every input and clock-listener notification
    // first; exclusive leaves the translation to them.
    // The clock-output handler is registered on the "Clock" output once, now
    // or when Setup makes that output.
    void SetNotificationForwarding (CPNS::IInput_NotificationHandler* inputHandler,
                                    CPNS::IInput_ClockListenerControlNotificationHandler* clockHandler,
                                    CPNS::IOutput_NotificationHandler* clockOutputHandler, bool exclusive);
    bool IsClockEnabled() const noexcept { return m_Parser.IsClockEnabled(); }

    // CHAI thread: the inputs' notifications.
    void OnInput_Message (CPNS::IInput* input, CPNS::IBaseMessage* message, bool recording) override;
    void OnInput_SourceChange (CPNS::IInput* input, const CPNS::Endpoint& source, std::uint32_t cause) override;
    void OnInput_ClockDefinition (CPNS::IInput*, const CPNS::Endpoint&, std::uint16_t, std::uint8_t) override {}
    // The "Sys|Clock" input's clock: timing clock, transport and song position for the sinks.
    void OnInput_ClockSync (CPNS::IInput* input, const CPNS::Endpoint& source, std::uint16_t word, std::uint32_t range,
                            std::uint32_t position) override;
    void OnInput_ClockCommand (CPNS::IInput* input, const CPNS::Endpoint& source, std::uint32_t command) override;
    void OnInput_ClockSetPosition (CPNS::IInput* input, const CPNS::Endpoint& source, std::uint32_t position,
                                   bool go) override;
    // CHAI thread: the device's signals and the "Clock" output's listener commands.
    void OnBaseLocalDevice_Signal (CPNS::IBaseLocalDevice* device, std::uint16_t code, std::uint16_t v1,
                                   std::uint16_t v2, std::uint16_t v3, std::uint16_t v4, const CPNS::UTF8String& text,
                                   const CPNS::Endpoint& endpoint, const CPNS::DeviceID& sender) override;
    void OnOutput_ClockCommand (CPNS::IOutput* output, std::uint32_t command) override;

    // IMIDIStreamTarget, over the device's outputs.
    std::uint32_t SendChannelMessage (std::uint8_t channel, CPNS::IBaseMessage* message, bool flushFirst,
                                      bool immediate) override;
    std::uint32_t SendSystemMessage (CPNS::IBaseMessage* message, bool flushFirst, bool immediate) override;
    void SendClockTick() override;
    void SendClockCommand (std::uint32_t command) override;
    void SendClockPosition (std::uint32_t position) override;
    void StartSysexTimer() override;
    void StopSysexTimer() override;
    std::uint32_t NowMs() override;

    // CHAI thread.
    void OnTimer (CPNS::ICHAI* chai, CPNS::ITimer* timer, std::uint64_t synchronizedTime) override;
    void OnGlobalTimer (CPNS::ICHAI* chai, std::uint64_t synchronizedTime, std::uint16_t changedBits) override;

private:
    std::uint32_t SendOn (std::uint16_t outputID, CPNS::IBaseMessage* message, bool flushFirst, bool immediate);
    bool CreateOutputs();
    bool CreateInputs();
    void SignalDestinationDevices (std::uint16_t code);
    void RegisterClockOutputHandler();
    void RefreshInputConnected();

    CBaseLocalDevice& m_Owner;
    COutput* m_ClockOutput = nullptr;
    CPNS::ITimer* m_SysexTimer = nullptr;
    CMIDIStreamParser m_Parser;
    CMIDISinks m_Sinks;
    CPNS::IInput_NotificationHandler* m_ForwardInputHandler = nullptr;
    CPNS::IInput_ClockListenerControlNotificationHandler* m_ForwardClockHandler = nullptr;
    CPNS::IOutput_NotificationHandler* m_ClockOutputHandler = nullptr;
    bool m_ClockOutputHandlerRegistered = false;
    bool m_Exclusive = false;
    std::uint32_t m_Mode = kMIDIToNetwork | kNetworkToMIDI;
    bool m_InputConnected = false;
    bool m_ActiveSensingEnabled = true;
    bool m_GlobalTimerRegistered = false;
};

} // namespace CPCHAI
