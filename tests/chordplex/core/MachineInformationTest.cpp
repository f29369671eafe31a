/*
 * Checks the ways a machine information request can end: refused at once while disconnected,
 * failed after repeated sends without an answer, or completed by the manager's reply. The
 * fixture's recorder is the handler in each case and stamps its calls with the manual clock, so an
 * outcome can be set against the times of the sends. The two tests that need a link first drive
 * OnProcess until the CHAI reports itself connected.
 */
#include "CHAITestSupport.h"

#include "chordplex/core/BaseTask.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IAsync.h"
#include "chordplex/core/ICHAI_MachineInformationNotificationHandler.h"
#include "chordplex/runtime/CPMessages_SM_Machine.h"
#include "chordplex/runtime/TransportAddress.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CHAITest;

namespace
{
struct MachineRecorder : CPNS::ICHAI_MachineInformationNotificationHandler
{
    explicit MachineRecorder (const ManualClock& c) : clock (c) {}
    void OnCHAI_MachineInformation (CPNS::IAsync* async, bool ok,
                                    const CPG::CCPMessage_SM_MachineInformationReply* reply) override
    {
        // A missing reply is recorded as format 0. The cast keeps the conditional from becoming
        // int, which the braces would reject as a narrowing conversion.
        calls.push_back ({async, ok, reply != nullptr ? reply->GetFormat() : (std::uint16_t)0, clock.NowMs()});
    }
    struct Call
    {
        CPNS::IAsync* async;
        bool ok;
        std::uint16_t format;
        std::uint64_t atMs;
    };
    const ManualClock& clock;
    std::vector<Call> calls;
};

class MachineInformation : public CHAILinkedByHand
{
protected:
    void ConnectFully()
    {
        ASSERT_TRUE (WaitUntil (
            [&]
            {
                chai->OnProcess();
                return chai->IsConnected();
            }));
    }
    MachineRecorder recorder{clock};
};
} // namespace

TEST_F (MachineInformation, whileNotConnectedTheHandlerHearsAtOnceWithoutARequest)
{
    chai->Disconnect();
    // The handler is called before this returns, so no OnProcess is needed before looking at the
    // recorder. Its async argument is null as well, matching the null result.
    EXPECT_EQ (chai->RequestMachineInformation ({}, 1, 0, &recorder, nullptr), nullptr);
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_EQ (recorder.calls[0].async, nullptr);
    EXPECT_FALSE (recorder.calls[0].ok);
}

TEST_F (MachineInformation, anUnansweredRequestIsSentFiveTimesAtZeroTwoSixFourteenAndThirtySeconds)
{
    ConnectFully();
    CPNS::IAsync* request = chai->RequestMachineInformation ({}, 1, 0, &recorder, nullptr);
    ASSERT_NE (request, nullptr);
    // The sends named in the title lie 2, 4, 8 and 16 seconds apart, each gap twice the one
    // before. The lambda turns true with the handler's first call.
    const std::vector<std::uint64_t> sentAt = SendTimes (
        *chai, clock, request, [&] { return ! recorder.calls.empty(); }, 70000);
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_FALSE (recorder.calls[0].ok);
    // Both arguments come from the same manual clock, so the failure time can be compared with the
    // send times directly.
    ExpectFourRetrySchedule (sentAt, recorder.calls[0].atMs);
}

TEST_F (MachineInformation, theManagersAnswerReachesTheHandler)
{
    script.SetResponder (CPG::CCPMessage_SM_MachineInformationRequest::messageCode,
                         [] (CPMGR::CLocalManagerScript& s, std::uint64_t connection, const CPG::CCPMessage_Generic& m)
                         {
                             const auto& request = static_cast<const CPG::CCPMessage_SM_MachineInformationRequest&> (m);
                             CPG::CCPContainerMessage reply;
                             // The reply repeats the device and transaction IDs taken from the
                             // request, and carries the format that the last expectation looks
                             // for.
                             reply.AddSM_MachineInformationReply (request.GetDeviceId(), request.GetTransactionId(),
                                                                  CPG::CCPMessage_SM_MachineInformationReply::bodyLongs,
                                                                  {});
                             s.SendContainer (reply, connection);
                         });
    ConnectFully();
    CPNS::IAsync* request = chai->RequestMachineInformation ({}, 1, 0, &recorder, this);
    ASSERT_NE (request, nullptr);
    EXPECT_EQ (request->GetUserPointer(), this);
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            chai->OnProcess();
            return ! recorder.calls.empty();
        }));
    EXPECT_TRUE (recorder.calls[0].ok);
    // The handler gets the same object that the request call returned, so a caller can match an
    // outcome to its request by pointer.
    EXPECT_EQ (recorder.calls[0].async, request);
    EXPECT_EQ (recorder.calls[0].format, CPG::CCPMessage_SM_MachineInformationReply::bodyLongs);
}
