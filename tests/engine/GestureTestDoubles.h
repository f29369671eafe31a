#pragma once

#include "engine/GestureCell.h"
#include "engine/GestureDisplay.h"
#include "engine/GestureProcessor.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vimo::test
{

// One line per call, so that order across processors and the display can be
// compared as a whole.
class CallLog
{
public:
    void add (std::string line)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        lines.push_back (std::move (line));
    }

    std::vector<std::string> get() const
    {
        // Returns a copy made under the lock, so the caller can compare it while other threads
        // keep adding.
        const std::lock_guard<std::mutex> lock (mutex);
        return lines;
    }

    // Everything logged so far, leaving the log empty.
    std::vector<std::string> take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (lines, {});
    }

    std::size_t size() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lines.size();
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

inline std::string hexId (GestureId id)
{
    char text[16];
    std::snprintf (text, sizeof (text), "%x", (unsigned)id);
    return text;
}

inline std::string formatValue (double v)
{
    char text[32];
    // Nine significant digits without trailing zeros hide tiny rounding errors and keep expected
    // lines short: 1.0 becomes "1" and -0.1 stays "-0.1".
    std::snprintf (text, sizeof (text), "%.9g", v);
    return text;
}

class RecordingProcessor : public GestureProcessor
{
public:
    RecordingProcessor (CallLog& logToUse, std::string nameToUse) : log (logToUse), name (std::move (nameToUse)) {}

    void processGesture (GestureId id, double value) override
    {
        // Logged before the callback, so a callback that blocks or triggers further calls still
        // leaves its own line first.
        log.add (name + " " + hexId (id) + " " + formatValue (value));
        if (onProcess)
            onProcess (id, value);
    }

    void gestureStopped (GestureId id) override { log.add (name + " stop " + hexId (id)); }

    std::function<void (GestureId, double)> onProcess;

private:
    CallLog& log;
    const std::string name;
};

class RecordingDisplay : public GestureDisplay
{
public:
    explicit RecordingDisplay (CallLog& logToUse, bool withCells = true) : log (logToUse), cellsShown (withCells) {}

    GestureCell* getRenderer (GestureId id) override
    {
        if (! cellsShown)
            return nullptr;
        // Creates the cell on first use. A map does not move its elements when others are added,
        // so pointers handed out earlier stay valid for the life of the display.
        auto& cell = cells[id];
        cell.log = &log;
        cell.id = id;
        return &cell;
    }

    void setHandOpenness (int hand, int openness) override
    {
        log.add ("pose " + std::to_string (hand) + " " + hexId ((GestureId)openness));
    }

private:
    struct Cell : GestureCell
    {
        void setValue (int hand, int openness, double value) override
        {
            log->add ("cell " + hexId (id) + " " + std::to_string (hand) + " " + hexId ((GestureId)openness) + " " +
                      formatValue (value));
        }
        // Empty at first because the map builds cells without arguments; getRenderer fills it in
        // before anyone gets the cell.
        CallLog* log = nullptr;
        GestureId id = 0;
    };

    CallLog& log;
    const bool cellsShown;
    std::map<GestureId, Cell> cells;
};

} // namespace vimo::test
