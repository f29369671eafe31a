/*
 * Serves the text for an index either from a fixed array or by asking a provider, the factory used
 * deciding which. A content change is announced under the API lock to the listener, which passes
 * it on to the inputs.
 */
#include "chordplex/core/IndexList.h"

#include "chordplex/core/IIndexList_Provider.h"
#include "chordplex/core/IValueListListener.h"
#include "chordplex/core/RegisteredInCore.h"

#include <new>

namespace CPCHAI
{

CIndexList::CIndexList (CCHAICore* core, std::uint16_t size, const char* const* texts,
                        CPNS::IIndexList_Provider* provider, std::uint16_t listID)
    : CCHAIObject (kObjectType, core, 0, this), m_Size (size), m_Texts (texts), m_Provider (provider), m_ListID (listID)
{
}

CIndexList* CIndexList::CreateFromTexts (CCHAICore* core, std::uint16_t size, const char* const* texts,
                                         std::uint16_t listID)
{
    if (texts == nullptr)
        return nullptr;
    return RegisteredInCore (new (std::nothrow) CIndexList (core, size, texts, nullptr, listID), core);
}

CIndexList* CIndexList::CreateWithProvider (CCHAICore* core, std::uint16_t size, CPNS::IIndexList_Provider* provider,
                                            std::uint16_t listID)
{
    if (provider == nullptr)
        return nullptr;
    return RegisteredInCore (new (std::nothrow) CIndexList (core, size, nullptr, provider, listID), core);
}

bool CIndexList::GetItemText (std::uint16_t index, CPNS::UTF8String& text) const
{
    // This check also covers a cleared list: its size is 0, so the call ends here with the text
    // untouched.
    if (index >= m_Size)
        return false;
    if (m_Texts != nullptr)
        text.Assign (m_Texts[index]);
    else if (m_Provider != nullptr)
        m_Provider->OnIndexList_GetItemText (const_cast<CIndexList*> (this), index, text);
    return true;
}

std::uint32_t CIndexList::NotifyContentChanged()
{
    // A list made from fixed texts has no provider and answers 7 without telling the listener.
    if (m_Provider == nullptr)
        return kResultNotProvided;
    LockCHAI();
    if (m_Listener != nullptr)
        m_Listener->IndexListChanged (this);
    UnlockCHAI();
    return 0;
}

void CIndexList::Clear() noexcept
{
    // With size 0, later GetItemText calls return false before they look at the texts or the
    // provider.
    m_Size = 0;
    m_Texts = nullptr;
    m_Provider = nullptr;
}

} // namespace CPCHAI
