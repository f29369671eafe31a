/*
 * Carries a fixed header whose type-and-parts word says both what is asked and which optional
 * parts travel along. The low four bits name the type; any higher bit makes the message a reply,
 * so 0x0003 is a request of type 3 and 0x0023 is a reply of type 3 with block A. SetText and the
 * mutable block getters leave that word alone, so whoever fills a part also announces it through
 * SetTypeAndParts. The payload overrides size, write and read the message for the base class.
 */
#pragma once

#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPCHAI
{

// A diagnostics request to another CHAI, or its reply: a 16-byte header and
// the parts its type word announces (a text, block A of counters, block B of
// timing statistics, one extra block). Caller holds the API lock.
class CAppCHAIInformationMessage : public CBaseAppMessage
{
public:
    static constexpr std::uint16_t kObjectType = 0x82FF;
    static constexpr std::uint8_t kKind = 7;
    static constexpr std::uint16_t kStackVersion = 0x1206;
    // Four bytes of machine ID, two single bytes and five words: 4 + 2 + 10 = 16.
    static constexpr std::uint16_t kHeaderSize = 16;
    // Four 64-bit counters, five 32-bit figures and ten 16-bit counts: 32 + 20 + 20 = 72.
    static constexpr std::uint16_t kBlockASize = 72;
    static constexpr std::uint16_t kBlockBSize = 160;
    // The part of block B every sender has written; the rest may be missing.
    static constexpr std::uint16_t kBlockBRequired = 96;

    enum Parts : std::uint16_t
    {
        typeMask = 0x000F,
        textPresent = 0x0010,
        blockAPresent = 0x0020,
        blockBPresent = 0x0040,
        // A number from 0 to 15, not single flags: 0x0300 is kind 3.
        extraKindMask = 0x0F00,
        // Same value as textPresent, the lowest bit above the type, so a comparison with it finds
        // any part or extra bit.
        firstReply = 0x0010
    };

    struct BlockA
    {
        std::uint64_t counters[4] = {};
        std::uint32_t figures[5] = {};
        std::uint16_t counts[10] = {};
    };

    // Twenty 64-bit values fill the 160 bytes; the required 96 bytes cover twelve of them.
    struct BlockB
    {
        // Five statistics of two accumulators, minimum and maximum each.
        std::uint64_t statistics[20] = {};
    };

    // Holds the fields of several kinds side by side; the kind in the type word tells which of the
    // marked ones count.
    struct Extra
    {
        std::uint8_t lastEntry = 0;
        std::uint8_t reserved[3] = {};
        std::uint32_t age = 0;
        std::uint32_t hookCounter = 0; // kind 1
        std::uint64_t values[3] = {};  // kind 3
    };

    // The header's identity comes from the core's CHAI.
    static CAppCHAIInformationMessage* Create (CCHAICore* core);
    static CAppCHAIInformationMessage* CreateFromPayload (CCHAICore* core, const std::uint8_t* begin,
                                                          const std::uint8_t* end, bool toOutput, bool recordSize);

    CAppCHAIInformationMessage (CCHAICore* core, bool toOutput);

    std::uint32_t GetMachineID() const noexcept { return m_MachineID; }
    std::uint8_t GetCHAIKind() const noexcept { return m_CHAIKind; }
    std::uint16_t GetStackVersion() const noexcept { return m_StackVersion; }
    std::uint16_t GetVNMVersion() const noexcept { return m_VNMVersion; }
    std::uint16_t GetTypeAndParts() const noexcept { return m_TypeAndParts; }
    void SetTypeAndParts (std::uint16_t word) noexcept { m_TypeAndParts = word; }
    std::uint16_t GetInformationType() const noexcept { return m_TypeAndParts & typeMask; }
    std::uint16_t GetExtraKind() const noexcept { return (std::uint16_t) ((m_TypeAndParts & extraKindMask) >> 8); }
    bool IsReply() const noexcept { return m_TypeAndParts >= firstReply; }
    std::uint16_t GetIndex() const noexcept { return m_Index; }
    void SetIndex (std::uint16_t index) noexcept { m_Index = index; }
    std::uint16_t GetRequestID() const noexcept { return m_RequestID; }
    void SetRequestID (std::uint16_t id) noexcept { m_RequestID = id; }
    const CPNS::UTF8String& GetText() const noexcept { return m_Text; }
    void SetText (const CPNS::UTF8String& text) { m_Text = text; }
    BlockA& GetBlockA() noexcept { return m_BlockA; }
    const BlockA& GetBlockA() const noexcept { return m_BlockA; }
    BlockB& GetBlockB() noexcept { return m_BlockB; }
    const BlockB& GetBlockB() const noexcept { return m_BlockB; }
    Extra& GetExtra() noexcept { return m_Extra; }
    const Extra& GetExtra() const noexcept { return m_Extra; }

protected:
    std::uint8_t GetKind() const override { return kKind; }
    std::uint16_t GetPayloadSize() const override;
    bool WritePayload (CPG::CWireWriter& writer) const override;
    bool ReadPayload (CPG::CWireReader& reader) override;

private:
    static std::uint16_t ExtraSize (std::uint16_t kind) noexcept;
    bool Has (std::uint16_t part) const noexcept { return (m_TypeAndParts & part) != 0; }
    bool WriteExtra (CPG::CWireWriter& writer) const;
    bool ReadExtra (CPG::CWireReader& reader);

    std::uint32_t m_MachineID = 0;
    std::uint8_t m_CHAIKind = 0;
    // Fills the place beside the one-byte kind, so that the words after it start at an even
    // offset: 4 + 1 + 1 = 6.
    std::uint8_t m_Reserved = 0;
    std::uint16_t m_StackVersion = 0;
    std::uint16_t m_VNMVersion = 0;
    std::uint16_t m_TypeAndParts = 0;
    std::uint16_t m_Index = 0;
    std::uint16_t m_RequestID = 0;
    CPNS::UTF8String m_Text;
    BlockA m_BlockA;
    BlockB m_BlockB;
    Extra m_Extra;
};

} // namespace CPCHAI
