/*
 * Carries a continuous 16-bit value between an input and the application, in both directions. An
 * arriving message is narrowed to the modifier type, checked against the indexes the parameter
 * covers, turned into an absolute value by ApplyStep and handed to the owner input's parameter
 * handlers. The other way, a refresh marks which ends of the range the value has not reached and
 * goes out as an internal control message. Adding a data type and refreshing both hold the API
 * lock.
 */
#include "chordplex/core/ModifierParameter.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/IInput_ParameterNotificationHandler.h"
#include "chordplex/core/Input.h"

#include <new>

namespace CPCHAI
{

CModifierParameter* CModifierParameter::Create (CInput& input, const char* name, std::uint16_t number,
                                                CPNS::IIndexList* indexes, std::uint16_t attribute1,
                                                std::uint16_t attribute2, std::uint16_t attribute3)
{
    return Finished (new (std::nothrow) CModifierParameter (input, kindModifier, name, number, indexes, attribute1,
                                                            attribute2, attribute3));
}

// Each move assignment detaches the successor before the old head is deleted, so every node dies
// with an empty next.
CModifierParameter::~CModifierParameter()
{
    // Unlinked one by one, so a long list does not recurse.
    while (m_DataTypes != nullptr)
        m_DataTypes = std::move (m_DataTypes->next);
}

void CModifierParameter::SetDescription (std::uint16_t valueA, const char* text1, const char* text2, const char* text3,
                                         std::uint16_t valueB)
{
    m_ValueA = valueA;
    m_ValueB = valueB;
    const char* texts[] = {text1, text2, text3};
    // A null text is stored as an empty string.
    for (int i = 0; i < 3; ++i)
        m_Texts[i] = texts[i] != nullptr ? texts[i] : "";
}

std::uint32_t CModifierParameter::AddSupportedDataType (std::uint32_t dataType, const CPNS::Value& v1,
                                                        const CPNS::Value& v2, const CPNS::Value& v3)
{
    LockCHAI();
    std::unique_ptr<SupportedDataType> entry (new (std::nothrow) SupportedDataType());
    std::uint32_t result = kResultNoMemory;
    if (entry != nullptr)
    {
        entry->dataType = dataType;
        entry->values[0] = v1;
        entry->values[1] = v2;
        entry->values[2] = v3;
        // The old head has to move into the new entry before the entry becomes the head, or the
        // rest of the list would be lost.
        entry->next = std::move (m_DataTypes);
        m_DataTypes = std::move (entry);
        result = 0;
    }
    UnlockCHAI();
    return result;
}

std::uint16_t CModifierParameter::ApplyStep (std::uint16_t recorded, std::uint16_t word,
                                             std::uint16_t relativeMode) noexcept
{
    if (relativeMode != 1 && relativeMode != 2)
        return word;
    // The sum is 32 bits wide so that it can leave the range and be tested. With 10 recorded, the
    // word 0xFFF0 is a step of -16 and gives -6: mode 1 returns 0, mode 2 returns 0xFFFF. Wrapping
    // lands on the opposite end, not on the remainder.
    const std::int32_t result = (std::int32_t)recorded + (std::int16_t)word;
    if (result < 0)
        return relativeMode == 1 ? 0 : 0xFFFF;
    if (result > 0xFFFF)
        return relativeMode == 1 ? 0xFFFF : 0;
    return (std::uint16_t)result;
}

void CModifierParameter::Receive (CBaseAppMessage& message)
{
    auto* modifier = dynamic_cast<CAppModifierMessage*> (&message);
    if (modifier == nullptr || ! CoversIndex (modifier->GetIndex()))
        return;
    const std::uint16_t value =
        ApplyStep (GetRecordedValue (modifier->GetIndex()), modifier->GetRawValue(), modifier->GetRelativeMode());
    GetOwner().ForEachParameterHandler ([&] (CPNS::IInput_ParameterNotificationHandler* h)
                                        { h->OnInput_ModifierParameter (this, value, modifier); });
}

std::uint32_t CModifierParameter::RefreshCurrentModifierValue (std::uint16_t index, const CPNS::Value& value,
                                                               const CPNS::UTF8String& text, std::uint16_t attributes)
{
    LockCHAI();
    std::uint16_t sent = attributes;
    // 0 gets only the below-maximum bit, 0xFFFF only the above-minimum bit, and values between get
    // both. SendRefresh also receives the caller's attributes without these bits.
    if (value.GetRawValue() != 0)
        sent |= CPNS::Enums::RVA_AboveMinimum;
    if (value.GetRawValue() != 0xFFFF)
        sent |= CPNS::Enums::RVA_BelowMaximum;
    const std::uint32_t result = SendRefresh (CAppInternalControlMessage::CreateRefreshCurrentModifierParameterValue (
                                                  GetCore(), IDForIndex (index), value, text, sent),
                                              index, attributes);
    UnlockCHAI();
    return result;
}

} // namespace CPCHAI
