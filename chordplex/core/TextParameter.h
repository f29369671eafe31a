/*
 * Declares the text kind of input parameter, which replaces the base class's receiving and
 * refreshing with versions for text.
 */
#pragma once

#include "chordplex/core/Parameter.h"

namespace CPCHAI
{

// A text value; messages reach the handlers as they came.
class CTextParameter : public CParameter
{
public:
    // The inherited constructors are private here, so outside code obtains a text parameter
    // through this call.
    static CTextParameter* Create (CInput& input, const char* name, std::uint16_t number, CPNS::IIndexList* indexes,
                                   std::uint16_t attribute1, std::uint16_t attribute2, std::uint16_t attribute3);

    void Receive (CBaseAppMessage& message) override;
    // Takes the CHAI lock itself.
    std::uint32_t RefreshCurrentTextValue (std::uint16_t index, const CPNS::UTF8String& text,
                                           std::uint16_t attributes) override;

private:
    using CParameter::CParameter;
};

} // namespace CPCHAI
