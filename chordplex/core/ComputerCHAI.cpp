/*
 * Builds the desktop CHAI and takes it down: the constructor sets up the TCP link and attaches it
 * to the core's port, and Create then starts the thread. If the link fails, GetLink is null, and
 * Create does not check for it.
 */
#include "chordplex/core/ComputerCHAI.h"

#include "chordplex/runtime/MACMutexLock.h"
#include "chordplex/runtime/MachineIdentity.h"
#include "chordplex/runtime/TCPIPMessageLinkCHAI.h"

#include <new>

namespace CPCHAI
{

namespace
{
CCHAIOptions WithManagerPort (CCHAIOptions options)
{
    // Port 0 means unset and is filled in before the core is built from the options.
    if (options.port == 0)
        CPG::GetTCPIPPort (options.port);
    return options;
}
} // namespace

CComputerCHAI::CComputerCHAI (const CCHAIOptions& options) : CCHAICore (WithManagerPort (options), &m_ThreadManager)
{
    m_Link.reset (new (std::nothrow) CPG::CTCPIPMessageLinkCHAI());
    if (m_Link == nullptr)
        return;
    m_Link->SetFrameCheckConstant (GetOptions().frameCheckConstant);
    if (m_Link->Init (&GetEvent(), GetOptions().port, "CHAI TCPIPLink", &m_ThreadManager) != 0)
    {
        m_Link.reset();
        return;
    }
    CPG::CMACMutexLock lock (GetMutex());
    GetPort().AttachLink (m_Link.get());
}

CComputerCHAI::~CComputerCHAI()
{
    {
        // The port must drop its pointer before the link is destroyed below.
        CPG::CMACMutexLock lock (GetMutex());
        GetPort().AttachLink (nullptr);
    }
    m_Link.reset();
}

CComputerCHAI* CComputerCHAI::Create (const CCHAIOptions& options)
{
    auto* chai = new (std::nothrow) CComputerCHAI (options);
    if (chai == nullptr)
        return nullptr;
    if (! chai->StartThread())
    {
        chai->Shutdown();
        return nullptr;
    }
    return chai;
}

} // namespace CPCHAI
