#pragma once

#include "chordplex/core/BaseTask.h"
#include "chordplex/core/IAsync.h"

namespace CPCHAI
{

// The request handle given to a handler when a request was answered inside
// the call that made it: never listed in a task manager, never sent.
class CFakeIAsync : public CPG::CBaseTask, public CPNS::IAsync
{
public:
    static constexpr std::uint16_t kType = 0;

    explicit CFakeIAsync (void* userPointer) noexcept : CBaseTask (kType, "CFakeIAsync"), m_UserPointer (userPointer) {}

    // Any thread; no lock.
    void* GetUserPointer() override { return m_UserPointer; }

protected:
    void OnTaskSendRequest() override {}
    void OnTaskCancel (bool) override {}

private:
    void* const m_UserPointer;
};

} // namespace CPCHAI
