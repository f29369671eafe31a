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

std::uint16_t CModifierParameter::ApplyStep (std::uint16_t recorded, std::uint16_t word,
                                             std::uint16_t relativeMode) noexcept
{
    if (relativeMode != 1 && relativeMode != 2)
        return word;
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
    if (value.GetRawValue() != 0)
        sent |= 0x20;
    if (value.GetRawValue() != 0xFFFF)
        sent |= 0x40;
    const std::uint32_t result = SendRefresh (CAppInternalControlMessage::CreateRefreshCurrentModifierParameterValue (
                                                  GetCore(), IDForIndex (index), value, text, sent),
                                              index, attributes);
    UnlockCHAI();
    return result;
}

} // namespace CPCHAI
