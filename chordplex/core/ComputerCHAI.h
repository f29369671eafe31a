#pragma once

#include "chordplex/core/CHAICore.h"
#include "chordplex/runtime/ThreadManager.h"

#include <memory>

namespace CPG
{
class CTCPIPMessageLinkCHAI;
}

namespace CPCHAI
{

// The desktop CHAI: the core with its thread manager and the TCP link to the
// network manager on this machine.
class CComputerCHAI : public CCHAICore
{
public:
    // A running CHAI built with these options, or null. Application thread.
    static CComputerCHAI* Create (const CCHAIOptions& options);

    // Any thread; no lock. Null when the link could not be set up.
    CPG::CTCPIPMessageLinkCHAI* GetLink() const noexcept { return m_Link.get(); }
    CPG::CThreadManager& GetThreadManager() noexcept { return m_ThreadManager; }

protected:
    ~CComputerCHAI() override;

private:
    explicit CComputerCHAI (const CCHAIOptions& options);

    // Before the core's members in destruction: the link's reader may still tell the core.
    CPG::CThreadManager m_ThreadManager;
    std::unique_ptr<CPG::CTCPIPMessageLinkCHAI> m_Link;
};

} // namespace CPCHAI
