#include "OutputTestSupport.h"
#include "SeenLog.h"

#include "chordplex/core/Controller.h"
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
                      public CPNS::IOutput_ControllerNotificationHandler
{
public:
    void OnOutput_RefreshParameterDefinition (CPNS::IOutput*, const CPNS::Endpoint& source) override
    {
        Add ("definition " + std::to_string (source.inoutID));
    }
    void OnOutput_RefreshCurrentModifierParameterValue (CPNS::IOutput*, const CPNS::Endpoint&,
                                                        const CPNS::ParameterID& p, const CPNS::Value& v,
                                                        const CPNS::UTF8String&, std::uint16_t attributes) override
    {
        Add ("output modifier " + std::to_string (p.GetWord (2)) + " " + std::to_string (v.GetRawValue()) + " " +
             std::to_string (attributes));
    }
    void OnOutput_RefreshCurrentSelectorParameterValue (CPNS::IOutput*, const CPNS::Endpoint&, const CPNS::ParameterID&,
                                                        std::uint16_t value, const CPNS::UTF8String& text,
                                                        std::uint16_t attributes) override
    {
        Add ("output selector " + std::to_string (value) + " " + text.GetText() + " " + std::to_string (attributes));
    }
    void OnOutput_RefreshCurrentTextParameterValue (CPNS::IOutput*, const CPNS::Endpoint&, const CPNS::ParameterID&,
                                                    const CPNS::UTF8String& text, std::uint16_t) override
    {
        Add ("output text " + std::string (text.GetText()));
    }
    void OnOutput_ControllerRefreshCurrentModifierValue (CPNS::IController*, const CPNS::Value& v,
                                                         const CPNS::UTF8String&, std::uint16_t) override
    {
        Add ("controller modifier " + std::to_string (v.GetRawValue()));
    }
};

CPNS::ParameterID Parameter (std::uint16_t kind, std::uint16_t number, std::uint16_t index)
{
    CPNS::ParameterID id;
    id.SetFromWireOrder (kind, 0, number, index);
    return id;
}
} // namespace

TEST_F (OutputOnTestManager, refreshesGoToTheControllerDrivingTheParameterAndOtherwiseToTheOutputsHandlers)
{
    RefreshEvents refreshes;
    output->RegisterNotificationHandler (&refreshes);
    output->RegisterControllerNotificationHandler (&refreshes);
    auto* controller = dynamic_cast<CPCHAI::CController*> (output->CreateController ("Level", 0x1003, 0, 0, 0));
    ASSERT_NE (controller, nullptr);
    controller->Assign (CPCHAI::CControllerAssignment (1, 5, 0, 0, 0, 0));

    FromPeer (CAppInternalControlMessage::CreateRefreshParameterDefinition (chai));
    FromPeer (CAppInternalControlMessage::CreateRefreshCurrentModifierParameterValue (
        chai, Parameter (1, 5, 0), CPNS::Value (700, false), "", 0x60));
    FromPeer (CAppInternalControlMessage::CreateRefreshCurrentModifierParameterValue (
        chai, Parameter (1, 6, 0), CPNS::Value (800, false), "", 0x60));
    FromPeer (CAppInternalControlMessage::CreateRefreshCurrentSelectorParameterValue (chai, Parameter (2, 7, 0), 30,
                                                                                      "c", 0x20, 0x7FFF));
    FromPeer (CAppInternalControlMessage::CreateRefreshCurrentTextParameterValue (chai, Parameter (4, 8, 0), "now", 0));
    EXPECT_EQ (refreshes.Seen(),
               std::vector<std::string> ({"definition 3", "controller modifier 700", "output modifier 6 800 96",
                                          "output selector 30 c 32", "output text now"}));
    output->UnregisterNotificationHandler (&refreshes);
    output->UnregisterControllerNotificationHandler (&refreshes);
}
