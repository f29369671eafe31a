#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace CPMGR
{

class CLocalManagerScript;
struct SReceivedFrame;

// Remote devices behind the test manager: several DeviceIDs that answer the
// reachability probe (or stay silent), and a log of every application
// message addressed to them, read back from the frames the CHAI wrote.
// Installs itself as the script's frame observer. Any thread.
class CRemotePeer
{
public:
    struct SAppMessage
    {
        std::uint16_t headerWord = 0;
        CPNS::Endpoint source;
        std::vector<CPNS::Endpoint> destinations;
        std::uint8_t kindByte = 0;
        std::vector<std::uint8_t> payload;
    };

    CRemotePeer (CLocalManagerScript& script, std::vector<CPNS::DeviceID> devices);
    ~CRemotePeer();
    CRemotePeer (const CRemotePeer&) = delete;
    CRemotePeer& operator= (const CRemotePeer&) = delete;

    void SetAnswersProbes (bool answers);
    std::size_t GetProbeCount() const;
    std::vector<SAppMessage> GetAppMessages() const;
    std::size_t GetAppMessageCount() const;
    // Real time, for the CHAI thread's writes; true when reached.
    bool WaitForAppMessages (std::size_t count) const;
    bool WaitForProbes (std::size_t count) const;
    void Clear();

private:
    void OnFrame (const SReceivedFrame& frame);
    bool IsOurs (const CPNS::DeviceID& id) const;

    CLocalManagerScript& m_Script;
    const std::vector<CPNS::DeviceID> m_Devices;
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    bool m_AnswersProbes = true;
    std::size_t m_Probes = 0;
    std::vector<SAppMessage> m_AppMessages;
};

} // namespace CPMGR
