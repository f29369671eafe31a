/*
 * Stores the link's handler atomically, in place of any earlier one.
 */
#include "chordplex/runtime/BaseMessageLinkCHAI.h"

namespace CPG
{

void CBaseMessageLinkCHAI::RegisterNotificationHandler (IMessageLinkCHAINotificationHandler* handler)
{
    m_Handler = handler;
}

} // namespace CPG
