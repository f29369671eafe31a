/*
 * Holds the constructor, destructor and handler list of the objects a CHAI hands out, with each
 * change to the list made under the core's API lock.
 */
#include "chordplex/core/CHAIObject.h"

#include "chordplex/core/CHAICore.h"

namespace CPCHAI
{

CCHAIObject::CCHAIObject (std::uint16_t objectType, CCHAICore* core, std::uint8_t destructionLevel,
                          const void* internal)
    : CTrashCanItem (objectType, destructionLevel), m_Core (core), m_Internal (internal)
{
}

CCHAIObject::~CCHAIObject()
{
    // A handler may take and return a reference while it is told: from 1 that goes 1, 2, 1 and
    // stays clear of 0.
    SetHookCounter (1);
    CPG::CTimingStatistics* record = m_Core != nullptr ? &m_Core->GetCerbere().GetCallbackRecord() : nullptr;
    m_ObjectHandlers.ForEach (record, [this] (CPNS::IObject_NotificationHandler* handler)
                              { handler->OnObject_Destroyed (static_cast<CPNS::IHookedObject*> (this)); });
    SetHookCounter (0);
    m_ObjectHandlers.Clear();
}

void CCHAIObject::RegisterObjectNotificationHandler (CPNS::IObject_NotificationHandler* handler)
{
    LockCHAI();
    m_ObjectHandlers.Register (handler);
    UnlockCHAI();
}

void CCHAIObject::UnregisterObjectNotificationHandler (CPNS::IObject_NotificationHandler* handler)
{
    LockCHAI();
    m_ObjectHandlers.Unregister (handler);
    UnlockCHAI();
}

void CCHAIObject::LockCHAI() const
{
    // An object without a core takes no lock; UnlockCHAI makes the same test, so the pair stays
    // balanced.
    if (m_Core != nullptr)
        m_Core->CHAILock();
}

void CCHAIObject::UnlockCHAI() const
{
    if (m_Core != nullptr)
        m_Core->CHAIUnlock();
}

} // namespace CPCHAI
