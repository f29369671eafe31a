#pragma once

#include "CHAITestSupport.h"

#include "tools/cpmanager/ManagerRouter.h"

#include <gtest/gtest.h>

namespace CHAITest
{

// Two CHAIs on one test manager in router mode, on one manual clock, not yet
// connected: a test adds its devices, then connects both.
class CHAIPairOnRouter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (manager.Start());
        for (auto* chai : {&first, &second})
        {
            *chai = CPCHAI::CComputerCHAI::Create (Options());
            ASSERT_NE (*chai, nullptr);
            // A CHAI's own device draws its duplicate number from the clock: two CHAIs made at
            // one instant would share it, and answers meant for one would stay in the other.
            clock.AdvanceUs (1);
        }
    }
    void TearDown() override
    {
        for (auto* chai : {&first, &second})
            if (*chai != nullptr)
                (*chai)->Shutdown();
    }

    // A fixture whose CHAIs need more than the test options (device kinds, say) says so here.
    virtual CPCHAI::CCHAIOptions Options() { return TestOptions (manager.GetPort(), clock); }

    // Tasks and declarations run as the clock moves.
    template <typename Condition> bool Settle (Condition condition)
    {
        return WaitUntil (
            [&]
            {
                clock.AdvanceMs (10);
                return condition();
            });
    }

    ManualClock clock;
    CPMGR::CTestNetworkManager manager;
    CPMGR::CLocalManagerScript script{manager};
    CPMGR::CManagerRouter router{manager, script};
    CPCHAI::CComputerCHAI* first = nullptr;
    CPCHAI::CComputerCHAI* second = nullptr;
};

} // namespace CHAITest
