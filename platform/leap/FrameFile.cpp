#include "platform/leap/FrameFile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace Leap
{

namespace
{
constexpr double maxMagnitude = 100000.0;
constexpr std::int64_t maxTime = std::int64_t (1) << 62;

// Reads the tokens of one line; the first failure sticks and names itself.
class LineReader
{
public:
    explicit LineReader (const std::string& line)
    {
        std::istringstream in (line);
        std::string token;
        while (in >> token)
            tokens.push_back (token);
    }

    bool failed() const noexcept { return ! error.empty(); }
    const std::string& reason() const noexcept { return error; }
    bool atEnd() const noexcept { return position >= tokens.size(); }

    std::string word (const char* what)
    {
        if (failed())
            return {};
        if (atEnd())
            return fail (std::string ("missing ") + what), std::string();
        return tokens[position++];
    }

    std::int64_t integer (const char* what, std::int64_t minimum, std::int64_t maximum)
    {
        const auto text = word (what);
        if (failed())
            return 0;
        errno = 0;
        char* end = nullptr;
        const long long value = std::strtoll (text.c_str(), &end, 10);
        if (errno != 0 || end == text.c_str() || *end != '\0' || value < minimum || value > maximum)
            return fail (std::string ("bad ") + what + " '" + text + "'"), 0;
        return value;
    }

    float number (const char* what)
    {
        const auto text = word (what);
        if (failed())
            return 0.0f;
        char* end = nullptr;
        const double value = std::strtod (text.c_str(), &end);
        if (end == text.c_str() || *end != '\0' || ! std::isfinite (value) || std::abs (value) > maxMagnitude)
            return fail (std::string ("bad ") + what + " '" + text + "'"), 0.0f;
        return (float)value;
    }

    Vector vector (const char* what)
    {
        const float x = number (what);
        const float y = number (what);
        const float z = number (what);
        return {x, y, z};
    }

    void fail (std::string why)
    {
        if (! failed())
            error = std::move (why);
    }

private:
    std::vector<std::string> tokens;
    std::size_t position = 0;
    std::string error;
};

Hand readHand (LineReader& in)
{
    const auto id = (std::int32_t)in.integer ("hand id", 0, std::numeric_limits<std::int32_t>::max());
    const auto sideText = in.word ("hand side");
    if (! in.failed() && sideText != "L" && sideText != "R")
        in.fail ("bad hand side '" + sideText + "'");
    const auto palm = in.vector ("palm position");
    const auto direction = in.vector ("hand direction");
    const auto normal = in.vector ("palm normal");

    FingerList fingers;
    const auto numFingers = (int)in.integer ("finger count", 0, FingerList::maxFingers);
    for (int i = 0; i < numFingers && ! in.failed(); ++i)
    {
        const auto type = (Finger::Type)in.integer ("finger type", Finger::TYPE_THUMB, Finger::TYPE_PINKY);
        const auto fingerDirection = in.vector ("finger direction");
        fingers.append (Finger (type, fingerDirection, true));
    }

    return Hand (id, sideText == "L" ? Hand::sideLeft : Hand::sideRight, palm, direction, normal, fingers);
}

Gesture readSwipe (LineReader& in)
{
    const auto id = (std::int32_t)in.integer ("swipe id", 0, std::numeric_limits<std::int32_t>::max());
    const auto stateText = in.word ("swipe state");
    Gesture::State state = Gesture::STATE_INVALID;
    if (stateText == "start")
        state = Gesture::STATE_START;
    else if (stateText == "update")
        state = Gesture::STATE_UPDATE;
    else if (stateText == "stop")
        state = Gesture::STATE_STOP;
    else if (! in.failed())
        in.fail ("bad swipe state '" + stateText + "'");
    const auto direction = in.vector ("swipe direction");
    return Gesture (Gesture::TYPE_SWIPE, id, state, direction);
}
} // namespace

FrameFile FrameFile::parse (std::istream& input)
{
    FrameFile result;
    std::string line;
    int lineNumber = 0;
    std::int64_t lastTime = -1, firstTime = -1, frameId = 0;

    while (std::getline (input, line))
    {
        ++lineNumber;

        if (line.size() > maxLineLength)
        {
            result.problems.push_back ({lineNumber, "line too long"});
            continue;
        }

        const auto first = line.find_first_not_of (" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;

        if (result.events.size() >= maxEvents)
        {
            result.problems.push_back ({lineNumber, "too many events; the rest is ignored"});
            break;
        }

        LineReader in (line);
        SourceEvent event;
        const auto kind = in.word ("event");
        const auto time = in.integer ("time", 0, maxTime);

        if (kind == "frame")
        {
            std::vector<Hand> hands;
            const auto numHands = (int)in.integer ("hand count", 0, maxHands);
            for (int i = 0; i < numHands && ! in.failed(); ++i)
                hands.push_back (readHand (in));

            std::vector<Gesture> swipes;
            const auto numSwipes = (int)in.integer ("swipe count", 0, maxSwipes);
            for (int i = 0; i < numSwipes && ! in.failed(); ++i)
                swipes.push_back (readSwipe (in));

            event.frame = Frame (frameId + 1, time, HandList (std::move (hands)), GestureList (std::move (swipes)));
        }
        else if (kind == "invalid")
            event.frame = Frame();
        else if (kind == "connect")
            event.kind = SourceEvent::Kind::connect;
        else if (kind == "disconnect")
            event.kind = SourceEvent::Kind::disconnect;
        else if (! in.failed())
            in.fail ("unknown event '" + kind + "'");

        if (! in.failed() && ! in.atEnd())
            in.fail ("unexpected text after the event");
        if (! in.failed() && time < lastTime)
            in.fail ("time goes backwards");

        if (in.failed())
        {
            result.problems.push_back ({lineNumber, in.reason()});
            continue;
        }

        if (kind == "frame")
            ++frameId;
        if (firstTime < 0)
            firstTime = time;
        lastTime = time;
        event.atMicros = time - firstTime;
        result.events.push_back (std::move (event));
    }

    return result;
}

FrameFile FrameFile::parseText (const std::string& text)
{
    std::istringstream in (text);
    return parse (in);
}

bool FrameFile::load (const std::string& path, FrameFile& result, std::string& error)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
    {
        error = "cannot open " + path;
        return false;
    }

    in.seekg (0, std::ios::end);
    const auto size = (std::streamoff)in.tellg();
    if (size < 0 || size > maxFileBytes)
    {
        error = path + " is larger than " + std::to_string (maxFileBytes) + " bytes";
        return false;
    }
    in.seekg (0, std::ios::beg);

    result = parse (in);
    return true;
}

FrameFileSource::FrameFileSource (FrameFile fileToPlay, std::string nameToShow)
    : file (std::move (fileToPlay)), name (std::move (nameToShow))
{
}

bool FrameFileSource::next (SourceEvent& event)
{
    if (position >= file.getEvents().size())
        return false;
    event = file.getEvents()[position++];
    return true;
}

} // namespace Leap
