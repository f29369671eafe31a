#pragma once

#include "chordplex/core/CHAIObject.h"
#include "chordplex/core/IParameter.h"
#include "chordplex/core/RegisteredInCore.h"
#include "chordplex/runtime/Enums.h"

#include <cstdint>
#include <memory>

namespace CPNS
{
class IIndexList;
}

namespace CPCHAI
{

class CBaseAppMessage;
class CInput;

// What the three parameter kinds share: the number and index range a
// message must match, the value last reported for each index, and the
// refreshes that tell the input's sources the current value. The kinds
// interpret the messages. Every operation runs under the API lock.
class CParameter : public CCHAIObject, public virtual CPNS::IParameter
{
public:
    static constexpr std::uint16_t kObjectType = 7;
    static constexpr std::uint16_t kAllIndexes = 0xFFFF;
    static constexpr std::uint16_t kLearnPickAttribute = CPNS::Enums::RVA_LearnPick;
    static constexpr std::uint16_t kLearnPickSignal = 0x2031;
    static constexpr std::uint32_t kResultWrongKind = 17;
    static constexpr std::uint32_t kResultNoMemory = 22;

    enum Kind : std::uint32_t
    {
        kindModifier = 1,
        kindSelector = 2,
        kindText = 4
    };

    ~CParameter() override;

    // IParameter.
    CPNS::IInput* GetInput() override;
    CPNS::ParameterID GetParameterID() override { return IDForIndex (m_IndexCount); }
    CPNS::UTF8String GetName() override { return m_Name; }
    CPNS::ISelectorItemList* GetSelectorItemList() override { return nullptr; }
    std::uint32_t RefreshCurrentModifierValue (std::uint16_t index, const CPNS::Value& value,
                                               const CPNS::UTF8String& text, std::uint16_t attributes) override;
    std::uint32_t RefreshCurrentSelectorValue (std::uint16_t index, std::uint16_t value,
                                               std::uint16_t attributes) override;
    std::uint32_t RefreshCurrentTextValue (std::uint16_t index, const CPNS::UTF8String& text,
                                           std::uint16_t attributes) override;
    void SetValueState (std::uint16_t index, std::uint16_t value) override;
    std::uint32_t AddSupportedDataType (std::uint32_t, const CPNS::Value&, const CPNS::Value&,
                                        const CPNS::Value&) override
    {
        return kResultWrongKind;
    }

    // The stack's own, API lock held.
    std::uint32_t GetKind() const noexcept { return m_Kind; }
    std::uint16_t GetNumber() const noexcept { return m_Number; }
    std::uint16_t GetIndexCount() const noexcept { return m_IndexCount; }
    CPNS::IIndexList* GetIndexList() const noexcept { return m_IndexList; }
    std::uint16_t GetAttribute (int i) const noexcept { return i >= 0 && i < 3 ? m_Attributes[i] : 0; }
    // Index 0xFFFF matches any; else the index (0 counting as 1) is within the index list.
    bool CoversIndex (std::uint16_t index) const noexcept;
    // The value last recorded for an index, 0 when out of range or never set.
    std::uint16_t GetRecordedValue (std::uint16_t index) const noexcept;
    // A message of this parameter's kind and number, handed to the input's parameter handlers.
    virtual void Receive (CBaseAppMessage& message) = 0;
    // Asks the application for every index's current value.
    void RefreshAll();
    // The application hears of every index whose change is pending.
    void FlushPending();
    bool HasPending() const noexcept;

    CParameter* GetNext() const noexcept { return m_Next; }
    void SetNext (CParameter* next) noexcept { m_Next = next; }

protected:
    CParameter (CInput& input, std::uint32_t kind, const char* name, std::uint16_t number, CPNS::IIndexList* indexes,
                std::uint16_t attribute1, std::uint16_t attribute2, std::uint16_t attribute3);
    // The factories' last step: value arrays allocated and registered, or destroyed and null.
    template <typename Kind> static Kind* Finished (Kind* parameter)
    {
        if (parameter != nullptr && ! parameter->AllocateStates())
        {
            delete parameter;
            return nullptr;
        }
        return parameter != nullptr ? RegisteredInCore (parameter, parameter->GetCore()) : nullptr;
    }
    CInput& GetOwner() const noexcept { return m_Input; }
    CPNS::ParameterID IDForIndex (std::uint16_t index) const;
    // Sends a built refresh to the sources, then picks this parameter for a
    // network learn when asked to; the send's result.
    std::uint32_t SendRefresh (CBaseAppMessage* message, std::uint16_t index, std::uint16_t attributes);

private:
    enum State : std::uint8_t
    {
        kKnown = 0x01,
        kPending = 0x02
    };
    bool AllocateStates();
    // Slot in the value arrays for an index, -1 when out of range.
    int SlotFor (std::uint16_t index) const noexcept;
    std::uint16_t IndexForSlot (int slot) const noexcept;
    void Record (int slot, std::uint16_t value, bool always) noexcept;
    void BroadcastLearnPick (std::uint16_t index);

    std::uint32_t m_Kind;
    std::uint16_t m_InputID;
    std::uint16_t m_Number;
    std::uint16_t m_IndexCount;
    CInput& m_Input;
    CPNS::IIndexList* m_IndexList;
    CPNS::UTF8String m_Name;
    std::uint16_t m_Attributes[3];
    std::unique_ptr<std::uint16_t[]> m_Values;
    std::unique_ptr<std::uint8_t[]> m_States;
    CParameter* m_Next = nullptr;
};

} // namespace CPCHAI
