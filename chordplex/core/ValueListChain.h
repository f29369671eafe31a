#pragma once

namespace CPCHAI
{

// A value list's place in its CHAI's chain: it owns a reference to the next
// list and knows the list before it, so that whichever goes first (the
// registry destroys in its own order at shutdown) leaves no dangling link.
// API lock held for all.
template <typename List> class CValueListChain
{
public:
    // Takes over the caller's reference to the next list.
    void SetNext (List* next) noexcept
    {
        if (m_Next != nullptr)
            m_Next->m_Previous = nullptr;
        m_Next = next;
        if (next != nullptr)
            next->m_Previous = static_cast<List*> (this);
    }
    List* GetNext() const noexcept { return m_Next; }

protected:
    CValueListChain() = default;
    // Releases the rest of the chain behind this list.
    ~CValueListChain()
    {
        if (m_Previous != nullptr)
            m_Previous->m_Next = nullptr;
        if (m_Next != nullptr)
        {
            m_Next->m_Previous = nullptr;
            m_Next->Release();
        }
    }

private:
    List* m_Next = nullptr;
    List* m_Previous = nullptr;
};

} // namespace CPCHAI
