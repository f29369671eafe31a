#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace CPG
{
class CCPContainerMessage;
class CCPMessage_Generic;
} // namespace CPG

namespace CPMGR
{

// The local-manager side of the conversation, played by the test manager:
// answers what a CHAI asks the service (version and info, duplicate
// resolution) and sends the service's notices on request. Later layers add
// their own answers with SetResponder.
//
// Responders run on the manager's reader thread; the notices may be sent from
// any thread.
class CLocalManagerScript
{
public:
    struct Settings
    {
        std::uint16_t version = 0x1206;
        std::string machineName = "cpmanager";
        std::uint8_t infoExtra[6] = {};
        // Duplicate resolution: the result code, and the duplicate number handed
        // out (kKeepDuplicate: the one asked for).
        std::uint16_t duplicateResult = 1;
        std::uint32_t resolvedDuplicate = kKeepDuplicate;
    };

    static constexpr std::uint32_t kKeepDuplicate = 0xFFFFFFFFu;
    static constexpr std::uint16_t kRefused = 2;

    // One received message; reply through the script (to `connection`).
    using Responder =
        std::function<void (CLocalManagerScript&, std::uint64_t connection, const CPG::CCPMessage_Generic&)>;

    // Takes over the manager's frame handler until destroyed.
    explicit CLocalManagerScript (CTestNetworkManager& manager);
    CLocalManagerScript (CTestNetworkManager& manager, Settings settings);
    ~CLocalManagerScript();

    CLocalManagerScript (const CLocalManagerScript&) = delete;
    CLocalManagerScript& operator= (const CLocalManagerScript&) = delete;

    // Whether a connection may have a root device's identity; a claim that
    // succeeds holds it for that connection. Without one every identity is free.
    using IdentityClaim = std::function<bool (const CPNS::DeviceID& identity, std::uint64_t connection)>;

    // Replaces the answer to one message code (an empty function: no answer). Returns once no reader thread
    // still runs the replaced answer, so its owner may then go (called from inside a responder, at once).
    void SetResponder (std::uint32_t code, Responder responder);
    void SetSettings (const Settings& settings);
    // Duplicate resolution then raises a number another connection holds, or
    // refuses (result 2) when the device asked to keep its number.
    void SetIdentityClaim (IdentityClaim claim);
    // Sees every frame (good or bad) before it is answered; replacing it waits
    // for a call of the old one that is running on a reader thread.
    void SetFrameObserver (std::function<void (const SReceivedFrame&)> observer);
    // The observer set last, so that another can be chained in front of it.
    std::function<void (const SReceivedFrame&)> GetFrameObserver() const;
    Settings GetSettings() const;

    // A container to one connection, or to the latest one (connection 0).
    bool SendContainer (CPG::CCPContainerMessage& container, std::uint64_t connection = 0);

    // The service's notices.
    bool SendTransportFlowControl (std::uint8_t state, std::uint64_t connection = 0);
    bool SendGlobalSynchronizedClock (std::uint64_t time, std::uint64_t secondTime, std::uint32_t clockWord,
                                      bool restart, bool reset, std::uint64_t connection = 0);
    bool SendNetworkModified (std::uint64_t connection = 0);
    bool SendDeviceIdentityChanged (const CPNS::DeviceID& previous, const CPNS::DeviceID& next,
                                    std::uint64_t connection = 0);
    bool SendDeviceLostOrNotFound (const CPNS::DeviceID& device, std::uint16_t reason, std::uint64_t connection = 0);

    // Inside a responder, on the reader thread that runs it (each connection
    // has its own): the source of the container being answered.
    const CPNS::Endpoint& GetCurrentSource() const noexcept;
    // Inside a responder: the container's first destination (the null DeviceID when it has none).
    const CPNS::DeviceID& GetCurrentDestination() const noexcept;
    // Messages answered so far.
    std::uint64_t GetAnsweredCount() const;

private:
    void OnFrame (const SReceivedFrame& received);
    void AnswerVersionRequest (std::uint64_t connection, const CPG::CCPMessage_Generic& message);
    void AnswerDuplicateResolution (std::uint64_t connection, const CPG::CCPMessage_Generic& message);

    CTestNetworkManager& m_Manager;
    mutable std::mutex m_Mutex;
    Settings m_Settings;
    std::map<std::uint32_t, Responder> m_Responders;
    std::map<std::uint32_t, int> m_RunningResponders;
    std::condition_variable m_ResponderIdle;
    std::function<void (const SReceivedFrame&)> m_Observer;
    int m_RunningObservers = 0;
    IdentityClaim m_Claim;
    std::uint64_t m_Answered = 0;
};

} // namespace CPMGR
