#include "chordplex/core/CHAIDevice.h"

#include "chordplex/core/BaseLocalDevice.h"

namespace CPCHAI
{

CPNS::DeviceID CCHAIDevice::GetDeviceID__() const noexcept
{
    return m_Device != nullptr ? m_Device->GetDeviceID() : CPNS::DeviceID();
}

std::uint32_t CCHAIDevice::SendSignal (const CPNS::DeviceID& destination, std::uint16_t code, std::uint16_t v1,
                                       std::uint16_t v2, std::uint16_t v3, std::uint16_t v4,
                                       const CPNS::UTF8String& text, const CPNS::Endpoint& source)
{
    if (m_Device == nullptr)
        return 1;
    return m_Device->SendSignal (destination, code, v1, v2, v3, v4, text, source);
}

std::uint32_t CCHAIDevice::BroadcastSignal (std::uint16_t code, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                            std::uint16_t v4, const CPNS::UTF8String& text,
                                            const CPNS::Endpoint& source)
{
    if (m_Device == nullptr)
        return 1;
    return m_Device->BroadcastSignal (code, v1, v2, v3, v4, text, source);
}

} // namespace CPCHAI
