/*
 * Guards the MIDI operations with the CHAI lock: each takes it, passes the call to the translator,
 * its sinks or the system input, and releases it. LockCHAI and UnlockCHAI are paired by hand, so a
 * return added between them would leave the lock held.
 */
#include "chordplex/devices/MIDIDevice.h"

#include "chordplex/core/Input.h"

namespace CPCHAI
{

void CMIDIDevice::PanicLocked()
{
    LockCHAI();
    m_Translator.Panic();
    UnlockCHAI();
}

std::uint32_t CMIDIDevice::SendMIDILocked (std::uint16_t size, const std::uint8_t* bytes, bool immediate,
                                           std::uint16_t* consumed)
{
    LockCHAI();
    const std::uint32_t result = m_Translator.TranslateMIDIBytes (size, bytes, immediate, consumed);
    UnlockCHAI();
    return result;
}

void CMIDIDevice::RegisterSink (CPNS::ICP2MIDILocalDevice_NotificationHandler* sink)
{
    LockCHAI();
    m_Translator.GetSinks().Register (sink);
    UnlockCHAI();
}

void CMIDIDevice::UnregisterSink (CPNS::ICP2MIDILocalDevice_NotificationHandler* sink)
{
    LockCHAI();
    m_Translator.GetSinks().Unregister (sink);
    UnlockCHAI();
}

std::uint32_t CMIDIDevice::SendDataConsumed()
{
    static constexpr std::uint32_t kNoSystemInput = 10;
    LockCHAI();
    // A device that has no system input gets 10 here instead of a send result.
    CInput* system = GetInputs().Find (CMIDITranslator::kSystemInput);
    const std::uint32_t result = system != nullptr ? system->SendDataConsumed() : kNoSystemInput;
    UnlockCHAI();
    return result;
}

} // namespace CPCHAI
