/*
 * Keeps a mutex-guarded list of threads, which CThread joins in NotifyStart and leaves in
 * NotifyPostStop. The list owns its small elements but not the threads they point to.
 */
#include "chordplex/runtime/ThreadManager.h"

#include <new>

namespace CPG
{

CThreadManager::CThreadManager() noexcept : m_Mutex ("ThreadManagerMtx") {}

CThreadManager::~CThreadManager()
{
    m_Mutex.Lock();
    while (CThreadElement* element = m_Threads.PopFront())
        delete element;
    m_Mutex.Unlock();
}

void CThreadManager::Register (CThread* thread)
{
    if (thread == nullptr)
        return;
    // Allocated before locking to keep the lock short; if memory runs out, the thread runs on
    // unlisted.
    auto* element = new (std::nothrow) CThreadElement;
    if (element == nullptr)
        return;
    element->thread = thread;
    m_Mutex.Lock();
    m_Threads.PushBack (element);
    m_Mutex.Unlock();
}

void CThreadManager::Unregister (CThread* thread)
{
    m_Mutex.Lock();
    CThreadElement* element = m_Threads.GetFirst();
    while (element != nullptr && element->thread != thread)
        element = CPList<CThreadElement>::GetNext (element);
    if (element != nullptr)
        m_Threads.Remove (element);
    m_Mutex.Unlock();
    // Null when the thread was not listed, for example after a failed Register, and deleting null
    // does nothing.
    delete element;
}

std::uint32_t CThreadManager::GetCount()
{
    m_Mutex.Lock();
    const std::uint32_t count = m_Threads.GetCount();
    m_Mutex.Unlock();
    return count;
}

CThread* CThreadManager::GetThread (std::uint32_t index)
{
    m_Mutex.Lock();
    CThreadElement* element = m_Threads.GetFirst();
    // An index past the end runs the walk to null, and the result is null.
    for (std::uint32_t i = 0; element != nullptr && i < index; ++i)
        element = CPList<CThreadElement>::GetNext (element);
    CThread* thread = element != nullptr ? element->thread : nullptr;
    m_Mutex.Unlock();
    // The lock no longer covers the returned pointer, so the caller must know that the thread
    // still exists.
    return thread;
}

} // namespace CPG
