/*
 * Serves one device-information request with a single reply item. Create adds an empty item to
 * m_Reply, starts the task and offers the request to the device through HandToDevice; what the
 * device does not take falls to AnswerAtOnce, and the reply goes out even when nothing filled the
 * item. For a request it took, the device calls one of the public Reply methods, during that call
 * or later, and these check the request kind before touching the item. The array kinds may need
 * several such calls, with m_ArrayBegun, m_List and m_FirstIndex carrying the state between them.
 */
#include "chordplex/core/TaskProcessSMGetDeviceInfo.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/Input.h"
#include "chordplex/core/Output.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoRequest.h"

#include <new>

namespace CPCHAI
{

namespace W = CPG::DeclarationWord;

namespace
{
using Step = CPortWalk::Step;

// Looks a request kind up in the port table and gives back the direction and the walk step: 0x227
// yields an output and Step::next. For a kind outside the table it returns false and leaves both
// results untouched.
bool PortStep (std::uint16_t kind, bool& output, Step& step)
{
    struct PortKind
    {
        std::uint16_t kind;
        bool output;
        Step step;
    };
    static constexpr PortKind kinds[] = {
        {0x024, false, Step::first},   {0x041, false, Step::last},     {0x204, false, Step::exact},
        {0x225, false, Step::next},    {0x22A, false, Step::previous}, {0x026, true, Step::first},
        {0x042, true, Step::last},     {0x203, true, Step::exact},     {0x227, true, Step::next},
        {0x22B, true, Step::previous},
    };
    for (const PortKind& k : kinds)
        if (k.kind == kind)
        {
            output = k.output;
            step = k.step;
            return true;
        }
    return false;
}

// Fills the item with the port the walk ends on. When the walk finds no port the item stays as it
// was, so the requester gets a reply without port data.
void AnswerPort (CBaseLocalDevice& device, CPG::CCPMessage_SM_GetDeviceInfoReply& item, bool output, Step step,
                 std::uint16_t number)
{
    if (output)
    {
        if (COutput* o = device.WalkOutputs (step, number))
            item.SetPortInformationWithSectionName (o->GetOutputID(), o->GetName(), o->GetCapabilities(),
                                                    o->GetSectionID(), device.GetSectionName (o->GetSectionID()));
    }
    else if (CInput* i = device.WalkInputs (step, number))
    {
        item.SetPortInformation (i->GetInputID(), i->GetName(), i->GetCapabilities(), i->GetSectionID());
    }
}

// The search mode of a parameter or controller kind: 1 first, 2 next, 3 previous, 4 last, 5 exact; 0 for others.
std::uint32_t SearchMode (std::uint16_t kind, bool controller)
{
    // The order here is the result: the position plus one is the mode, so 0x2034 at index 4 gives
    // 5. Both tables need five entries for the loop below.
    static constexpr std::uint16_t parameterKinds[] = {0x1131, 0x3133, 0x3132, 0x113D, 0x2034};
    static constexpr std::uint16_t controllerKinds[] = {0x1138, 0x513A, 0x5139, 0x113E, 0x403B};
    const std::uint16_t* kinds = controller ? controllerKinds : parameterKinds;
    for (std::uint32_t i = 0; i < 5; ++i)
        if (kinds[i] == kind)
            return i + 1;
    return 0;
}

// These lists hold the same values as the tables in SearchMode, in another order. A kind added to
// SearchMode alone would be handed to the device, but its answers would be turned down with
// kOtherKind.
constexpr std::initializer_list<std::uint16_t> kParameterKinds = {0x1131, 0x113D, 0x2034, 0x3132, 0x3133};
constexpr std::initializer_list<std::uint16_t> kControllerKinds = {0x1138, 0x113E, 0x403B, 0x5139, 0x513A};
} // namespace

CTaskProcessSMGetDeviceInfo::CTaskProcessSMGetDeviceInfo (
    CBaseLocalDevice& device, const CPNS::DeviceID& requester,
    const CPG::CCPMessage_SM_GetDeviceInfoRequest& request) noexcept
    : CBaseTaskProcess (kType, "CTaskProcessSMGetDeviceInfo", device, requester, request.GetTransactionId()),
      m_Kind (request.GetInfoKind()), m_Parameter (request.GetParameterID())
{
}

CTaskProcessSMGetDeviceInfo*
CTaskProcessSMGetDeviceInfo::Create (CBaseLocalDevice& device, const CPNS::DeviceID& requester,
                                     const CPG::CCPMessage_SM_GetDeviceInfoRequest& request)
{
    auto* task = new (std::nothrow) CTaskProcessSMGetDeviceInfo (device, requester, request);
    if (task == nullptr)
        return nullptr;
    task->m_Item = task->m_Reply.AddSM_GetDeviceInfoReply (device.GetIdentity(), requester, request.GetTransactionId());
    task->StartServed();
    if (task->m_Item == nullptr)
    {
        task->Reply();
        return nullptr;
    }
    // The task may be answered (and done) before HandToDevice returns.
    task->AddReference();
    const bool waits = task->HandToDevice (request);
    // False means that the kind has no device operation or that the device declined, so the reply
    // is filled here and sent at once, even for a kind AnswerAtOnce does not know either.
    if (! waits)
    {
        task->AnswerAtOnce (request);
        task->Reply();
    }
    // IsDone has to be read while the extra reference is still held, as the release may drop the
    // last one.
    CTaskProcessSMGetDeviceInfo* waiting = task->IsDone() ? nullptr : task;
    task->ReleaseReference();
    return waiting;
}

void CTaskProcessSMGetDeviceInfo::AnswerAtOnce (const CPG::CCPMessage_SM_GetDeviceInfoRequest& request)
{
    CBaseLocalDevice& device = Device();
    const std::uint16_t p1 = request.GetArgument (1);
    const std::uint16_t p2 = request.GetArgument (2);
    bool output = false;
    Step step = Step::first;
    if (PortStep (m_Kind, output, step))
    {
        AnswerPort (device, *m_Item, output, step, p2);
        return;
    }
    switch (m_Kind)
    {
        case 0x101:
            m_Item->SetName (p1, device.GetFullName (p1));
            break;
        case 0x302:
        {
            // Argument 2 picks the name: 1 or 2 gives the device's path with the name of output or
            // input p1 appended, other values give full name 1. With path A/B and an output named
            // Out the result is A/B/Out; an unknown or unnamed port leaves the path alone.
            CPNS::UTF8String name = device.GetFullName (1);
            if (p2 == 1 || p2 == 2)
            {
                name = device.GetPathName();
                CPNS::UTF8String port;
                if (COutput* o = p2 == 1 ? device.WalkOutputs (Step::exact, p1) : nullptr)
                    port = o->GetName();
                else if (CInput* i = p2 == 2 ? device.WalkInputs (Step::exact, p1) : nullptr)
                    port = i->GetName();
                if (! port.IsEmpty())
                    name = name + "/" + port;
            }
            const CPG::CDeclarationWords words = device.GetDeclarationWords();
            m_Item->SetDeviceInformation (device.GetParentDeviceID(), words[W::ownInputCapabilities],
                                          words[W::ownOutputCapabilities], words[W::ownDeviceCapabilities],
                                          words[W::inputCapabilities], words[W::outputCapabilities],
                                          words[W::deviceCapabilities], words[W::extendedDeviceCapabilities],
                                          Core().GetCHAIGroups(), name, Core().GetVNMText());
            break;
        }
        case 0x605:
        case 0x606:
        {
            COutput* o = device.WalkOutputs (Step::exact, p2);
            // A missing output, like a null endpoint below, leaves the item unfilled, and the
            // reply still goes out.
            if (o == nullptr)
                break;
            const std::uint16_t index = request.GetArgument (3);
            const CPNS::Endpoint e = m_Kind == 0x605 ? o->GetDestination (index) : o->GetRecordingDestination (index);
            if (! e.IsNull())
                m_Item->SetDestination (p2, index, e, e.inoutID, e.disabled);
            break;
        }
        default:
            break;
    }
}

// Calls the device operation that matches the kind and passes on its verdict. Kinds without an
// operation return false, which sends them to AnswerAtOnce.
bool CTaskProcessSMGetDeviceInfo::HandToDevice (const CPG::CCPMessage_SM_GetDeviceInfoRequest& request)
{
    CBaseLocalDevice& device = Device();
    const std::uint16_t p1 = request.GetArgument (1);
    const std::uint16_t p2 = request.GetArgument (2);
    switch (m_Kind)
    {
        case 0x128:
            return device.GetPropertyInfo (*this, 5, p1);
        case 0x328:
            return device.GetPropertyInfo (*this, p2, p1);
        case 0x33C:
        case 0x33F:
            // Stored before the call because the device may answer inside it, and
            // ReplyIndexListItem reads both fields. The last argument is true for the array kind
            // 0x33F, which accepts several items.
            m_List = p1;
            m_FirstIndex = p2;
            return device.GetIndexListInfo (*this, p1, p2, m_Kind == 0x33F);
        case 0x937:
        case 0x940:
            // Here the list comes from argument 4 and the first index from argument 1, unlike the
            // index lists above.
            m_List = request.GetArgument (4);
            m_FirstIndex = p1;
            return device.GetSelectorItemListInfo (*this, m_List, p1, m_Kind == 0x940);
        case 0x2336:
            return device.GetParameterListInfo (*this, request.GetParameterID(), p2, p1);
        default:
            break;
    }
    // Mode 0 means the kind is not in the parameter table, so the controller table is tried next;
    // no kind is in both.
    if (const std::uint32_t mode = SearchMode (m_Kind, false))
        return device.GetParameterInfo (*this, mode, request.GetSectionID(), p1, request.GetParameterID());
    if (const std::uint32_t mode = SearchMode (m_Kind, true))
        return device.GetControllerInfo (*this, mode, request.GetSectionID(), p1, request.GetControllerID());
    return false;
}

// Guards the deferred answers: a task already done, one without an item, or one serving another
// kind is left untouched, and the caller returns kOtherKind.
bool CTaskProcessSMGetDeviceInfo::Accepts (std::initializer_list<std::uint16_t> kinds) const noexcept
{
    if (IsDone() || m_Item == nullptr)
        return false;
    for (std::uint16_t kind : kinds)
        if (kind == m_Kind)
            return true;
    return false;
}

std::uint32_t CTaskProcessSMGetDeviceInfo::SendItem()
{
    Reply();
    return kSent;
}

// Shared path of the single-item answers. The fill runs before this returns, so the callers'
// lambdas can capture their arguments by reference.
template <typename Fill>
std::uint32_t CTaskProcessSMGetDeviceInfo::Answer (std::initializer_list<std::uint16_t> kinds, Fill&& fill)
{
    if (! Accepts (kinds))
        return kOtherKind;
    fill (*m_Item);
    return SendItem();
}

std::uint32_t CTaskProcessSMGetDeviceInfo::ReplyPropertyText (std::uint16_t id, const CPNS::UTF8String& text)
{
    return Answer ({0x128, 0x328},
                   [&] (CPG::CCPMessage_SM_GetDeviceInfoReply& item) { item.SetPropertyText (id, text); });
}

std::uint32_t CTaskProcessSMGetDeviceInfo::ReplyPropertyData (std::uint16_t id, std::uint64_t data)
{
    return Answer ({0x128, 0x328},
                   [&] (CPG::CCPMessage_SM_GetDeviceInfoReply& item) { item.SetPropertyData (id, data); });
}

std::uint32_t CTaskProcessSMGetDeviceInfo::ReplyModifierParameter (
    const CPNS::SectionID& section, const CPNS::ParameterID& parameter, const CPNS::UTF8String& name, std::uint16_t v1,
    std::uint16_t v2, const CPNS::UTF8String& t2, const CPNS::UTF8String& t3, const CPNS::UTF8String& t4,
    std::uint16_t v3, std::uint16_t v4, std::uint16_t v5, std::uint16_t v6)
{
    return Answer (
        kParameterKinds, [&] (CPG::CCPMessage_SM_GetDeviceInfoReply& item)
        { item.SetModifierParameterDefinition (section, parameter, name, v1, v2, t2, t3, t4, v3, v4, v5, v6); });
}

// v6 sits between v2 and v3 here and in the item call; all are 16-bit numbers, so a swapped order
// would compile unnoticed.
std::uint32_t CTaskProcessSMGetDeviceInfo::ReplySelectorParameter (const CPNS::SectionID& section,
                                                                   const CPNS::ParameterID& parameter,
                                                                   const CPNS::UTF8String& name, std::uint16_t v1,
                                                                   std::uint16_t v2, std::uint16_t v6, std::uint16_t v3,
                                                                   std::uint16_t v4, std::uint16_t v5)
{
    return Answer (kParameterKinds, [&] (CPG::CCPMessage_SM_GetDeviceInfoReply& item)
                   { item.SetSelectorParameterDefinition (section, parameter, name, v1, v2, v6, v3, v4, v5); });
}

std::uint32_t CTaskProcessSMGetDeviceInfo::ReplyTextParameter (const CPNS::SectionID& section,
                                                               const CPNS::ParameterID& parameter,
                                                               const CPNS::UTF8String& name, std::uint16_t v1,
                                                               std::uint16_t v2, std::uint16_t v3, std::uint16_t v4)
{
    return Answer (kParameterKinds, [&] (CPG::CCPMessage_SM_GetDeviceInfoReply& item)
                   { item.SetTextParameterDefinition (section, parameter, name, v1, v2, v3, v4); });
}

std::uint32_t CTaskProcessSMGetDeviceInfo::ReplyParameterList (const CPNS::Value& v1, const CPNS::Value& v2,
                                                               const CPNS::Value& v3)
{
    return Answer ({0x2336}, [&] (CPG::CCPMessage_SM_GetDeviceInfoReply& item)
                   { item.SetParameterValues (m_Parameter, v1, v2, v3); });
}

std::uint32_t CTaskProcessSMGetDeviceInfo::ReplyControllerInfo (const CPNS::SectionID& section,
                                                                const CPNS::ControllerID& controller,
                                                                const CPNS::UTF8String& name, std::uint16_t v1,
                                                                std::uint16_t v2, std::uint16_t v3, std::uint16_t v4,
                                                                std::uint16_t v5, std::uint16_t v6)
{
    return Answer (kControllerKinds, [&] (CPG::CCPMessage_SM_GetDeviceInfoReply& item)
                   { item.SetControllerDefinition (section, controller, name, v1, v2, v3, v4, v5, v6); });
}

// Ends or continues an array answer. With three items of which the third is the last, the first
// two calls return kSent although nothing goes out yet, and the third sends them all; if the third
// does not fit, the first two are sent and kItemDidNotFit comes back.
std::uint32_t CTaskProcessSMGetDeviceInfo::AppendArrayItem (bool appended, bool last)
{
    if (! appended)
    {
        Reply();
        return kItemDidNotFit;
    }
    return last ? SendItem() : kSent;
}

std::uint32_t CTaskProcessSMGetDeviceInfo::ReplySelectorItem (std::uint16_t value, const CPNS::UTF8String& text,
                                                              bool last)
{
    if (! Accepts ({0x937, 0x940}))
        return kOtherKind;
    // Kind 0x937 takes a single item, so the first one is sent whatever last says.
    if (m_Kind == 0x937)
    {
        m_Item->SetListItem (value, m_List, m_FirstIndex, text);
        return SendItem();
    }
    // The first item opens the array and sets its list and first index, later ones are appended.
    // If even the first does not fit, m_ArrayBegun stays false and the reply is sent without it.
    if (! m_ArrayBegun)
    {
        m_ArrayBegun = m_Item->BeginIndexedTextArray (m_List, m_FirstIndex, value, text);
        return AppendArrayItem (m_ArrayBegun, last);
    }
    return AppendArrayItem (m_Item->AppendIndexedTextArrayItem (value, text), last);
}

std::uint32_t CTaskProcessSMGetDeviceInfo::ReplyIndexListItem (const CPNS::UTF8String& text, bool last)
{
    if (! Accepts ({0x33C, 0x33F}))
        return kOtherKind;
    if (m_Kind == 0x33C)
    {
        m_Item->SetTextItem (m_List, m_FirstIndex, text);
        return SendItem();
    }
    if (! m_ArrayBegun)
    {
        m_ArrayBegun = m_Item->BeginTextArray (m_List, m_FirstIndex, text);
        return AppendArrayItem (m_ArrayBegun, last);
    }
    return AppendArrayItem (m_Item->AppendTextArrayItem (text), last);
}

void CTaskProcessSMGetDeviceInfo::OnTaskCancel (bool)
{
    // m_Reply holds the item from Create on, so a cancelled array answer still delivers the
    // entries appended so far.
    SendContainer (m_Reply);
}

} // namespace CPCHAI
