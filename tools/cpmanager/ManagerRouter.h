#pragma once

#include "chordplex/runtime/DeviceID.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace CPMGR
{

class CLocalManagerScript;
class CTestNetworkManager;
struct SReceivedFrame;

// Router mode of the test manager, so that several CHAIs in one test talk to
// each other: a container with destinations goes to every connection whose
// CHAI declared one of their DeviceIDs, a container without destinations to
// every open connection, its sender included (a CHAI hears its own
// broadcasts, as snapshot modes need). The local-manager conversation stays
// with the script and is never forwarded; what a connection declared is
// forgotten when it removes the device or the connection ends. Duplicate
// resolution hands out identities that no other connection holds.
//
// Chains itself in front of the script's frame observer and restores it when
// destroyed. Frames are routed on the reader thread of the connection they
// came from; every public method may be called from any thread.
class CManagerRouter
{
public:
    using Milliseconds = std::chrono::milliseconds;

    CManagerRouter (CTestNetworkManager& manager, CLocalManagerScript& script);
    ~CManagerRouter();
    CManagerRouter (const CManagerRouter&) = delete;
    CManagerRouter& operator= (const CManagerRouter&) = delete;

    // The connection that declared the device, 0 when none.
    std::uint64_t FindConnection (const CPNS::DeviceID& device) const;
    // Real time; true once some connection declared the device.
    bool WaitForDeclared (const CPNS::DeviceID& device, Milliseconds timeout) const;
    // Containers addressed only to devices that nobody declared.
    std::uint64_t GetUndeliveredCount() const;

private:
    struct Declared
    {
        CPNS::DeviceID device;
        std::uint64_t connection;
    };

    void OnFrame (const SReceivedFrame& frame);
    void Route (const SReceivedFrame& frame);
    void Declare (const CPNS::DeviceID& device, std::uint64_t connection);
    bool Claim (const CPNS::DeviceID& device, std::uint64_t connection);
    void Remove (const CPNS::DeviceID& device, std::uint64_t connection);
    void ForgetClosedConnections();

    CTestNetworkManager& m_Manager;
    CLocalManagerScript& m_Script;
    std::function<void (const SReceivedFrame&)> m_Next;
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    std::vector<Declared> m_Declared;
    std::uint64_t m_Undelivered = 0;
};

} // namespace CPMGR
