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
    // once per connection, after the connection has ended for whatever reason;
    // no lock of the link held. The socket is gone by then; Connect from here
    // is refused (513).
    virtual void OnLinkClosed (IMessageLinkCHAI* link) = 0;
};

} // namespace CPG
