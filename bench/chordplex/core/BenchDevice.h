/*
 * Starts a test manager, connects a CHAI to its port and adds one device, so that a benchmark gets
 * all three from a single object. The manager has to be started before its port is read. The
 * destructor's body shuts the CHAI down while the manager, a member, still exists.
 */
#pragma once

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAIOptions.h"
#include "chordplex/core/ComputerCHAI.h"
#include "chordplex/core/ILocalDevice.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <chrono>

namespace CPBench
{

// A CHAI connected to a test manager that takes what it is sent, with one plain device.
struct BenchDevice
{
    BenchDevice()
    {
        manager.Start();
        CPCHAI::CCHAIOptions options;
        options.port = manager.GetPort();
        // Keeps the disconnect pause out of the teardown.
        options.disconnectPauseMs = 0;
        chai = CPCHAI::CComputerCHAI::Create (options);
        chai->Connect();
        manager.WaitForAccepted (1, std::chrono::seconds (5));
        device = dynamic_cast<CPCHAI::CBaseLocalDevice*> (chai->AddLocalDevice (0x30, 1, 1, 0, 0, "Bench"));
    }
    ~BenchDevice() { chai->Shutdown(); }
    BenchDevice (const BenchDevice&) = delete;
    BenchDevice& operator= (const BenchDevice&) = delete;

    CPMGR::CTestNetworkManager manager{CPMGR::CTestNetworkManager::Options{0, CPG::kDefaultFrameCheckConstant, false}};
    CPCHAI::CComputerCHAI* chai = nullptr;
    CPCHAI::CBaseLocalDevice* device = nullptr;
};

} // namespace CPBench
