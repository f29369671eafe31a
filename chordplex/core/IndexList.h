#pragma once

#include "chordplex/core/CHAIObject.h"
#include "chordplex/core/IIndexList.h"
#include "chordplex/core/ValueListChain.h"

#include <cstdint>

namespace CPNS
{
class IIndexList_Provider;
}

namespace CPCHAI
{

class IValueListListener;

// A text per index, from the application's array of texts or from its
// provider, numbered by the CHAI and kept in the CHAI's chain of lists.
// Accessors take no lock; the chain and the listener are the API lock's.
class CIndexList : public CCHAIObject, public CPNS::IIndexList, public CValueListChain<CIndexList>
{
public:
    static constexpr std::uint16_t kObjectType = 9;
    static constexpr std::uint32_t kResultNotProvided = 7;

    // Registered in the core's handle registry, or null (also without texts
    // or provider).
    static CIndexList* CreateFromTexts (CCHAICore* core, std::uint16_t size, const char* const* texts,
                                        std::uint16_t listID);
    static CIndexList* CreateWithProvider (CCHAICore* core, std::uint16_t size, CPNS::IIndexList_Provider* provider,
                                           std::uint16_t listID);

    std::uint16_t GetSize() const override { return m_Size; }
    bool GetItemText (std::uint16_t index, CPNS::UTF8String& text) const override;
    std::uint32_t NotifyContentChanged() override;

    std::uint16_t GetListID() const noexcept { return m_ListID; }
    // Forgets size, texts and provider before the CHAI lets the list go.
    void Clear() noexcept;
    void SetListener (IValueListListener* listener) noexcept { m_Listener = listener; }

private:
    CIndexList (CCHAICore* core, std::uint16_t size, const char* const* texts, CPNS::IIndexList_Provider* provider,
                std::uint16_t listID);

    std::uint16_t m_Size;
    const char* const* m_Texts;
    CPNS::IIndexList_Provider* m_Provider;
    std::uint16_t m_ListID;
    IValueListListener* m_Listener = nullptr;
};

} // namespace CPCHAI
