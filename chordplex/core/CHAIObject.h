#pragma once

#include "chordplex/core/HandlerCollection.h"
#include "chordplex/core/IHookedObject.h"
#include "chordplex/core/IObject_NotificationHandler.h"
#include "chordplex/runtime/TrashCanItem.h"

#include <cstdint>

namespace CPCHAI
{

class CCHAICore;

// What every object a CHAI hands out shares: a handle in the CHAI's registry,
// a hook counter, a type, the application's two user values and the handlers
// told when the object is destroyed.
class CCHAIObject : public CPG::CTrashCanItem, public virtual CPNS::IHookedObject
{
public:
    // Starts with hook counter 1; the factory registers it.
    CCHAIObject (std::uint16_t objectType, CCHAICore* core, std::uint8_t destructionLevel, const void* internal);
    // The destroying thread: tells every destruction handler, hook counter 1 meanwhile.
    ~CCHAIObject() override;

    // Any thread; takes the CHAI's API lock.
    void RegisterObjectNotificationHandler (CPNS::IObject_NotificationHandler* handler) override;
    void UnregisterObjectNotificationHandler (CPNS::IObject_NotificationHandler* handler) override;
    // Any thread; no lock.
    std::uint32_t GetObjectType() const override { return CTrashCanItem::GetObjectType(); }
    std::uint32_t GetHandle() const override { return CTrashCanItem::GetHandle(); }
    void SetUserDataPtr (const void* pointer) override { m_UserPointer = pointer; }
    const void* GetUserDataPtr() const override { return m_UserPointer; }
    void SetUserDataUInt32 (std::uint32_t value) override { m_UserValue = value; }
    std::uint32_t GetUserDataUInt32() const override { return m_UserValue; }
    const void* __Internal1() const override { return m_Internal; }
    // Any thread; atomic.
    void Acquire() override { CTrashCanItem::Acquire(); }
    void Release() override { CTrashCanItem::Release(); }
    std::uint32_t GetHookCounter() const override { return CTrashCanItem::GetHookCounter(); }

    CCHAICore* GetCore() const noexcept { return m_Core; }

protected:
    // Any thread; the core's recursive API lock.
    void LockCHAI() const;
    void UnlockCHAI() const;

private:
    CCHAICore* m_Core;
    const void* m_Internal;
    const void* m_UserPointer = nullptr;
    std::uint32_t m_UserValue = 0;
    CHandlerCollection<CPNS::IObject_NotificationHandler*> m_ObjectHandlers;
};

} // namespace CPCHAI
