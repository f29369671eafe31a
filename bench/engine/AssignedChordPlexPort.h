#pragma once

#include "engine/ChordPlexOutputPort.h"
#include "engine/ChordPlexStackNetwork.h"
#include "engine/VimoDocument.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/ComputerCHAI.h"
#include "chordplex/core/Controller.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/Output.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <chrono>
#include <memory>
#include <vector>

namespace vimo::bench
{

// The ChordPlex port on a real CHAI connected to the test manager. Each given
// gesture is a ChordPlex gesture of the document, its controller assigned and
// its output sending to a reachable input of one peer device: input slot + 1,
// which tells at the manager whose value a frame carries. The caller sets the
// document's access point first.
class AssignedChordPlexPort
{
public:
    static constexpr std::uint16_t peerInput (int slot) noexcept { return (std::uint16_t) (slot + 1); }

    AssignedChordPlexPort (VimoDocument& document, const std::vector<GestureId>& gestures)
    {
        juce::MessageManager::getInstance();
        manager.Start();
        port = std::make_unique<ChordPlexOutputPort> (
            [this]
            {
                auto made = std::make_unique<ChordPlexStackNetwork> (
                    [this]
                    {
                        CPCHAI::CCHAIOptions options;
                        options.port = manager.GetPort();
                        options.disconnectPauseMs = 0;
                        chai = CPCHAI::CComputerCHAI::Create (options);
                        return chai;
                    });
                network = made.get();
                return made;
            });
        manager.WaitForAccepted (1, std::chrono::seconds (5));
        auto* device = dynamic_cast<CPCHAI::CBaseLocalDevice*> (network->getDevice());
        for (const GestureId id : gestures)
        {
            const int slot = getGestureSlot (id);
            const CPNS::Endpoint peer (peerDevice(), peerInput (slot));
            network->getOutput (id)->AddDestination (peer);
            chai->CHAILock();
            device->MarkEndpointReachable (peer, false, false);
            chai->CHAIUnlock();
            network->getController (id)->Assign (CPCHAI::CControllerAssignment (1, (std::uint16_t)slot, 0, 0, 0, 0));
            GestureConfig c ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)getGestureType (id));
            c.channel = GestureConfig::chordPlexChannel;
            c.rest = 101; // the hands never leave; no rest traffic either way
            document.gestureConfigChanged (c);
            document.setChordPlexAssignment (id, ChordPlexAssignment (1, (std::uint32_t)slot, 0, 0, 0, 0));
            document.setChordPlexDestination (id, ChordPlexDestination (0x2222, 0x10, 5, 0, peerInput (slot)));
        }
        port->getImpl().activeGesturesChanged (&document, document.computeActiveGestures());
    }

    ~AssignedChordPlexPort() { port.reset(); }

    static CPNS::DeviceID peerDevice() { return CPNS::DeviceID (0x2222, 0x10, 5, 0); }

    // Waits until the manager has parsed `count` frames; false after a second.
    bool waitForFrames (std::uint64_t count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (1);
        while (manager.GetGoodFrameCount() < count)
            if (std::chrono::steady_clock::now() > deadline)
                return false;
        return true;
    }

    CPMGR::CTestNetworkManager manager{CPMGR::CTestNetworkManager::Options{0, CPG::kDefaultFrameCheckConstant, false}};
    CPCHAI::CComputerCHAI* chai = nullptr;
    ChordPlexStackNetwork* network = nullptr;
    std::unique_ptr<ChordPlexOutputPort> port;
};

} // namespace vimo::bench
