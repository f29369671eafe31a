/*
 * Records a SmartConnect exchange as plain text lines that a test can compare with expected
 * strings. One ExchangeLog implements both the application-side and the wire-side handler, so the
 * calls of both sides land in a single list in the order they are added. Each callback builds its
 * line from a fixed prefix, Exchange and Name, and hands it to Add. A test waits with WaitFor
 * until enough lines are there and then reads them, for instance with Last.
 */
#pragma once

#include "CHAITestSupport.h"
#include "SeenLog.h"

#include "chordplex/core/IBaseLocalDevice_SmartConnectHandler.h"
#include "chordplex/core/IBaseLocalDevice_SmartConnectWireHandler.h"
#include "chordplex/core/SmartConnect.h"

#include <string>

namespace SmartConnectTest
{
using namespace CHAITest;
using CPCHAI::SmartConnect;

inline const CPNS::SectionID kKeys (0x4000000000000001ull, 0);
inline const CPNS::SectionID kPads (0x4000000000000002ull, 3);

// An id that is neither constant becomes "?", so an unexpected section shows up as a mismatch in
// the compared line instead of vanishing.
inline std::string Name (const CPNS::SectionID& section)
{
    return section == kKeys ? "keys" : section == kPads ? "pads" : "?";
}

// Both sides of an exchange as the application hears them, one line per call.
class ExchangeLog : public SeenLog,
                    public CPNS::IBaseLocalDevice_SmartConnectHandler,
                    public CPNS::IBaseLocalDevice_SmartConnectWireHandler
{
public:
    void OnSmartConnect_Start (CPNS::IBaseLocalDevice*, std::uint16_t exchange, std::uint16_t count,
                               const CPNS::SectionID* sections) override
    {
        std::string line = "start" + Exchange (exchange);
        // Reads exactly count entries, so a count of zero never touches sections and leaves the
        // bare "start". With kKeys and kPads on the usual exchange the line is "start keys pads".
        for (std::uint16_t i = 0; i < count; ++i)
            line += " " + Name (sections[i]);
        Add (line);
    }
    void OnSmartConnect_EndpointRequest (CPNS::IBaseLocalDevice*, std::uint16_t exchange,
                                         const CPNS::SectionID& section, std::uint32_t value) override
    {
        Add ("endpoint request" + Exchange (exchange) + " " + Name (section) + " " + std::to_string (value));
    }
    void OnSmartConnect_ParameterRequest (CPNS::IBaseLocalDevice*, std::uint16_t exchange,
                                          const CPNS::SectionID& section, const CPNS::ControllerID& controller,
                                          std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                          std::uint16_t v4) override
    {
        // The four values follow the controller's text in parameter order, v1 to v4, so swapped
        // values change the line.
        Add ("parameter request" + Exchange (exchange) + " " + Name (section) + " " + controller.ToText().GetText() +
             " " + std::to_string (v1) + " " + std::to_string (v2) + " " + std::to_string (v3) + " " +
             std::to_string (v4));
    }
    void OnSmartConnect_SectionNotice (CPNS::IBaseLocalDevice*, std::uint16_t exchange,
                                       const CPNS::SectionID& section) override
    {
        Add ("notice" + Exchange (exchange) + " " + Name (section));
    }
    void OnSmartConnect_End (CPNS::IBaseLocalDevice*, std::uint16_t exchange, std::uint16_t reason) override
    {
        // The wire side writes "wire end" for its own end, which keeps the two apart in the shared
        // list.
        Add ("end" + Exchange (exchange) + " " + std::to_string (reason));
    }

    void OnSmartConnectWire_Request (CPNS::IBaseLocalDevice*, std::uint16_t exchange,
                                     const CPNS::DeviceID& peer) override
    {
        // Only the model id of the peer is logged; peers that differ in another field give the
        // same line.
        Add ("wire request" + Exchange (exchange) + " " + std::to_string (peer.modelID));
    }
    void OnSmartConnectWire_SectionValue (CPNS::IBaseLocalDevice*, std::uint16_t exchange,
                                          const CPNS::SectionID& section, std::uint16_t value) override
    {
        Add ("value" + Exchange (exchange) + " " + Name (section) + " " + std::to_string (value));
    }
    void OnSmartConnectWire_EndpointReply (CPNS::IBaseLocalDevice*, std::uint16_t exchange,
                                           const CPNS::SectionID& section, const CPNS::Endpoint& endpoint) override
    {
        // Device model and inout id are joined by a slash: model 32 with inout 4 ends the line in
        // "32/4".
        Add ("endpoint reply" + Exchange (exchange) + " " + Name (section) + " " +
             std::to_string (endpoint.deviceID.modelID) + "/" + std::to_string (endpoint.inoutID));
    }
    void OnSmartConnectWire_ParameterReply (CPNS::IBaseLocalDevice*, std::uint16_t exchange,
                                            const CPNS::SectionID& section, const CPNS::Endpoint& endpoint,
                                            const CPNS::ParameterID& parameter, std::uint16_t w1, std::uint16_t w2,
                                            std::uint16_t w3, const CPNS::UTF8String& text,
                                            std::uint16_t value) override
    {
        // From the endpoint only the inout id is written, and from the parameter only word 0, so
        // differences elsewhere in them stay invisible. The text goes in without quotes; an empty
        // one leaves two spaces in a row before the value.
        Add ("parameter reply" + Exchange (exchange) + " " + Name (section) + " " + std::to_string (endpoint.inoutID) +
             " " + std::to_string (parameter.GetWord (0)) + " " + std::to_string (w1) + " " + std::to_string (w2) +
             " " + std::to_string (w3) + " " + text.GetText() + " " + std::to_string (value));
    }
    void OnSmartConnectWire_End (CPNS::IBaseLocalDevice*, std::uint16_t exchange, std::uint16_t reason) override
    {
        Add ("wire end" + Exchange (exchange) + " " + std::to_string (reason));
    }

    bool WaitFor (std::size_t count) const
    {
        // Compares with "at least", so lines that arrive together cannot jump past the awaited
        // number. Success therefore does not prove that no further line came.
        return WaitUntil ([&] { return Count() >= count; });
    }
    std::string Last() const
    {
        // Takes the list once, so the emptiness check and back() look at the same lines even if a
        // callback adds one in between.
        const auto seen = Seen();
        return seen.empty() ? std::string() : seen.back();
    }

private:
    // Every call names exchange 1; anything else shows in the line.
    static std::string Exchange (std::uint16_t exchange)
    {
        // The suffix brings its own leading space because callers append it directly: exchange 2
        // turns "end" into "end (exchange 2)".
        return exchange == SmartConnect::kExchange ? "" : " (exchange " + std::to_string (exchange) + ")";
    }
};

} // namespace SmartConnectTest
