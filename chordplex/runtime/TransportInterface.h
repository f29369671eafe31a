/*
 * Keeps one interface's kind, info byte, hardware address and two UTF-16 texts in fixed arrays, so
 * it needs no heap. Serialize writes the members in a set order and Deserialize reads them back in
 * the same one; the two must change together.
 */
#pragma once

#include "chordplex/runtime/Serializer.h"

#include <cstdint>
#include <cstring>

namespace CPG
{

// One network interface of the network manager as its tray lists it.
class CTransportInterface
{
public:
    static constexpr std::uint16_t maxUnits = 128;
    static constexpr std::uint8_t kindEthernet = 1;
    static constexpr std::uint32_t fixedSize = 12;

    CTransportInterface() noexcept = default;

    std::uint8_t kind = 0;
    std::uint8_t info = 0;
    std::uint8_t address[6] = {};
    // Not terminated when all 128 units are used; nameCount tells where the text ends.
    char16_t name[maxUnits] = {};
    std::uint16_t nameCount = 0;
    char16_t description[maxUnits] = {};
    std::uint16_t descriptionCount = 0;

    // Any thread; no lock. Texts longer than 128 units are cut.
    void SetName (const char16_t* units, std::uint16_t count) noexcept { nameCount = Copy (name, units, count); }
    void SetDescription (const char16_t* units, std::uint16_t count) noexcept
    {
        descriptionCount = Copy (description, units, count);
    }

    // A name of 4 and a description of 10 units give 12 + 2 * 14 = 40.
    std::uint32_t GetSize() const noexcept { return fixedSize + 2u * ((std::uint32_t)nameCount + descriptionCount); }

    bool Serialize (CWireWriter& writer) const noexcept
    {
        writer.WriteU8 (kind);
        writer.WriteU8 (info);
        writer.WriteBytes (address, sizeof address);
        CPNS::CSerializer::SerializeWString (writer, name, nameCount);
        return CPNS::CSerializer::SerializeWString (writer, description, descriptionCount);
    }

    // Only Ethernet interfaces are accepted.
    bool Deserialize (CWireReader& reader) noexcept
    {
        if (reader.Remaining() < 8)
        {
            reader.Fail();
            return false;
        }
        reader.ReadU8 (kind);
        reader.ReadU8 (info);
        reader.ReadBytes (address, sizeof address);
        // The fields are already overwritten here, so a refused interface leaves the object with
        // the new kind, info and address but the old texts.
        if (kind != kindEthernet)
        {
            reader.Fail();
            return false;
        }
        return CPNS::CSerializer::DeserializeWString (name, maxUnits, nameCount, reader) &&
               CPNS::CSerializer::DeserializeWString (description, maxUnits, descriptionCount, reader);
    }

private:
    static std::uint16_t Copy (char16_t* target, const char16_t* units, std::uint16_t count) noexcept
    {
        // A null text gives count 0; the old units stay in the array but no longer count.
        if (units == nullptr)
            return 0;
        if (count > maxUnits)
            count = maxUnits;
        std::memcpy (target, units, count * sizeof (char16_t));
        return count;
    }
};

} // namespace CPG
