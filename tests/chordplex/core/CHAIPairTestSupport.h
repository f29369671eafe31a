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

    ManualClock clock;
    CPMGR::CTestNetworkManager manager;
    CPMGR::CLocalManagerScript script{manager};
    CPMGR::CManagerRouter router{manager, script};
    CPCHAI::CComputerCHAI* first = nullptr;
    CPCHAI::CComputerCHAI* second = nullptr;
};

} // namespace CHAITest
