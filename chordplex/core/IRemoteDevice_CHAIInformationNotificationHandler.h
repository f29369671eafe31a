#pragma once

namespace CPCHAI
{
class CAppCHAIInformationMessage;
}

namespace CPNS
{

class IAsync;

// What another CHAI said about its inner state, or ok false and null when the
// request failed. CHAI thread, API lock held; the message lives for the call.
class IRemoteDevice_CHAIInformationNotificationHandler
{
public:
    virtual ~IRemoteDevice_CHAIInformationNotificationHandler() = default;
    virtual void OnRemoteDevice_CHAIInformation (IAsync* async, bool ok,
                                                 const CPCHAI::CAppCHAIInformationMessage* information) = 0;
};

} // namespace CPNS
