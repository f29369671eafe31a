/*
 * Answers questions about a local device's controllers, parameters and value lists. Controller and
 * Parameter share Search, which chooses the port, and Pick, which chooses the item in that port's
 * chain; the callback they pass in sends the reply as soon as an item is found. IndexList and
 * SelectorItemList find their list through FindList and send entries one by one. ParameterList
 * looks up a single modifier and replies once. A false result means that nothing was sent through
 * the task.
 */
#include "chordplex/core/DeviceInfoSearch.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/Controller.h"
#include "chordplex/core/IndexList.h"
#include "chordplex/core/Input.h"
#include "chordplex/core/ModifierParameter.h"
#include "chordplex/core/Output.h"
#include "chordplex/core/Parameter.h"
#include "chordplex/core/SelectorItemList.h"
#include "chordplex/core/TaskProcessSMGetDeviceInfo.h"

namespace CPCHAI
{

namespace
{
// This value also has the kNoPort bit set, so Search must compare against it before testing that
// bit.
constexpr std::uint16_t kAllPorts = 0xFFFF;
constexpr std::uint16_t kNoPort = 0x8000;

// One port's chain of items (controllers, parameters) by mode. Before the
// first there is none, so a backward search moves on to the port before.
template <typename Item, typename IsGiven> Item* Pick (Item* first, std::uint32_t mode, IsGiven&& isGiven)
{
    // A port with no items offers nothing in any mode, and the mode 4 loop needs a first item to
    // start from.
    if (first == nullptr)
        return nullptr;
    switch (mode)
    {
        case 1:
            return first;
        case 4:
        {
            Item* item = first;
            while (item->GetNext() != nullptr)
                item = item->GetNext();
            return item;
        }
        case 5:
            for (Item* item = first; item != nullptr; item = item->GetNext())
                if (isGiven (*item))
                    return item;
            return nullptr;
        case 2:
            // With the chain A, B, C, given A yields B. Given C yields null, which makes Search
            // try the following port; an item that is not in the chain also yields null.
            for (Item* item = first; item != nullptr; item = item->GetNext())
                if (isGiven (*item))
                    return item->GetNext();
            return nullptr;
        case 3:
        {
            // Not found: the last.
            Item* before = nullptr;
            // With the chain A, B, C, given C yields B. Given A yields null, since nothing
            // precedes it, and Search goes on to the port before.
            for (Item* item = first; item != nullptr; item = item->GetNext())
            {
                if (isGiven (*item))
                    return before;
                before = item;
            }
            return before;
        }
        default:
            return nullptr;
    }
}

// Walks the ports (dense ids 0..count-1) for one that can describe an item.
template <typename Get, typename Describe>
bool Search (std::uint32_t mode, const CPNS::SectionID& section, std::uint16_t number, std::uint16_t named,
             std::uint16_t count, Get&& get, Describe&& describe)
{
    // Rejected here because the loop below rewrites the mode to 1 or 4, which would turn an
    // unknown mode into a valid one.
    if (mode < 1 || mode > 5)
        return false;
    // A request for one port stays on it: the section is not compared, and there is no moving on
    // when the port has nothing to offer.
    if (number != kAllPorts)
    {
        auto* port = (number & kNoPort) == 0 && number < count ? get (number) : nullptr;
        return port != nullptr && describe (*port, mode);
    }
    auto inSection = [&] (int i)
    {
        // An id within the count may still have no port, so null is tested before the section is
        // read.
        auto* port = get ((std::uint16_t)i);
        return port != nullptr && port->GetSectionID() == section;
    };
    // Signed, so that stepping back from port 0 gives -1 and ends the loop. It also stays -1 when
    // no starting port is found, which makes the search return false.
    int at = -1;
    if (mode == 1 || mode == 4)
    {
        const bool forward = mode == 1;
        // First starts from the lowest port in the section, last from the highest. With no ports
        // the backward start is -1 and the loop does not run.
        for (int i = forward ? 0 : count - 1; i >= 0 && i < count; i += forward ? 1 : -1)
            if (inSection (i))
            {
                at = i;
                break;
            }
    }
    else if ((named & kNoPort) == 0 && named < count)
        at = named;
    while (at >= 0 && at < count)
    {
        auto* port = get ((std::uint16_t)at);
        if (port != nullptr && describe (*port, mode))
            return true;
        // An exact item can only be on its named port, so other ports are not tried.
        if (mode == 5)
            return false;
        const bool forward = mode == 1 || mode == 2;
        // The given item matters only on the starting port. After that, next takes the first item
        // of each following port and previous takes the last. For example, next after the last
        // item of port 0, with port 1 in another section, steps to port 2 and asks for its first
        // item.
        mode = forward ? 1 : 4;
        // Steps before testing, so the port just tried is left behind even though it may be in the
        // section.
        do
            at += forward ? 1 : -1;
        while (at >= 0 && at < count && ! inSection (at));
    }
    return false;
}

std::uint16_t IndexListID (const CParameter& parameter)
{
    // The cast also turns a missing list into null, so a parameter without an index list is
    // reported with list id 0.
    const auto* list = dynamic_cast<const CIndexList*> (parameter.GetIndexList());
    return list != nullptr ? list->GetListID() : 0;
}

void DescribeParameter (CTaskProcessSMGetDeviceInfo& task, CInput& input, CParameter& p)
{
    const CPNS::SectionID section = input.GetSectionID();
    const CPNS::ParameterID id = p.GetParameterID();
    const std::uint16_t indexList = IndexListID (p);
    switch (p.GetKind())
    {
        case CParameter::kindModifier:
        {
            // The kind is what vouches for this static cast: a parameter reporting kindModifier
            // has to be a CModifierParameter.
            auto& m = static_cast<CModifierParameter&> (p);
            task.ReplyModifierParameter (section, id, p.GetName(), indexList, m.GetValueA(), m.GetText (0),
                                         m.GetText (1), m.GetText (2), m.GetValueB(), p.GetAttribute (0),
                                         p.GetAttribute (1), p.GetAttribute (2));
            break;
        }
        case CParameter::kindSelector:
        {
            const auto* items = dynamic_cast<const CSelectorItemList*> (p.GetSelectorItemList());
            const std::uint16_t size = items != nullptr ? items->GetSize() : 0;
            // Sends the highest item index rather than the count: five items give 4. The test for
            // zero keeps an empty or missing list from wrapping to 65535, so it gives 0, as a list
            // of one item does.
            task.ReplySelectorParameter (section, id, p.GetName(), indexList, size > 0 ? (std::uint16_t) (size - 1) : 0,
                                         items != nullptr ? items->GetListID() : 0, p.GetAttribute (0),
                                         p.GetAttribute (1), p.GetAttribute (2));
            break;
        }
        default:
            task.ReplyTextParameter (section, id, p.GetName(), indexList, p.GetAttribute (0), p.GetAttribute (1),
                                     p.GetAttribute (2));
            break;
    }
}

// The CHAI's list with that id; else the first list of the device's parameters for which `has` finds it.
template <typename List, typename Has>
const List* FindList (CBaseLocalDevice& device, List* chain, std::uint16_t id, Has&& has)
{
    // The core's own chain comes first, so its list wins when a parameter's list has the same id.
    for (const List* list = chain; list != nullptr; list = list->GetNext())
        if (list->GetListID() == id)
            return list;
    // Lists outside that chain are still reachable through the parameters that use them. Inputs
    // are visited by position here, not by id.
    CInputCollection& inputs = device.GetInputs();
    for (std::uint16_t i = 0; i < inputs.GetCount(); ++i)
        for (CParameter* p = inputs.GetAt (i)->GetFirstParameter(); p != nullptr; p = p->GetNext())
            if (const List* list = has (*p))
                return list;
    return nullptr;
}
} // namespace

bool CDeviceInfoSearch::Controller (CBaseLocalDevice& device, CTaskProcessSMGetDeviceInfo& task, std::uint32_t mode,
                                    const CPNS::SectionID& section, std::uint16_t output,
                                    const CPNS::ControllerID& given)
{
    COutputCollection& outputs = device.GetOutputs();
    return Search (
        mode, section, output, given.outputNumber, outputs.GetCount(),
        [&] (std::uint16_t id) { return outputs.Get (id); },
        [&] (COutput& o, std::uint32_t m)
        {
            CController* c =
                Pick (o.GetFirstController(), m, [&] (CController& item) { return item.GetControllerID() == given; });
            if (c == nullptr)
                return false;
            const CControllerAssignment& a = *c->GetAssignment();
            // The section is taken from the output that matched, and the controller's default kind
            // and number are sent beside its assignment.
            task.ReplyControllerInfo (o.GetSectionID(), c->GetControllerID(), c->GetName(),
                                      (std::uint16_t)c->GetDefaultKind(), c->GetDefaultNumber(), (std::uint16_t)a.kind,
                                      a.number, a.index, c->GetUserValue());
            return true;
        });
}

bool CDeviceInfoSearch::Parameter (CBaseLocalDevice& device, CTaskProcessSMGetDeviceInfo& task, std::uint32_t mode,
                                   const CPNS::SectionID& section, std::uint16_t input, const CPNS::ParameterID& given)
{
    CInputCollection& inputs = device.GetInputs();
    // Word 0 is compared as the kind and word 2 as the number, while word 1 names the input to
    // start from. Word 3 plays no part in this match.
    const std::uint16_t kind = given.GetWord (0);
    const std::uint16_t number = given.GetWord (2);
    return Search (
        mode, section, input, given.GetWord (1), inputs.GetCount(), [&] (std::uint16_t id) { return inputs.Find (id); },
        [&] (CInput& in, std::uint32_t m)
        {
            CParameter* p =
                Pick (in.GetFirstParameter(), m,
                      [&] (CParameter& item) { return item.GetKind() == kind && item.GetNumber() == number; });
            if (p == nullptr)
                return false;
            DescribeParameter (task, in, *p);
            return true;
        });
}

bool CDeviceInfoSearch::IndexList (CBaseLocalDevice& device, CTaskProcessSMGetDeviceInfo& task, std::uint16_t list,
                                   std::uint16_t first, bool more)
{
    const CIndexList* found = FindList<CIndexList> (device, device.GetCore()->GetIndexLists(), list,
                                                    [&] (CParameter& p) -> const CIndexList*
                                                    {
                                                        const auto* l =
                                                            dynamic_cast<const CIndexList*> (p.GetIndexList());
                                                        return l != nullptr && l->GetListID() == list ? l : nullptr;
                                                    });
    const std::uint16_t size = found != nullptr ? found->GetSize() : 0;
    // Entries are asked for counting from 1, with 0 treated like 1. In a list of three, first 2
    // starts at entry 1, and first 4 gives start 3, which is out of range.
    const std::uint16_t start = first > 0 ? (std::uint16_t) (first - 1) : 0;
    // A list that was not found has size 0, so this test also keeps the null pointer out of the
    // loop.
    if (start >= size)
        return false;
    for (std::uint16_t i = start; i < size; ++i)
    {
        CPNS::UTF8String text;
        found->GetItemText (i, text);
        const bool last = i + 1 == size;
        // Stops once the task reports anything but kSent, after the entry flagged as last, or
        // after one entry when more is not set.
        if (task.ReplyIndexListItem (text, last) != CTaskProcessSMGetDeviceInfo::kSent || last || ! more)
            break;
    }
    return true;
}

bool CDeviceInfoSearch::SelectorItemList (CBaseLocalDevice& device, CTaskProcessSMGetDeviceInfo& task,
                                          std::uint16_t list, std::uint16_t first, bool more)
{
    const CSelectorItemList* found =
        FindList<CSelectorItemList> (device, device.GetCore()->GetSelectorItemLists(), list,
                                     [&] (CParameter& p) -> const CSelectorItemList*
                                     {
                                         const auto* l =
                                             dynamic_cast<const CSelectorItemList*> (p.GetSelectorItemList());
                                         return l != nullptr && l->GetListID() == list ? l : nullptr;
                                     });
    const std::uint16_t size = found != nullptr ? found->GetSize() : 0;
    // Here first counts from 0, unlike in IndexList: in a list of three, first 1 sends entries 1
    // and 2. A missing list has size 0 and ends here too.
    if (first >= size)
        return false;
    for (std::uint16_t i = first; i < size; ++i)
    {
        CPNS::UTF8String text;
        std::uint16_t value = 0;
        found->GetItem (i, text, value);
        const bool last = i + 1 == size;
        if (task.ReplySelectorItem (value, text, last) != CTaskProcessSMGetDeviceInfo::kSent || last || ! more)
            break;
    }
    return true;
}

bool CDeviceInfoSearch::ParameterList (CBaseLocalDevice& device, CTaskProcessSMGetDeviceInfo& task,
                                       const CPNS::ParameterID& parameter, std::uint16_t listType,
                                       std::uint16_t dataType)
{
    if (listType != 1)
        return false;
    const std::uint16_t inputID = parameter.GetWord (1);
    // The kNoPort bit is tested before Find, and a missing input leads to a null parameter and a
    // false result below.
    CInput* input = (inputID & kNoPort) == 0 ? device.GetInputs().Find (inputID) : nullptr;
    CParameter* p = input != nullptr ? input->GetFirstParameter() : nullptr;
    // The number alone is not enough: a modifier with the right number is passed over if it does
    // not cover the index in word 3.
    while (p != nullptr && ! (p->GetKind() == CParameter::kindModifier && p->GetNumber() == parameter.GetWord (2) &&
                              p->CoversIndex (parameter.GetWord (3))))
        p = p->GetNext();
    // The walk stops only at modifiers, whatever kind was asked for, so the requested kind is
    // checked separately here.
    if (p == nullptr || parameter.GetWord (0) != CParameter::kindModifier)
        return false;
    // The cast relies on the walk above having accepted only modifiers. The first entry with the
    // requested data type answers; without one the result is false.
    for (const auto* t = static_cast<CModifierParameter*> (p)->GetFirstDataType(); t != nullptr; t = t->next.get())
        if (t->dataType == dataType)
        {
            task.ReplyParameterList (t->values[0], t->values[1], t->values[2]);
            return true;
        }
    return false;
}

} // namespace CPCHAI
