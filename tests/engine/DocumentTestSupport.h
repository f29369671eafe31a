/*
 * Helpers for tests that watch a document: a listener that logs the events it receives, a way to
 * drain posted messages, and a counter fed by the application's command status hook. Several
 * listeners can append to one vector, so a test can check the order of events across them. That
 * vector belongs to the test and has to outlive the listeners, which hold it by reference.
 */
#pragma once

#include "engine/AccessPoints.h"
#include "engine/VimoDocument.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vimo::test
{

// Writes what it hears, as "<name>:<event>", into a log shared by several listeners.
class RecordingListener : public DocumentListener
{
public:
    RecordingListener (std::string listenerName, std::vector<std::string>& sharedLog)
        : name (std::move (listenerName)), log (sharedLog)
    {
    }

    void documentAttached (VimoDocument* d) override { record ("attached", d); }
    void activeGesturesChanged (VimoDocument* d, const GestureConfigMap& active) override
    {
        lastActive = active;
        record ("active", d);
    }
    void documentChanged (VimoDocument* d) override
    {
        // Logged before the callback runs, so entries the callback causes come after this one.
        record ("changed", d);
        if (onChanged)
            onChanged();
    }
    void documentClosing (VimoDocument* d) override { record ("closing", d); }

    int count (const std::string& event) const
    {
        int n = 0;
        for (const auto& entry : log)
            if (entry == name + ":" + event)
                ++n;
        return n;
    }

    std::string name;
    std::vector<std::string>& log;
    VimoDocument* lastDocument = nullptr;
    GestureConfigMap lastActive;
    std::function<void()> onChanged;

private:
    void record (const char* event, VimoDocument* d)
    {
        lastDocument = d;
        log.push_back (name + ":" + event);
    }
};

// Delivers everything already posted, plus whatever that posts in turn.
inline void deliverPendingMessages()
{
    pumpMessages (30);
}

// Counts command refreshes through the application's hook.
struct CommandRefreshCounter
{
    CommandRefreshCounter()
    {
        // The hook captures this object, so the destructor has to clear it. It installs an empty
        // hook, not the one that was set before.
        AccessPoints::setCommandStatusHook ([this] { ++count; });
    }
    ~CommandRefreshCounter() { AccessPoints::setCommandStatusHook ({}); }
    int count = 0;
};

} // namespace vimo::test
