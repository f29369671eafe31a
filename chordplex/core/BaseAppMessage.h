#pragma once

#include "chordplex/core/CHAIObject.h"
#include "chordplex/core/IBaseMessage.h"
#include "chordplex/runtime/DestinationList.h"
#include "chordplex/runtime/Endpoint.h"

#include <cstdint>
#include <new>

namespace CPG
{
class CCPContainerMessage;
class CWireReader;
class CWireWriter;
} // namespace CPG

namespace CPCHAI
{

class CCHAICore;

// The common part of every application message: what the container said
// about it on receipt (time stamp, sender, destinations) and its two flags.
// Each kind lays out its own payload; this class frames it as one
// APP_Generic message (class 0x37, kind byte = kind | flow-counted << 6 |
// to-output << 7). Messages are built, filled, sent and delivered under the
// CHAI's API lock; the accessors take no lock.
class CBaseAppMessage : public CCHAIObject, public virtual CPNS::IBaseMessage
{
public:
    static constexpr std::uint8_t kDestructionLevel = 10;
    static constexpr std::uint32_t kClassWord = 0x3700;

    enum TimeStampFlags : std::uint16_t
    {
        songPositionPresent = 0x0001,
        systemTimePresent = 0x0002,
        containerTimeFlag = 0x8000
    };

    enum KindBits : std::uint8_t
    {
        kindMask = 0x3F,
        flowCountedBit = 0x40,
        toOutputBit = 0x80
    };

    // Registers nothing; the factories do.
    CBaseAppMessage (std::uint16_t objectType, CCHAICore* core, bool toOutput, bool flowCounted);

    // Any thread; no lock.
    CPNS::IEventMessage* ToEventMessage() override;
    CPNS::IModifierMessage* ToModifierMessage() override;
    CPNS::ISelectorMessage* ToSelectorMessage() override;
    CPNS::ITextMessage* ToTextMessage() override;
    CPNS::IMIDISysexMessage* ToMIDISysexMessage() override;
    CPNS::IDataTransferMessage* ToDataTransferMessage() override;
    std::uint16_t GetTimeStampFlags() const override { return m_TimeStampFlags; }
    std::uint32_t GetTimeStampSongPosition() const override { return m_SongPosition; }
    std::uint64_t GetTimeStampSystemTime() const override { return m_SystemTime; }
    CPNS::Endpoint GetSource() const override { return m_Source; }
    std::uint16_t GetDestinationNumber() const override { return m_Destinations.GetCount(); }
    CPNS::Endpoint GetDestination (std::uint16_t index) const override;

    // Caller holds the API lock. Appends this message to the container;
    // size gets the payload size first. False leaves the container as it was.
    bool SerializeTo (CPG::CCPContainerMessage& container, std::uint16_t& size) const;

    // Whether an output may send this type to several destinations at once.
    static bool IsPerformanceType (std::uint16_t objectType) noexcept;

    // A new message of the model's kind holding every payload field of it
    // (reserved words too), travelling to inputs; null when it cannot be made.
    template <typename Message> static Message* Copied (CCHAICore* core, const Message& model)
    {
        Message* copy = new (std::nothrow) Message (core, false);
        if (copy == nullptr)
            return nullptr;
        if (! copy->CopyPayloadFrom (model))
        {
            delete copy;
            return nullptr;
        }
        return Registered (copy);
    }

    // CHAI thread, API lock held: the receive side fills these from the carrying container.
    void SetTimeStamp (std::uint16_t flags, std::uint32_t songPosition, std::uint64_t systemTime) noexcept;
    void SetSource (const CPNS::Endpoint& source) noexcept { m_Source = source; }
    // False when memory ran out (the list is then empty).
    bool SetDestinations (const CPG::CDestinationList& destinations);

    // No lock.
    std::uint16_t GetReceivedSize() const noexcept { return m_ReceivedSize; }
    std::uint8_t GetMessageFlags() const noexcept { return m_MessageFlags; }
    bool IsFlowCounted() const noexcept { return (m_MessageFlags & 1) != 0; }
    bool IsToOutput() const noexcept { return (m_MessageFlags & 2) != 0; }
    // The APP_Generic kind byte this message travels with.
    std::uint8_t GetKindByte() const noexcept;

protected:
    // The kind (1 to 9), the payload size and the payload itself.
    virtual std::uint8_t GetKind() const = 0;
    virtual std::uint16_t GetPayloadSize() const = 0;
    virtual bool WritePayload (CPG::CWireWriter& writer) const = 0;
    // False when the payload is short for the layout; must read nothing past it.
    virtual bool ReadPayload (CPG::CWireReader& reader) = 0;
    // Through the layout itself, so a copy cannot miss a field.
    bool CopyPayloadFrom (const CBaseAppMessage& model);

    void SetFlowCounted (bool flowCounted) noexcept;

    // The factories' last step: registered in the core's handle registry, or
    // destroyed and null.
    template <typename Message> static Message* Registered (Message* message)
    {
        if (message == nullptr)
            return nullptr;
        if (! message->RegisterInCore())
        {
            delete message;
            return nullptr;
        }
        return message;
    }

    template <typename Message> static Message* Created (CCHAICore* core)
    {
        return Registered (new (std::nothrow) Message (core, false));
    }

    // The receive path shared by every kind: construct with the to-output
    // bit, read the payload through one bounds-checked cursor, record the
    // bytes consumed when asked to, register.
    template <typename Message>
    static Message* Received (CCHAICore* core, const std::uint8_t* begin, const std::uint8_t* end, bool toOutput,
                              bool recordSize)
    {
        if (begin == nullptr || end < begin)
            return nullptr;
        Message* message = new (std::nothrow) Message (core, toOutput);
        if (message == nullptr)
            return nullptr;
        if (! message->ReadReceived (begin, end, recordSize))
        {
            delete message;
            return nullptr;
        }
        return Registered (message);
    }

private:
    bool RegisterInCore();
    bool ReadReceived (const std::uint8_t* begin, const std::uint8_t* end, bool recordSize);

    CPG::CDestinationList m_Destinations;
    CPNS::Endpoint m_Source;
    std::uint32_t m_SongPosition = 0;
    std::uint64_t m_SystemTime = 0;
    std::uint16_t m_TimeStampFlags = 0;
    std::uint16_t m_ReceivedSize = 0;
    std::uint8_t m_MessageFlags = 0;
};

} // namespace CPCHAI
