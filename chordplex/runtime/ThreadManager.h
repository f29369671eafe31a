#pragma once

#include "chordplex/runtime/MACMutex.h"
#include "chordplex/runtime/PList.h"

#include <cstdint>

namespace CPG
{

class CThread;

// The threads currently running, in the order they started; the diagnostics
// read it. Every operation takes "ThreadManagerMtx".
class CThreadManager
{
public:
    struct CThreadElement : CPListLinks<CThreadElement>
    {
        CThread* thread = nullptr;
    };

    CThreadManager() noexcept;
    ~CThreadManager();

    CThreadManager (const CThreadManager&) = delete;
    CThreadManager& operator= (const CThreadManager&) = delete;

    // Any thread (a worker on its start); takes "ThreadManagerMtx".
    void Register (CThread* thread);
    // Any thread (a worker on its stop); takes "ThreadManagerMtx".
    void Unregister (CThread* thread);
    // Any thread; takes "ThreadManagerMtx".
    std::uint32_t GetCount();
    // Any thread; takes "ThreadManagerMtx". Null past the end.
    CThread* GetThread (std::uint32_t index);

private:
    CPList<CThreadElement> m_Threads;
    CMACMutex m_Mutex;
};

} // namespace CPG
