#pragma once

#include "chordplex/runtime/DeviceID.h"

#include <cstdint>

namespace CPG
{
class CCPMessage_Generic;
class CCPMessage_SM_Remote_Destination;
class CCPMessage_SM_Remote_GenericChange;
class CCPMessage_SM_Signal;
} // namespace CPG

namespace CPNS
{
class ControllerID;
}

namespace CPCHAI
{

class CBaseLocalDevice;
class CController;
class COutput;

// What a local device does with the service messages and signals that
// connect its outputs and assign its controllers: remote destinations,
// controller assignment, learn and its pick, recording control, the output
// queries and the consumption-report request. CHAI thread, API lock held.
class CDeviceServiceHandler
{
public:
    enum Signal : std::uint16_t
    {
        kWatchRegistration = 0x1203,
        kLearnPick = 0x2031,
        kLearnCancel = 0x2032,
        kSnapshotMode1Stop = 0x2050,
        kSnapshotMode1Start = 0x2051,
        kSnapshotMode2Stop = 0x2052,
        kSnapshotMode2Start = 0x2053,
        kConsumptionReportRequest = 0x3210,
        kOutputQuery = 0x5201,
        kConnectedDevicesQuery = 0x5208,
        kOutputQueryAnswer = 0x9202,
        kFreeOutputQuery = 0x620A,
        kFreeOutputAnswer = 0x920B
    };
    static constexpr std::uint32_t kLearnPickAfterMs = 500;

    explicit CDeviceServiceHandler (CBaseLocalDevice& device) : m_Device (device) {}

    // True when the message was one of these.
    bool OnServiceMessage (const CPNS::DeviceID& sender, const CPG::CCPMessage_Generic& message);
    bool OnSignal (const CPNS::DeviceID& sender, const CPG::CCPMessage_SM_Signal& signal);

    // Ends a learn of this device, telling the network and the controller's handlers.
    static void StopLearn (CBaseLocalDevice& device);

private:
    COutput* VisibleOutput (std::uint16_t number) const;
    CController* FindController (const CPNS::ControllerID& id) const;
    void OnRemoteDestination (const CPG::CCPMessage_SM_Remote_Destination& message);
    void OnGenericChange (const CPG::CCPMessage_SM_Remote_GenericChange& message);
    void OnOutputCommand (COutput& output, const CPG::CCPMessage_SM_Remote_Destination& message);
    void OnLearnPick (const CPNS::DeviceID& sender, const CPG::CCPMessage_SM_Signal& signal);

    CBaseLocalDevice& m_Device;
};

} // namespace CPCHAI
