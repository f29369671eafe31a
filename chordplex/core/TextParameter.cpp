/*
 * Carries text for one parameter in both directions: arriving text messages go out to the handlers
 * of the owning input, and a current text set locally goes out as an internal control message. The
 * base class supplies the index check, the ID lookup and the sending.
 */
#include "chordplex/core/TextParameter.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/AppTextMessage.h"
#include "chordplex/core/IInput_ParameterNotificationHandler.h"
#include "chordplex/core/Input.h"

#include <new>

namespace CPCHAI
{

CTextParameter* CTextParameter::Create (CInput& input, const char* name, std::uint16_t number,
                                        CPNS::IIndexList* indexes, std::uint16_t attribute1, std::uint16_t attribute2,
                                        std::uint16_t attribute3)
{
    // With nothrow, a failed allocation reaches Finished as null instead of as an exception.
    return Finished (new (std::nothrow)
                         CTextParameter (input, kindText, name, number, indexes, attribute1, attribute2, attribute3));
}

void CTextParameter::Receive (CBaseAppMessage& message)
{
    // The cast gives null for a message of another class, which is dropped like one whose index
    // this parameter does not cover.
    auto* text = dynamic_cast<CAppTextMessage*> (&message);
    if (text == nullptr || ! CoversIndex (text->GetIndex()))
        return;
    GetOwner().ForEachParameterHandler ([&] (CPNS::IInput_ParameterNotificationHandler* h)
                                        { h->OnInput_TextParameter (this, text); });
}

std::uint32_t CTextParameter::RefreshCurrentTextValue (std::uint16_t index, const CPNS::UTF8String& text,
                                                       std::uint16_t attributes)
{
    // One lock spans the ID lookup, the building of the message and its sending; the result is
    // kept in a local so that it can be returned after the unlock.
    LockCHAI();
    const std::uint32_t result = SendRefresh (CAppInternalControlMessage::CreateRefreshCurrentTextParameterValue (
                                                  GetCore(), IDForIndex (index), text, attributes),
                                              index, attributes);
    UnlockCHAI();
    return result;
}

} // namespace CPCHAI
