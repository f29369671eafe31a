/*
 * Creates, numbers, searches and releases the inputs of a local device. An input's id is its slot
 * in m_Inputs, so inputs are added at the end and dropped all together; taking one from the middle
 * would shift the later ids. Create settles the section pair and the memory before it builds an
 * input, and the other operations mostly walk the same vector.
 */
#include "chordplex/core/InputCollection.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/Input.h"
#include "chordplex/core/RegisteredInCore.h"

#include <new>

namespace CPCHAI
{

// Runs while m_Table still exists, which matters because the inputs were built with a reference to
// it.
CInputCollection::~CInputCollection()
{
    ReleaseAll();
}

CInput* CInputCollection::Create (CBaseLocalDevice& device, const char* name, std::uint32_t capabilities,
                                  const CPNS::SectionID& section)
{
    // The cap keeps every id well inside 16 bits, so the casts of the size lose nothing.
    if (m_Inputs.size() >= kMaxInputs)
        return nullptr;
    std::uint64_t part = section.GetID();
    std::uint16_t index = section.GetIndex();
    // A null part overrides a given index too: part 0 with index 5 becomes the default part with
    // the next automatic index, and the 5 is dropped.
    if (part == 0 || index == CPNS::SectionID::kAnyIndex)
    {
        part = part == 0 ? kDefaultSection : part;
        // Starting at -1 gives a part without inputs the index 0. Gaps are not filled: with 0 and
        // 4 in use, the next is 5.
        std::int32_t highest = -1;
        for (CInput* input : m_Inputs)
        {
            const CPNS::SectionID s = input->GetSectionID();
            if (s.GetID() == part && s.GetIndex() > highest)
                highest = s.GetIndex();
        }
        // One more than 0xFFFE would be kAnyIndex itself, which cannot name a section.
        if (highest >= CPNS::SectionID::kAnyIndex - 1)
            return nullptr;
        index = (std::uint16_t) (highest + 1);
    }
    for (CInput* input : m_Inputs)
    {
        const CPNS::SectionID s = input->GetSectionID();
        if (s.GetID() == part && s.GetIndex() == index)
            return nullptr;
    }
    // Room is made before the input exists, so the later push_back needs no allocation and cannot
    // throw with a registered input in hand.
    if (m_Inputs.capacity() == m_Inputs.size())
    {
        try
        {
            m_Inputs.reserve (m_Inputs.size() + 8);
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    }
    auto* input = new (std::nothrow)
        CInput (device, m_Table, name, capabilities, CPNS::SectionID (part, index), (std::uint16_t)m_Inputs.size());
    input = RegisteredInCore (input, device.GetCore());
    if (input != nullptr)
        m_Inputs.push_back (input);
    return input;
}

CInput* CInputCollection::Find (std::uint16_t id) const noexcept
{
    return id < m_Inputs.size() ? m_Inputs[id] : nullptr;
}

std::uint32_t CInputCollection::GetCapabilityUnion() const noexcept
{
    std::uint32_t capabilities = 0;
    for (CInput* input : m_Inputs)
        if (! input->IsHidden())
            capabilities |= input->GetCapabilities();
    return capabilities;
}

std::uint32_t CInputCollection::CountSources() const noexcept
{
    std::uint32_t count = 0;
    for (CInput* input : m_Inputs)
        if (! input->IsHidden())
            count += input->GetSources().GetCount();
    return count;
}

// Hidden inputs are searched here, although CountSources leaves them out.
bool CInputCollection::HasSourceDevice (const CPNS::DeviceID& id) const
{
    for (CInput* input : m_Inputs)
        if (input->GetSources().ContainsDevice (id))
            return true;
    return false;
}

bool CInputCollection::HasSourceEndpoint (const CPNS::Endpoint& e) const
{
    for (CInput* input : m_Inputs)
        for (std::uint16_t i = 0; i < input->GetSources().GetCount(); ++i)
            if (input->GetSources().Get (i) == e)
                return true;
    return false;
}

void CInputCollection::ExpireSources()
{
    // The index and the size are checked afresh on each turn, so the loop stays valid if a call
    // leads to an input being appended.
    for (std::size_t i = 0; i < m_Inputs.size(); ++i)
        m_Inputs[i]->ExpireSources();
}

void CInputCollection::FlushPendingParameters()
{
    for (std::size_t i = 0; i < m_Inputs.size(); ++i)
        m_Inputs[i]->FlushPendingParameters();
}

void CInputCollection::FreeHandlers() noexcept
{
    for (CInput* input : m_Inputs)
        input->FreeHandlers();
}

void CInputCollection::ReleaseAll()
{
    std::vector<CInput*> inputs;
    // The member is emptied before the first Release, so a call back into the collection finds no
    // released input, and a second ReleaseAll does nothing.
    inputs.swap (m_Inputs);
    for (CInput* input : inputs)
        input->Release();
}

} // namespace CPCHAI
