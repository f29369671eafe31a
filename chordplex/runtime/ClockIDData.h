#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPG
{

// Which clock: its device, a value and a short name (at most 32 bytes).
// Plain value; no lock.
class CClockIDData
{
public:
    static constexpr std::uint16_t maxNameLength = 32;

    CClockIDData() = default;
    CClockIDData (std::uint16_t brand, std::uint16_t model, std::uint32_t dup, std::uint16_t module,
                  std::uint32_t value, const char* name);
    CClockIDData (const CPNS::DeviceID& device, std::uint32_t value, const char* name);
    CClockIDData (const CClockIDData&) = default;
    CClockIDData& operator= (const CClockIDData&) = default;

    void Clear();

    const CPNS::DeviceID& GetDeviceId() const noexcept { return m_Device; }
    std::uint32_t GetValue() const noexcept { return m_Value; }
    const CPNS::UTF8String& GetName() const noexcept { return m_Name; }
    void SetDeviceId (const CPNS::DeviceID& device) noexcept { m_Device = device; }
    void SetValue (std::uint32_t value) noexcept { m_Value = value; }
    // Cut to the first 32 bytes.
    void SetName (const char* name);

    static const CClockIDData& Null();

private:
    CPNS::DeviceID m_Device;
    std::uint32_t m_Value = 0;
    CPNS::UTF8String m_Name;
};

} // namespace CPG
