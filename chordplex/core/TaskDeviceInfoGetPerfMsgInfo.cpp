/*
 * Asks a remote device about its parameters, controllers, selector items and index texts, and
 * turns each reply into calls on one handler. The factories fill a request and a handler set and
 * pass them to Make, which starts the task. A reply, or null for failure, goes through
 * OnGetDeviceInfoReply to the Tell method of the handler that is set. Each Tell method copies its
 * handler and calls Forget before telling it, so a later cancel has nothing to report. List
 * references passed to handlers are held just for the time of the calls.
 */
#include "chordplex/core/TaskDeviceInfoGetPerfMsgInfo.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IRemoteDevice_ControllerInfoNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_IndexListNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_ParameterInfoNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_ParameterListNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_SelectorItemsNotificationHandler.h"
#include "chordplex/core/ListID.h"
#include "chordplex/core/ListIDCollection.h"
#include "chordplex/core/RemoteDevice.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"

#include <algorithm>
#include <new>

namespace CPCHAI
{

namespace
{
using Reply = CPG::CCPMessage_SM_GetDeviceInfoReply;

// Indexed by lookup mode minus one, as is the controller table: mode 2 asks for a parameter with
// 0x3133 and mode 5 with 0x2034.
constexpr std::uint16_t kParameterKinds[] = {0x1131, 0x3133, 0x3132, 0x113D, 0x2034};
constexpr std::uint16_t kControllerKinds[] = {0x1138, 0x513A, 0x5139, 0x113E, 0x403B};
constexpr std::uint16_t kParameterListKind = 0x2336;
constexpr std::uint16_t kOneSelectorItem = 0x937, kSelectorItems = 0x940;
constexpr std::uint16_t kOneIndexText = 0x33C, kIndexTexts = 0x33F;
// Item statuses: the one item asked for, one of several, and the last of several.
constexpr std::uint32_t kFailed = 0, kSingle = 1, kOfSeveral = 2, kLastOfSeveral = 3;

// The 0 for a mode out of range makes Make return null, so no request is sent for it.
std::uint16_t ByMode (const std::uint16_t (&kinds)[5], std::uint32_t mode) noexcept
{
    return mode >= 1 && mode <= 5 ? kinds[mode - 1] : 0;
}
} // namespace

// The device is kept by reference because List needs its address when the reply arrives, so it has
// to remain valid until then.
CTaskDeviceInfoGetPerfMsgInfo::CTaskDeviceInfoGetPerfMsgInfo (CRemoteDevice& device, const Request& request) noexcept
    : CTaskGetDeviceInfo (kType, "TaskDeviceInfoGetPerfMsgInfo", device.Core(), request), m_Device (device)
{
}

// The handlers are stored before Start, so an answer or a cancel finds them in place.
CTaskDeviceInfoGetPerfMsgInfo* CTaskDeviceInfoGetPerfMsgInfo::Make (CRemoteDevice& device, const Request& request,
                                                                    const Handlers& handlers, void* userPointer)
{
    if (request.kind == 0)
        return nullptr;
    auto* task = new (std::nothrow) CTaskDeviceInfoGetPerfMsgInfo (device, request);
    if (task == nullptr)
        return nullptr;
    task->m_Handlers = handlers;
    task->Start (device, userPointer);
    return task;
}

CTaskDeviceInfoGetPerfMsgInfo* CTaskDeviceInfoGetPerfMsgInfo::CreateParameterInfo (
    CRemoteDevice& device, std::uint32_t mode, const CPNS::SectionID& section, std::uint16_t value,
    const CPNS::ParameterID& parameter, CPNS::IRemoteDevice_ParameterInfoNotificationHandler* handler,
    void* userPointer)
{
    Request request;
    request.kind = ByMode (kParameterKinds, mode);
    request.p1 = value;
    request.section = section;
    request.parameter = parameter;
    Handlers handlers;
    handlers.parameterInfo = handler;
    return Make (device, request, handlers, userPointer);
}

CTaskDeviceInfoGetPerfMsgInfo* CTaskDeviceInfoGetPerfMsgInfo::CreateControllerInfo (
    CRemoteDevice& device, std::uint32_t mode, const CPNS::SectionID& section, std::uint16_t value,
    const CPNS::ControllerID& controller, CPNS::IRemoteDevice_ControllerInfoNotificationHandler* handler,
    void* userPointer)
{
    Request request;
    request.kind = ByMode (kControllerKinds, mode);
    request.p1 = value;
    request.section = section;
    request.controller = controller;
    Handlers handlers;
    handlers.controller = handler;
    return Make (device, request, handlers, userPointer);
}

CTaskDeviceInfoGetPerfMsgInfo* CTaskDeviceInfoGetPerfMsgInfo::CreateParameterList (
    CRemoteDevice& device, const CPNS::ParameterID& parameter, std::uint16_t first, std::uint16_t second,
    CPNS::IRemoteDevice_ParameterListNotificationHandler* handler, void* userPointer)
{
    Request request;
    request.kind = kParameterListKind;
    // The second value goes into p1 and the first into p2.
    request.p1 = second;
    request.p2 = first;
    request.parameter = parameter;
    Handlers handlers;
    handlers.parameterList = handler;
    return Make (device, request, handlers, userPointer);
}

CTaskDeviceInfoGetPerfMsgInfo* CTaskDeviceInfoGetPerfMsgInfo::CreateSelectorItems (
    CRemoteDevice& device, std::uint16_t list, std::uint16_t first, bool all,
    CPNS::IRemoteDevice_SelectorItemsNotificationHandler* handler, void* userPointer)
{
    Request request;
    request.kind = all ? kSelectorItems : kOneSelectorItem;
    // Here the first index is in p1 and the list in p4, while CreateIndexListTexts puts the list
    // in p1 and the first index in p2. The Tell methods read the same fields back, so each pair
    // must be changed together.
    request.p1 = first;
    request.p4 = list;
    Handlers handlers;
    handlers.selectorItems = handler;
    return Make (device, request, handlers, userPointer);
}

CTaskDeviceInfoGetPerfMsgInfo* CTaskDeviceInfoGetPerfMsgInfo::CreateIndexListTexts (
    CRemoteDevice& device, std::uint16_t list, std::uint16_t first, bool all,
    CPNS::IRemoteDevice_IndexListNotificationHandler* handler, void* userPointer)
{
    Request request;
    request.kind = all ? kIndexTexts : kOneIndexText;
    request.p1 = list;
    request.p2 = first;
    Handlers handlers;
    handlers.indexList = handler;
    return Make (device, request, handlers, userPointer);
}

// Looks the list up by the device's address, the kind of list and its number. A non-null result
// carries a reference the caller must release, which HeldList does. Number 0 means there is no
// list.
CPNS::IListID* CTaskDeviceInfoGetPerfMsgInfo::List (std::uint16_t kind, std::uint16_t number)
{
    if (number == 0)
        return nullptr;
    return Core().GetListIDs().FindOrCreate (&Core(), m_Device.GetAddress(), kind, number);
}

// The functions passed in refer to locals of the caller, so they have to run before TimeCallback
// returns.
template <typename F> void CTaskDeviceInfoGetPerfMsgInfo::Call (F&& f)
{
    Core().GetCerbere().TimeCallback (f);
}

// Three items get the statuses 2, 2 and 3, and an array of one gets 3 at once, so the handler can
// recognise the end without knowing the count. A count of 0 would make no call at all, which is
// why the callers report that case as a failure themselves.
template <typename F> void CTaskDeviceInfoGetPerfMsgInfo::ForEachItem (std::size_t count, F&& tell)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint32_t status = i + 1 == count ? kLastOfSeveral : kOfSeveral;
        Call ([&] { tell (i, status); });
    }
}

namespace
{
// A list reference handed to one call, released after it.
struct HeldList
{
    // Null for list number 0, which the destructor skips. A copy would release the same reference
    // twice, so the holder must stay where it was made.
    CPNS::IListID* list;
    ~HeldList()
    {
        if (list != nullptr)
            list->Release();
    }
};
} // namespace

// One handler serves three kinds of parameter, and the reply's description decides which of its
// methods is called. A null reply is treated as description 0, which matches none of them and so
// takes the failure path, where only the section asked for is passed on.
void CTaskDeviceInfoGetPerfMsgInfo::TellParameterInfo (const Reply* reply)
{
    auto* handler = m_Handlers.parameterInfo;
    Forget();
    const std::uint32_t word = reply != nullptr ? reply->GetDescription() : 0;
    if (word != kModifierWord && word != kSelectorWord && word != kTextWord)
    {
        Call ([&] { handler->OnRemoteDevice_ParameterInfoFailed (this, GetRequest().section); });
        return;
    }
    const Reply& r = *reply;
    // Number 1 is the index list in all three layouts, so it is looked up before the kinds part
    // ways. The holder lives to the end of the method and so outlasts each callback below.
    HeldList indexList{List (CListID::indexList, r.GetNumber (1))};
    if (word == kModifierWord)
    {
        Call (
            [&]
            {
                handler->OnRemoteDevice_ModifierParameterInfo (
                    this, r.GetSectionID(), r.GetParameterID(), r.GetText (1), indexList.list, r.GetNumber (2),
                    r.GetText (2), r.GetText (3), r.GetText (4), r.GetNumber (3), r.GetNumber (4), r.GetNumber (5),
                    r.GetNumber (6));
            });
    }
    else if (word == kSelectorWord)
    {
        // In the selector layout number 6 names the item list, whereas the modifier layout passes
        // number 6 on as a plain value.
        HeldList items{List (CListID::selectorItemList, r.GetNumber (6))};
        Call (
            [&]
            {
                handler->OnRemoteDevice_SelectorParameterInfo (
                    this, r.GetSectionID(), r.GetParameterID(), r.GetText (1), indexList.list, r.GetNumber (2),
                    items.list, r.GetNumber (3), r.GetNumber (4), r.GetNumber (5));
            });
    }
    else
    {
        Call (
            [&]
            {
                handler->OnRemoteDevice_TextParameterInfo (this, r.GetSectionID(), r.GetParameterID(), r.GetText (1),
                                                           indexList.list, r.GetNumber (2), r.GetNumber (3),
                                                           r.GetNumber (4));
            });
    }
}

void CTaskDeviceInfoGetPerfMsgInfo::TellController (const Reply* reply)
{
    auto* handler = m_Handlers.controller;
    Forget();
    // On failure the handler gets the section from the request, with empty ids and zeros for the
    // rest, since there is no usable reply to read from.
    if (reply == nullptr || reply->GetDescription() != kControllerWord)
    {
        Call (
            [&]
            { handler->OnRemoteDevice_ControllerInfo (this, false, GetRequest().section, {}, {}, 0, 0, 0, 0, 0, 0); });
        return;
    }
    const Reply& r = *reply;
    Call (
        [&]
        {
            handler->OnRemoteDevice_ControllerInfo (this, true, r.GetSectionID(), r.GetControllerID(), r.GetText (1),
                                                    r.GetNumber (1), r.GetNumber (2), r.GetNumber (3), r.GetNumber (4),
                                                    r.GetNumber (5), r.GetNumber (6));
        });
}

// A success passes on the parameter named in the reply, a failure the one asked for with empty
// values.
void CTaskDeviceInfoGetPerfMsgInfo::TellParameterList (const Reply* reply)
{
    auto* handler = m_Handlers.parameterList;
    Forget();
    if (reply == nullptr || reply->GetDescription() != kParameterListWord)
    {
        Call ([&] { handler->OnRemoteDevice_ParameterList (this, false, GetRequest().parameter, {}, {}, {}); });
        return;
    }
    Call (
        [&]
        {
            handler->OnRemoteDevice_ParameterList (this, true, reply->GetParameterID(), reply->GetVal1(),
                                                   reply->GetVal2(), reply->GetVal3());
        });
}

void CTaskDeviceInfoGetPerfMsgInfo::TellSelectorItems (const Reply* reply)
{
    // Laid out as selector items are served: the list in number 1, the (first) index in number 2 and a
    // single item's value in number 3.
    auto* handler = m_Handlers.selectorItems;
    Forget();
    const Request& request = GetRequest();
    // Taken from the request and not from the reply, so a failure can name the list too.
    HeldList list{List (CListID::selectorItemList, request.p4)};
    // The reply must fit the question: an array sent in answer to a single-item request is not
    // used and ends in the failure call below.
    if (request.kind == kOneSelectorItem && reply != nullptr && reply->GetDescription() == kListItemWord)
    {
        Call (
            [&]
            {
                handler->OnRemoteDevice_SelectorItem (this, kSingle, list.list, reply->GetNumber (2),
                                                      reply->GetNumber (3), reply->GetText (1));
            });
        return;
    }
    // Every text with its value, up to the first that is missing either.
    const std::size_t count = reply != nullptr && reply->GetDescription() == kIndexedTextsWord
                                  ? std::min (reply->GetTextArrayCount(), reply->GetNumberArray().size())
                                  : 0;
    // Covers a null reply, a wrong description and an array without usable items. The handler
    // hears status 0 once, with the first index that was asked for.
    if (request.kind != kSelectorItems || count == 0)
    {
        Call ([&] { handler->OnRemoteDevice_SelectorItem (this, kFailed, list.list, request.p1, 0, {}); });
        return;
    }
    // The reply gives only the first index and the others are counted up from it: a first index of
    // 10 with three items reports 10, 11 and 12. The sum is cut to 16 bits, so 65535 would be
    // followed by 0.
    ForEachItem (count,
                 [&] (std::size_t i, std::uint32_t status)
                 {
                     CPNS::UTF8String text;
                     reply->GetTextArrayItem (i, text);
                     handler->OnRemoteDevice_SelectorItem (this, status, list.list,
                                                           (std::uint16_t) (reply->GetNumber (2) + i),
                                                           reply->GetNumberArray()[i], text);
                 });
}

// Works like TellSelectorItems, but the texts have no values, so the number of texts alone sets
// the count. The list number is in p1 and the first index in p2.
void CTaskDeviceInfoGetPerfMsgInfo::TellIndexListTexts (const Reply* reply)
{
    auto* handler = m_Handlers.indexList;
    Forget();
    const Request& request = GetRequest();
    HeldList list{List (CListID::indexList, request.p1)};
    if (request.kind == kOneIndexText && reply != nullptr && reply->GetDescription() == kTextItemWord)
    {
        Call (
            [&] {
                handler->OnRemoteDevice_IndexListText (this, kSingle, list.list, reply->GetNumber (2),
                                                       reply->GetText (1));
            });
        return;
    }
    const std::size_t count =
        reply != nullptr && reply->GetDescription() == kTextsWord ? reply->GetTextArrayCount() : 0;
    // An empty array is reported as a failure, so the handler hears something for every reply.
    if (request.kind != kIndexTexts || count == 0)
    {
        Call ([&] { handler->OnRemoteDevice_IndexListText (this, kFailed, list.list, request.p2, {}); });
        return;
    }
    ForEachItem (count,
                 [&] (std::size_t i, std::uint32_t status)
                 {
                     // A new string for each item, so no text is carried over from the one before.
                     CPNS::UTF8String text;
                     reply->GetTextArrayItem (i, text);
                     handler->OnRemoteDevice_IndexListText (this, status, list.list,
                                                            (std::uint16_t) (reply->GetNumber (2) + i), text);
                 });
}

// The handler that is set tells which question was asked. After Forget none is set, and a further
// call tells nobody. The result is always true because one reply, even an array, is the whole
// answer.
bool CTaskDeviceInfoGetPerfMsgInfo::OnGetDeviceInfoReply (const Reply* reply)
{
    if (m_Handlers.parameterInfo != nullptr)
        TellParameterInfo (reply);
    else if (m_Handlers.controller != nullptr)
        TellController (reply);
    else if (m_Handlers.parameterList != nullptr)
        TellParameterList (reply);
    else if (m_Handlers.selectorItems != nullptr)
        TellSelectorItems (reply);
    else if (m_Handlers.indexList != nullptr)
        TellIndexListTexts (reply);
    return true;
}

void CTaskDeviceInfoGetPerfMsgInfo::OnTaskCancel (bool notify)
{
    // A cancel with notify takes the same path as a null reply, so each kind of handler gets its
    // own form of failure.
    if (notify)
        OnGetDeviceInfoReply (nullptr);
    // After a silent cancel this drops the handler, so a reply that still arrives is not passed
    // on.
    Forget();
}

} // namespace CPCHAI
