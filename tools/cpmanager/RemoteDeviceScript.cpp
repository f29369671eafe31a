/*
 * Plays one remote device by answering two kinds of message that the script hands over:
 * device-information requests and signals. Setters fill names, properties, outputs and answers
 * beforehand or while it runs; the responders read them under the same mutex, which they hold
 * until their replies are sent. The identity is const and is read without the lock. The mode
 * decides how a request ends, from a proper reply to a deliberately wrong one or none, and each
 * request for this device is recorded in every mode.
 */
#include "tools/cpmanager/RemoteDeviceScript.h"

#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoRequest.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "tools/cpmanager/LocalManagerScript.h"

#include <algorithm>

namespace CPMGR
{

namespace W = CPG::DeclarationWord;

// Registers one responder per message code. Both capture this, so the object must outlive its
// registration, which the destructor ends by setting empty responders.
CRemoteDeviceScript::CRemoteDeviceScript (CLocalManagerScript& script, Identity identity)
    : m_Script (script), m_Identity (std::move (identity))
{
    m_Script.SetResponder (CPG::CCPMessage_SM_GetDeviceInfoRequest::messageCode,
                           [this] (CLocalManagerScript& s, std::uint64_t connection, const CPG::CCPMessage_Generic& m)
                           { Answer (s, connection, &m); });
    m_Script.SetResponder (CPG::CCPMessage_SM_Signal::addressedCode,
                           [this] (CLocalManagerScript& s, std::uint64_t connection, const CPG::CCPMessage_Generic& m)
                           { AnswerSignal (s, connection, &m); });
}

CRemoteDeviceScript::~CRemoteDeviceScript()
{
    m_Script.SetResponder (CPG::CCPMessage_SM_GetDeviceInfoRequest::messageCode, {});
    m_Script.SetResponder (CPG::CCPMessage_SM_Signal::addressedCode, {});
}

void CRemoteDeviceScript::SetSignalCount (std::uint16_t count)
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_SignalCount = count;
}

void CRemoteDeviceScript::SetConnectedDevices (const std::vector<CPNS::Endpoint>& endpoints)
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_Connected = endpoints;
}

// A null DeviceID goes back to answering signals from the device itself.
void CRemoteDeviceScript::SetSignalAnswerer (const CPNS::DeviceID& answerer)
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_Answerer = answerer;
}

// Answers a signal only if the script's current destination is this device. Of the modes only
// silent matters here; the wrong-answer modes change device-information replies alone.
void CRemoteDeviceScript::AnswerSignal (CLocalManagerScript& script, std::uint64_t connection, const void* message)
{
    // The void pointer was made from a CCPMessage_Generic pointer, so it is cast back to that type
    // before the step down to the derived one; a direct cast would rely on both having the same
    // address.
    const auto& signal =
        *static_cast<const CPG::CCPMessage_SM_Signal*> (static_cast<const CPG::CCPMessage_Generic*> (message));
    if (! (script.GetCurrentDestination() == m_Identity.device))
        return;
    std::lock_guard<std::mutex> lock (m_Mutex);
    if (m_Mode == Mode::silent)
        return;
    const CPNS::DeviceID asker = script.GetCurrentSource().deviceID;
    const CPNS::DeviceID from = m_Answerer.IsNull() ? m_Identity.device : m_Answerer;
    // Builds and sends a container of its own per call, so a query with three connected endpoints
    // is answered by four containers.
    auto send =
        [&] (std::uint16_t code, std::uint16_t a1, std::uint16_t a2, std::uint16_t a3, const CPNS::Endpoint& endpoint)
    {
        CPG::CCPContainerMessage container;
        if (container.AddSM_SignalToDevice (0, from, asker, code, a1, a2, a3, 0, {}, endpoint) != nullptr)
            script.SendContainer (container, connection);
    };
    // Arguments 1 and 2 of the query come back unchanged and the configured count travels as the
    // third.
    if (signal.GetSignal() == 0x5201)
    {
        send (0x9202, signal.GetArgument (1), signal.GetArgument (2), m_SignalCount, {});
    }
    else if (signal.GetSignal() == 0x5208)
    {
        // The first argument tells the replies apart: 1 comes with an endpoint, 0 ends the list.
        // With no endpoints set, the closing reply is sent alone.
        for (const CPNS::Endpoint& endpoint : m_Connected)
            send (0x9209, 1, 0, 0, endpoint);
        send (0x9209, 0, 0, 0, {});
    }
}

void CRemoteDeviceScript::SetMode (Mode mode)
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_Mode = mode;
}

void CRemoteDeviceScript::SetName (std::uint16_t index, const std::string& name)
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_Names[index] = name;
}

void CRemoteDeviceScript::SetTextProperty (std::uint16_t index, const std::string& text)
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_TextProperties[index] = text;
}

void CRemoteDeviceScript::SetDataProperty (std::uint16_t index, std::uint64_t value)
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_DataProperties[index] = value;
}

// Keeps the list sorted by number, which the first, last, next and previous requests in Answer
// depend on. Outputs with equal numbers are all kept, in no fixed order among themselves.
void CRemoteDeviceScript::AddOutput (const Output& output)
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_Outputs.push_back (output);
    std::sort (m_Outputs.begin(), m_Outputs.end(),
               [] (const Output& a, const Output& b) { return a.number < b.number; });
}

// A filler set here is looked up before the built-in answers, so it also replaces one of those for
// its kind. Setting a kind again replaces the earlier filler.
void CRemoteDeviceScript::SetAnswer (std::uint16_t kind, Filler filler)
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_Answers[kind] = std::move (filler);
}

std::vector<CRemoteDeviceScript::Request> CRemoteDeviceScript::GetRequests() const
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    return m_Requests;
}

// Checks the device, records the request, then lets the mode pick the reply. wrongKind and
// wrongDescription leave early with their own reply; answer and staleTransaction go on to a filler
// or the switch.
void CRemoteDeviceScript::Answer (CLocalManagerScript& script, std::uint64_t connection, const void* message)
{
    const auto& request = *static_cast<const CPG::CCPMessage_SM_GetDeviceInfoRequest*> (
        static_cast<const CPG::CCPMessage_Generic*> (message));
    if (! (request.GetDeviceId() == m_Identity.device))
        return;
    const std::uint16_t kind = request.GetInfoKind();
    const std::uint16_t p1 = request.GetArgument (1);
    const std::uint16_t p2 = request.GetArgument (2);

    std::lock_guard<std::mutex> lock (m_Mutex);
    // Recorded before the silent check, so that GetRequests also shows requests that got no reply.
    m_Requests.push_back ({request.GetTransactionId(), kind, p1, p2, request.GetArgument (3), request.GetArgument (4)});
    if (m_Mode == Mode::silent)
        return;

    const CPNS::DeviceID requester = script.GetCurrentSource().deviceID;
    // The id wraps in 16 bits: a request with 7 is answered with 6, one with 0 with 65535.
    const std::uint16_t id = m_Mode == Mode::staleTransaction ? (std::uint16_t) (request.GetTransactionId() - 1)
                                                              : request.GetTransactionId();
    CPG::CCPContainerMessage container;
    if (m_Mode == Mode::wrongKind)
    {
        if (container.AddSM_DeviceEnumerationDoneReply (requester, id, 0) != nullptr)
            script.SendContainer (container, connection);
        return;
    }
    CPG::CCPMessage_SM_GetDeviceInfoReply* reply =
        container.AddSM_GetDeviceInfoReply (m_Identity.device, requester, id);
    if (reply == nullptr)
        return;
    if (m_Mode == Mode::wrongDescription)
    {
        reply->SetPropertyText (0, "not what was asked");
        script.SendContainer (container, connection);
        return;
    }

    const CPG::CDeclarationWords& w = m_Identity.words;
    // A null output adds nothing, so the reply then goes out without an item. That is how a
    // request past either end of the list, or for an unknown number, is answered.
    auto output = [&] (const Output* o)
    {
        if (o != nullptr)
            reply->SetPortInformationWithSectionName (o->number, o->name.c_str(), o->capabilities, o->section,
                                                      o->sectionName.c_str());
    };
    auto at = [&] (std::uint16_t number) -> const Output*
    {
        for (const Output& o : m_Outputs)
            if (o.number == number)
                return &o;
        return nullptr;
    };
    const auto filler = m_Answers.find (kind);
    if (filler != m_Answers.end())
    {
        // Runs with m_Mutex held, so a filler must not call this object's setters or GetRequests,
        // which would lock it again. The last recorded request is the one being answered, because
        // the lock has been held since it was added.
        filler->second (*reply, m_Requests.back());
        script.SendContainer (container, connection);
        return;
    }
    switch (kind)
    {
        case 0x302:
            reply->SetDeviceInformation (m_Identity.parent, w[W::ownInputCapabilities], w[W::ownOutputCapabilities],
                                         w[W::ownDeviceCapabilities], w[W::inputCapabilities], w[W::outputCapabilities],
                                         w[W::deviceCapabilities], w[W::extendedDeviceCapabilities], w[W::chaiGroups],
                                         m_Identity.name.c_str(), m_Identity.machineName.c_str());
            break;
        case 0x101:
        {
            const auto found = m_Names.find (p1);
            // An unknown name is answered with an empty string, whereas an unknown property below
            // leaves the reply without an item.
            reply->SetName (p1, found != m_Names.end() ? found->second.c_str() : "");
            break;
        }
        case 0x128:
        case 0x328:
            // Text wins when an index has both a text and a data property. Testing count first
            // keeps operator[] from adding an empty entry for an unknown index.
            if (m_TextProperties.count (p1) != 0)
                reply->SetPropertyText (p1, m_TextProperties[p1].c_str());
            else if (m_DataProperties.count (p1) != 0)
                reply->SetPropertyData (p1, m_DataProperties[p1]);
            break;
        case 0x026: // first
            output (m_Outputs.empty() ? nullptr : &m_Outputs.front());
            break;
        case 0x042: // last
            output (m_Outputs.empty() ? nullptr : &m_Outputs.back());
            break;
        case 0x203: // the number itself
            output (at (p2));
            break;
        case 0x227: // next after the number
            // The first larger number in ascending order is the nearest one, and p2 itself need
            // not exist. With outputs 1, 4 and 7, both 4 and 5 give 7, and 7 gives no item.
            for (const Output& o : m_Outputs)
                if (o.number > p2)
                {
                    output (&o);
                    break;
                }
            break;
        case 0x22B: // previous before the number
            // Walks from the highest number down, so the first smaller one is the nearest: with 1,
            // 4 and 7, 5 gives 4 and 1 gives no item.
            for (auto o = m_Outputs.rbegin(); o != m_Outputs.rend(); ++o)
                if (o->number < p2)
                {
                    output (&*o);
                    break;
                }
            break;
        default:
            break; // a reply without an item
    }
    script.SendContainer (container, connection);
}

} // namespace CPMGR
