#pragma once

#include "chordplex/runtime/DeclarationWords.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/SectionID.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace CPG
{
class CCPMessage_SM_GetDeviceInfoReply;
}

namespace CPMGR
{

class CLocalManagerScript;

// One device on the far side of the test manager that answers the device
// information a CHAI asks of it: identity, names, properties, outputs. It can
// also stay silent or answer wrongly, to show how requests end.
class CRemoteDeviceScript
{
public:
    enum class Mode
    {
        answer,
        silent,
        wrongDescription, // a device-information reply of another item
        staleTransaction, // the right reply with a transaction id one below the one asked
        wrongKind         // a reply of another message kind with the right transaction id
    };
    struct Output
    {
        std::uint16_t number;
        std::string name;
        std::uint32_t capabilities;
        CPNS::SectionID section;
        std::string sectionName;
    };
    struct Identity
    {
        CPNS::DeviceID device;
        CPNS::DeviceID parent;
        CPG::CDeclarationWords words{};
        std::string name;
        std::string machineName;
    };
    struct Request
    {
        std::uint16_t transactionId;
        std::uint16_t kind;
        std::uint16_t p1, p2;
        std::uint16_t p3 = 0, p4 = 0;
    };
    // Fills the reply to one info kind that the script does not answer by itself.
    using Filler = std::function<void (CPG::CCPMessage_SM_GetDeviceInfoReply& reply, const Request& request)>;

    // Takes over the answer to device-information requests of `script`.
    CRemoteDeviceScript (CLocalManagerScript& script, Identity identity);
    ~CRemoteDeviceScript();

    CRemoteDeviceScript (const CRemoteDeviceScript&) = delete;
    CRemoteDeviceScript& operator= (const CRemoteDeviceScript&) = delete;

    // Any thread.
    void SetMode (Mode mode);
    void SetName (std::uint16_t index, const std::string& name);
    void SetTextProperty (std::uint16_t index, const std::string& text);
    void SetDataProperty (std::uint16_t index, std::uint64_t value);
    void AddOutput (const Output& output);
    void SetAnswer (std::uint16_t kind, Filler filler);
    // Signal queries: 0x5201 is answered with 0x9202 and this count; 0x5208 with a 0x9209 for each
    // endpoint and a final one. From `answerer` when set, else from this device.
    void SetSignalCount (std::uint16_t count);
    void SetConnectedDevices (const std::vector<CPNS::Endpoint>& endpoints);
    void SetSignalAnswerer (const CPNS::DeviceID& answerer);
    std::vector<Request> GetRequests() const;

private:
    void Answer (CLocalManagerScript& script, std::uint64_t connection, const void* request);
    void AnswerSignal (CLocalManagerScript& script, std::uint64_t connection, const void* signal);

    CLocalManagerScript& m_Script;
    const Identity m_Identity;
    mutable std::mutex m_Mutex;
    Mode m_Mode = Mode::answer;
    std::map<std::uint16_t, std::string> m_Names;
    std::map<std::uint16_t, std::string> m_TextProperties;
    std::map<std::uint16_t, std::uint64_t> m_DataProperties;
    std::vector<Output> m_Outputs; // by number
    std::map<std::uint16_t, Filler> m_Answers;
    std::vector<Request> m_Requests;
    std::uint16_t m_SignalCount = 0;
    std::vector<CPNS::Endpoint> m_Connected;
    CPNS::DeviceID m_Answerer;
};

} // namespace CPMGR
