#pragma once

#include "chordplex/runtime/DeviceDeclarationData.h"
#include "chordplex/runtime/DeviceID.h"
#include "tools/cpmanager/RemoteDeviceScript.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace CPMGR
{

class CLocalManagerScript;

// The network manager's side of a device enumeration: a list of devices in
// order, one per answer. A find-first request is answered with the first, a
// find-next or find-previous with the neighbour of the record's device; past
// either end, with the done reply. The filter is logged, not applied.
// Responders run on the manager's reader thread; the rest from any thread.
class CDeviceEnumerationScript
{
public:
    enum class Mode
    {
        answer,
        silent,
        wrongKind // a reply of another message kind with the request's transaction id
    };
    using Device = CRemoteDeviceScript::Identity;
    struct Request
    {
        std::uint32_t code;
        std::uint16_t transactionId;
        CPNS::DeviceID source;
        CPG::CDeviceDeclarationData record;
        std::uint8_t flag;
    };

    // Takes over the answers to the find-first, find-next and find-previous requests of `script`.
    CDeviceEnumerationScript (CLocalManagerScript& script, std::vector<Device> devices);
    ~CDeviceEnumerationScript();

    CDeviceEnumerationScript (const CDeviceEnumerationScript&) = delete;
    CDeviceEnumerationScript& operator= (const CDeviceEnumerationScript&) = delete;

    void SetMode (Mode mode);
    std::vector<Request> GetRequests() const;

private:
    void Answer (CLocalManagerScript& script, std::uint64_t connection, const void* request, int step);

    CLocalManagerScript& m_Script;
    const std::vector<Device> m_Devices;
    mutable std::mutex m_Mutex;
    Mode m_Mode = Mode::answer;
    std::vector<Request> m_Requests;
};

} // namespace CPMGR
