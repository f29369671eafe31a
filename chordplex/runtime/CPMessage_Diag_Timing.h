#pragma once

#include "chordplex/runtime/CPMessage_Generic.h"

namespace CPG
{

// A timing record of up to 64 time-stamped values. Carried, never acted on.
// Any thread, no lock; a container owns it once added.
class CCPMessage_Diag_Timing : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10045B01;
    static constexpr std::uint16_t maxEntries = 64;

    CCPMessage_Diag_Timing() noexcept : CCPMessage_Generic (messageCode) {}

    std::uint32_t GetSize() const override { return 16u + 12u * m_Count; }
    bool Serialize (CWireWriter& writer) const override;
    // A count above 64 is read as 64.
    bool Deserialize (CWireReader& reader) override;

    void Clear() noexcept;
    // Stamped with the monotonic clock in microseconds; a full table drops it.
    void AddEntry (std::uint16_t value) noexcept;
    void AddEntry (std::uint16_t value, std::uint64_t timeStamp) noexcept;
    bool GetEntry (std::uint16_t index, std::uint16_t& value, std::uint64_t& timeStamp) const noexcept;
    // Reference word, count and entries.
    void CopyFrom (const CCPMessage_Diag_Timing& other) noexcept;

    std::uint8_t GetCategory() const noexcept { return m_Category; }
    void SetCategory (std::uint8_t category) noexcept { m_Category = category; }
    std::uint32_t GetReference() const noexcept { return m_Reference; }
    void SetReference (std::uint32_t reference) noexcept { m_Reference = reference; }
    std::uint16_t GetCount() const noexcept { return m_Count; }

private:
    struct Entry
    {
        std::uint16_t value = 0;
        std::uint64_t timeStamp = 0;
    };

    std::uint8_t m_Category = 0;
    std::uint32_t m_Reference = 0;
    std::uint16_t m_Count = 0;
    Entry m_Entries[maxEntries];
};

} // namespace CPG
