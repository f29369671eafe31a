#pragma once

namespace CPG
{

class IMessageLinkCHAI;

// Implemented by the link's owner (the CHAI core).
class IMessageLinkCHAINotificationHandler
{
public:
    virtual ~IMessageLinkCHAINotificationHandler() = default;

    // Reader thread (or the thread in Disconnect when the reader never ran),
    // once per connection, after the connection has ended for whatever reason.
    // The link's socket is gone by then; the link may not be disconnected from here.
    virtual void OnLinkClosed (IMessageLinkCHAI* link) = 0;
};

} // namespace CPG
