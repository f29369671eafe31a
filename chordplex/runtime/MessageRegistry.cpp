/*
 * Maps a received message code to a function that builds an empty message of the right class. The
 * code's class byte picks a table, its kind an entry, and the request and reply bits one of the
 * creators there. Default fills one shared registry on first use; Create and IsKnown both go
 * through Find, which only reads.
 */
#include "chordplex/runtime/MessageRegistry.h"

#include "chordplex/runtime/CPMessage_APP_Generic.h"
#include "chordplex/runtime/CPMessage_Diag_Timing.h"
#include "chordplex/runtime/CPMessage_HM_Warning.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoRequest.h"
#include "chordplex/runtime/CPMessages_LM.h"
#include "chordplex/runtime/CPMessages_NCM.h"
#include "chordplex/runtime/CPMessages_SM_Declaration.h"
#include "chordplex/runtime/CPMessages_SM_Enumeration.h"
#include "chordplex/runtime/CPMessages_SM_Machine.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"

#include <new>

namespace CPG
{

void CMessageRegistry::Register (std::uint8_t classByte, std::uint8_t kind, Bits bits, Creator creator)
{
    auto& table = m_Classes[classByte];
    // Tables exist only for classes in use, as each holds 256 entries of three pointers.
    if (table == nullptr)
        table = std::make_unique<ClassTable>();
    Entry& entry = (*table)[kind];
    // Request and reply have their own slots and can share a kind; registering a slot again
    // replaces its creator.
    switch (bits)
    {
        case Bits::any:
            entry.any = creator;
            break;
        case Bits::request:
            entry.request = creator;
            break;
        case Bits::reply:
            entry.reply = creator;
            break;
    }
}

void CMessageRegistry::RegisterAllKinds (std::uint8_t classByte, Creator creator)
{
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int kind = 0; kind < 256; ++kind)
        Register (classByte, (std::uint8_t)kind, Bits::any, creator);
}

CMessageRegistry::Creator CMessageRegistry::Find (std::uint32_t code) const noexcept
{
    const auto& table = m_Classes[MessageCode::ClassOf (code)];
    if (table == nullptr)
        return nullptr;
    const Entry& entry = (*table)[MessageCode::KindOf (code)];
    // An entry for any bits wins over the request and reply slots.
    if (entry.any != nullptr)
        return entry.any;
    // With both bits set the code counts as a request, and the reply slot is not tried even if
    // this one is empty.
    if ((code & MessageCode::requestBit) != 0)
        return entry.request;
    if ((code & MessageCode::replyBit) != 0)
        return entry.reply;
    return nullptr;
}

CCPMessage_Generic* CMessageRegistry::Create (std::uint32_t code) const
{
    const Creator creator = Find (code);
    // The creator gets the full code, so a class registered for all kinds still yields a message
    // with the received kind.
    return creator != nullptr ? creator (code) : nullptr;
}

bool CMessageRegistry::IsKnown (std::uint32_t code) const noexcept
{
    return Find (code) != nullptr;
}

const CMessageRegistry& CMessageRegistry::Default()
{
    static CMessageRegistry registry;
    // A local static is initialised once even when threads arrive together; the others wait here
    // until the tables are full.
    static const bool built = [&]
    {
        registry.RegisterAllKinds (0x37, &Make<CCPMessage_APP_Generic>);
        RegisterNCMMessages (registry);
        RegisterLMMessages (registry);
        // Class 0x23 with kind 0x01 names two message classes, told apart only by the request and
        // reply bits.
        registry.Register (0x23, 0x01, Bits::request, &Make<CCPMessage_SM_GetDeviceInfoRequest>);
        registry.Register (0x23, 0x01, Bits::reply, &Make<CCPMessage_SM_GetDeviceInfoReply>);
        RegisterSMDeclarationMessages (registry);
        RegisterSMEnumerationMessages (registry);
        RegisterSMMachineMessages (registry);
        RegisterSMServiceMessages (registry);
        registry.Register (0x5B, 0x01, Bits::any, &Make<CCPMessage_Diag_Timing>);
        registry.Register (0x63, 0x01, Bits::any, &Make<CCPMessage_HM_Warning>);
        return true;
    }();
    (void)built;
    return registry;
}

} // namespace CPG
