/*
 * Holds a clock's device, value and length-limited name. Both value constructors end in SetName,
 * so the limit is applied in one place.
 */
#include "chordplex/runtime/ClockIDData.h"

#include <cstring>

namespace CPG
{

CClockIDData::CClockIDData (std::uint16_t brand, std::uint16_t model, std::uint32_t dup, std::uint16_t module,
                            std::uint32_t value, const char* name)
    : CClockIDData (CPNS::DeviceID (brand, model, dup, module), value, name)
{
}

CClockIDData::CClockIDData (const CPNS::DeviceID& device, std::uint32_t value, const char* name)
    : m_Device (device), m_Value (value)
{
    SetName (name);
}

void CClockIDData::Clear()
{
    m_Device = CPNS::DeviceID();
    m_Value = 0;
    m_Name.Clear();
}

void CClockIDData::SetName (const char* name)
{
    if (name == nullptr)
    {
        m_Name.Clear();
        return;
    }
    // The limit is tested before the byte is read, so a 32-byte name needs no terminator.
    std::size_t length = 0;
    while (length < maxNameLength && name[length] != 0)
        ++length;
    m_Name.Assign (name, (unsigned short)length);
}

const CClockIDData& CClockIDData::Null()
{
    // Built on the first call and kept until the program ends, so the reference stays valid.
    static const CClockIDData none;
    return none;
}

} // namespace CPG
