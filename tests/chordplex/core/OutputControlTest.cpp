/*
 * Checks how an output handles control messages from a peer and how its clock part sends to
 * listeners. Refreshes from the peer end up as short texts in one log, which shows both the
 * receiver chosen and the order. The clock tests first try the resolution rule alone, then run it
 * over a real destination: define the clock, add the destination, wait until it is reachable,
 * report the listener's resolution, send. The message types the peer received then show which
 * calls really sent something.
 */
#include "OutputTestSupport.h"
#include "SeenLog.h"

#include "chordplex/core/Controller.h"
#include "chordplex/core/IOutput_ClockGeneratorNotificationHandler.h"
#include "chordplex/core/IOutput_ControllerNotificationHandler.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace OutputTest;

namespace
{
// What the output said about refreshes, in order, as short texts.
class RefreshEvents : public SeenLog,
                      public CPNS::IOutput_NotificationHandler,
                      public CPNS::IOutput_ClockGeneratorNotificationHandler,
                      public CPNS::IOutput_ControllerNotificationHandler
{
public:
    void OnOutput_RefreshParameterDefinition (CPNS::IOutput*, const CPNS::Endpoint& source) override
    {
        Add ("definition " + std::to_string (source.inoutID));
    }
    void OnOutput_RefreshCurrentModifierParameterValue (CPNS::IOutput*, const CPNS::Endpoint&,
                                                        const CPNS::ParameterID& p, const CPNS::Value& v, const char*,
                                                        RefreshAttributes attributes) override
    {
        // Word 2 is the parameter's number as Parameter() below places it. Attributes are written
        // in decimal, so 0x60 appears as 96.
        Add ("output modifier " + std::to_string (p.GetWord (2)) + " " + std::to_string (v.GetRawValue()) + " " +
             std::to_string (attributes));
    }
    void OnOutput_RefreshCurrentSelectorParameterValue (CPNS::IOutput*, const CPNS::Endpoint&, const CPNS::ParameterID&,
                                                        std::uint16_t value, const char* text,
                                                        RefreshAttributes attributes,
                                                        std::uint16_t scaledPosition) override
    {
        Add ("output selector " + std::to_string (value) + " " + text + " " + std::to_string (attributes) + " " +
             std::to_string (scaledPosition));
    }
    void OnOutput_RefreshCurrentTextParameterValue (CPNS::IOutput*, const CPNS::Endpoint&, const CPNS::ParameterID&,
                                                    const char* text, RefreshAttributes) override
    {
        Add ("output text " + std::string (text));
    }
    void OnOutput_ClockCommand (CPNS::IOutput*, std::uint32_t command) override
    {
        Add ("clock command " + std::to_string (command));
    }
    void OnOutput_ControllerRefreshCurrentModifierValue (CPNS::IController*, const CPNS::Value& v, const char*,
                                                         std::uint16_t) override
    {
        // The prefix differs from the output's own modifier text, which is how the test sees which
        // of the two was told.
        Add ("controller modifier " + std::to_string (v.GetRawValue()));
    }
};

CPNS::ParameterID Parameter (std::uint16_t kind, std::uint16_t number, std::uint16_t index)
{
    // The second word is fixed at 0, so kind, number and index are words 0, 2 and 3.
    CPNS::ParameterID id;
    id.SetFromWireOrder (kind, 0, number, index);
    return id;
}
} // namespace

TEST_F (OutputOnTestManager,
        refreshesGoToTheControllerDrivingTheParameterAndOtherwiseToTheOutputsHandlersAsDoClockCommands)
{
    RefreshEvents refreshes;
    output->RegisterNotificationHandler (&refreshes);
    output->RegisterClockGeneratorNotificationHandler (&refreshes);
    output->RegisterControllerNotificationHandler (&refreshes);
    auto* controller = dynamic_cast<CPCHAI::CController*> (output->CreateController ("Level", 0x1003, 0, 0, 0));
    ASSERT_NE (controller, nullptr);
    // Ties the controller to parameter 1, 5. Of the two modifier refreshes below, the one for
    // number 5 therefore goes to the controller, and the one for number 6 to the output's handler.
    controller->Assign (CPCHAI::CControllerAssignment (1, 5, 0, 0, 0, 0));

    FromPeer (CAppInternalControlMessage::CreateRefreshParameterDefinition (chai));
    FromPeer (CAppInternalControlMessage::CreateRefreshCurrentModifierParameterValue (
        chai, Parameter (1, 5, 0), CPNS::Value (700, false), "", 0x60));
    FromPeer (CAppInternalControlMessage::CreateRefreshCurrentModifierParameterValue (
        chai, Parameter (1, 6, 0), CPNS::Value (800, false), "", 0x60));
    FromPeer (CAppInternalControlMessage::CreateRefreshCurrentSelectorParameterValue (chai, Parameter (2, 7, 0), 30,
                                                                                      "c", 0x20, 0x7FFF));
    FromPeer (CAppInternalControlMessage::CreateRefreshCurrentTextParameterValue (chai, Parameter (4, 8, 0), "now", 0));
    FromPeer (CAppInternalControlMessage::CreateClockCommand (chai, 3, true));
    // Six messages give exactly six texts in the order sent. The refresh for parameter 5 appears
    // once, as the controller's, and is not told to the output's handler as well.
    EXPECT_EQ (refreshes.Seen(),
               std::vector<std::string> ({"definition 3", "controller modifier 700", "output modifier 6 800 96",
                                          "output selector 30 c 32 32767", "output text now", "clock command 3"}));
    // The recorder is a local, so all three registrations must be taken back before it goes out of
    // scope.
    output->UnregisterNotificationHandler (&refreshes);
    output->UnregisterClockGeneratorNotificationHandler (&refreshes);
    output->UnregisterControllerNotificationHandler (&refreshes);
}

TEST (OutputClock, aListenerHearsThePositionsItsResolutionAllowsAndNoneAtResolutionZero)
{
    struct Row
    {
        std::uint8_t listener, own;
        std::uint16_t position;
        // The rows fit one rule: a position is heard when position x listener is a multiple of
        // own. For 3 against 4, position 4 gives 12 / 4 = 3 and is heard, while position 6 gives
        // 18 / 4 = 4.5 and is not. A zero on either side means nothing is heard.
        bool hears;
    } rows[] = {
        {2, 4, 2, true}, {2, 4, 3, false}, {8, 4, 3, true},  {4, 4, 5, true},
        {3, 4, 4, true}, {3, 4, 6, false}, {0, 4, 4, false}, {2, 0, 4, false} /* no divide by zero */,
    };
    // The resolutions are cast to int because a stream would print an 8-bit value as a character.
    for (const Row& row : rows)
        EXPECT_EQ (CPCHAI::COutputClock::ListenerHears (row.listener, row.own, row.position), row.hears)
            << (int)row.listener << " " << (int)row.own << " " << row.position;
}

TEST_F (OutputOnTestManager, aClockOutputSyncsTheListenersItsResolutionReachesAndRefusesResolutionZero)
{
    // The fixture's output was not created as a clock generator, so both calls are refused, each
    // with its own code.
    EXPECT_EQ (output->GetClock().SetClockDefinition (1, 4), (std::uint32_t)CPCHAI::COutputClock::kNeedsCapability);
    EXPECT_EQ (output->GetClock().SendSignal (0x2031, 0, 0, 0, 0, "", {}),
               (std::uint32_t)CPCHAI::COutputClock::kNoRoutingBit);
    output = device->CreateOutput ("Clock", CPCHAI::COutputClock::kClockGenerator);
    ASSERT_NE (output, nullptr);
    // From here on this name hides the fixture's manual clock.
    CPCHAI::COutputClock& clock = output->GetClock();
    // With no destination yet, that is the error reported, even though no clock definition has
    // been set either.
    EXPECT_EQ (clock.SendClockSync (0), (std::uint32_t)CPCHAI::COutputClock::kNoDestination);
    EXPECT_EQ (clock.SetClockDefinition (1, 0), (std::uint32_t)CPCHAI::COutputClock::kOutOfRange);
    // Own resolution 4 is the base for the range and listener checks below.
    ASSERT_EQ (clock.SetClockDefinition (1, 4), 0u);

    ASSERT_EQ (output->AddDestination (kPeerInput), 0u);
    ASSERT_TRUE (peer.WaitForProbes (1));
    ASSERT_TRUE (peer.WaitForAppMessages (2)); // the connect and the clock definition
    ASSERT_TRUE (WaitUntil ([&] { return Reachable(); }));
    EXPECT_EQ (output->AddDestination (kPeerInput), 0u) << "already there and reachable: nothing goes out again";
    // The listener reports resolution 2, which from now on decides which positions are sent to it.
    FromPeer (CAppInternalControlMessage::CreateClockListenerInfo (chai, 2));
    EXPECT_EQ (clock.SendClockSync (97), (std::uint32_t)CPCHAI::COutputClock::kOutOfRange) << "beyond 24 x 4";
    // A position the listener does not hear still counts as success: 3 x 2 / 4 is not whole, so 0
    // is returned and nothing is sent. Position 6 gives 3 and does go out.
    EXPECT_EQ (clock.SendClockSync (3), 0u) << "resolution 2 does not hear an odd position";
    EXPECT_EQ (clock.SendClockSync (6), 0u);
    EXPECT_EQ (clock.QueryCurrentParameterValues(), 0u);
    // The connect, the definition, one sync and the query make four. As the query is sent last, an
    // extra sync for position 3 or a second connect would come before it and upset the list.
    ASSERT_TRUE (peer.WaitForAppMessages (4));
    std::vector<int> types;
    for (const auto& m : peer.GetAppMessages())
        if (! m.payload.empty())
            types.push_back (m.payload[0]);
    EXPECT_EQ (types,
               std::vector<int> ({CAppInternalControlMessage::connect, CAppInternalControlMessage::clockDefinition,
                                  CAppInternalControlMessage::clockSync,
                                  CAppInternalControlMessage::queryCurrentParameterValues}));
}
