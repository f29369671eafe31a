/*
 * Turns a text recording of hand-tracking events into SourceEvents and hands them out one at a
 * time. Text reaches FrameFileParser::feed in chunks and is put back together into lines; a
 * LineReader splits a line into tokens, from which readLine() makes either an event or a numbered
 * problem. A bad line costs only itself, while the event limit ends parsing. finish() must follow
 * the last feed(), or a last line without a newline is lost. load() adds the file checks and the
 * size limit, and FrameFileSource replays the result in order.
 */
#include "platform/leap/FrameFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Leap
{

namespace
{
constexpr double maxMagnitude = 100000.0;
constexpr std::size_t maxQuotedChars = 32;
constexpr std::size_t readChunkBytes = 64 * 1024;

bool isBlank (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The whole token as one number, in the C locale whatever the process uses;
// a leading '+' is allowed.
template <typename Value> bool readValue (std::string_view text, Value& value) noexcept
{
    // from_chars takes no leading plus, so "+5" is read as "5". In "+-5" the plus stays, which
    // makes from_chars refuse it instead of reading -5.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix (1);
    const auto end = text.data() + text.size();
    const auto [stop, error] = std::from_chars (text.data(), end, value);
    return error == std::errc() && stop == end;
}

// Reads the tokens of one line; the first failure sticks. The reason is put
// into words only when it is going to be kept: most bad lines of a bad file
// are merely counted.
class LineReader
{
public:
    LineReader (std::string_view line, std::vector<std::string_view>& storage, bool explainFailures)
        : tokens (storage), explain (explainFailures)
    {
        // The tokens are views into the line, which must stay unchanged while they are used. The
        // storage is the caller's, so its capacity is reused from line to line.
        tokens.clear();
        std::size_t i = 0;
        while (i < line.size())
        {
            while (i < line.size() && isBlank (line[i]))
                ++i;
            const auto begin = i;
            while (i < line.size() && ! isBlank (line[i]))
                ++i;
            if (i > begin)
                tokens.push_back (line.substr (begin, i - begin));
        }
    }

    bool failed() const noexcept { return hasFailed; }
    const std::string& reason() const noexcept { return error; }
    bool atEnd() const noexcept { return position >= tokens.size(); }

    // After a failure this and the other readers return empty or zero values without consuming a
    // token, so a caller may read on and test failed() once at the end.
    std::string_view word (const char* what)
    {
        if (failed())
            return {};
        if (atEnd())
            return fail ("missing ", what), std::string_view();
        return tokens[position++];
    }

    // Both limits are themselves allowed. A failure gives 0, so a loop over a count that could not
    // be read does not run.
    std::int64_t integer (const char* what, std::int64_t minimum, std::int64_t maximum)
    {
        const auto text = word (what);
        if (failed())
            return 0;
        std::int64_t value = 0;
        if (! readValue (text, value) || value < minimum || value > maximum)
            return fail ("bad ", what, text), 0;
        return value;
    }

    float number (const char* what)
    {
        const auto text = word (what);
        if (failed())
            return 0.0f;
        double value = 0.0;
        // from_chars also accepts inf and nan, and a NaN would slip through the magnitude
        // comparison, hence the isfinite test.
        if (! readValue (text, value) || ! std::isfinite (value) || std::abs (value) > maxMagnitude)
            return fail ("bad ", what, text), 0.0f;
        return (float)value;
    }

    Vector vector (const char* what)
    {
        const float x = number (what);
        const float y = number (what);
        const float z = number (what);
        return {x, y, z};
    }

    void fail (const char* text, const char* what = "", std::optional<std::string_view> quoted = std::nullopt)
    {
        if (hasFailed)
            return;
        hasFailed = true;
        if (! explain)
            return;
        error = std::string (text) + what;
        if (quoted)
            error += " '" + printableText (*quoted, maxQuotedChars) + "'";
    }

private:
    std::vector<std::string_view>& tokens;
    const bool explain;
    std::size_t position = 0;
    bool hasFailed = false;
    std::string error;
};

Hand readHand (LineReader& in)
{
    const auto id = (std::int32_t)in.integer ("hand id", 0, std::numeric_limits<std::int32_t>::max());
    const auto sideText = in.word ("hand side");
    if (! in.failed() && sideText != "L" && sideText != "R")
        in.fail ("bad hand side", "", sideText);
    const auto palm = in.vector ("palm position");
    const auto direction = in.vector ("hand direction");
    const auto normal = in.vector ("palm normal");

    FingerList fingers;
    const auto numFingers = (int)in.integer ("finger count", 0, FingerList::maxFingers);
    for (int i = 0; i < numFingers && ! in.failed(); ++i)
    {
        const auto type = (Finger::Type)in.integer ("finger type", Finger::TYPE_THUMB, Finger::TYPE_PINKY);
        const auto fingerDirection = in.vector ("finger direction");
        // A listed finger is taken as extended; the line has no field for it.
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
        in.fail ("bad swipe state", "", stateText);
    const auto direction = in.vector ("swipe direction");
    return Gesture (Gesture::TYPE_SWIPE, id, state, direction);
}

struct FileDescriptor
{
    // Owns the descriptor and closes it on each way out of load(). It cannot be copied, since two
    // owners would close it twice; a negative value from a failed open is left alone.
    explicit FileDescriptor (int f) noexcept : fd (f) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;

    const int fd;
};
} // namespace

// Takes the text in pieces of any size, splits it into lines and keeps at most
// maxLineLength + 1 bytes of a line, so memory stays bounded whatever comes.
class FrameFileParser
{
public:
    explicit FrameFileParser (FrameFile& target) : result (target) { line.reserve (FrameFile::maxLineLength + 1); }

    // False once the file has all it may hold; the rest is not wanted.
    bool feed (const char* data, std::size_t size)
    {
        while (size > 0 && ! done)
        {
            // Chunk edges need not match line ends: "conn" followed by "ect 0\n" makes one line.
            // The first piece has no newline, so it stays in line until the next call.
            const auto* newline = static_cast<const char*> (std::memchr (data, '\n', size));
            const auto length = newline != nullptr ? (std::size_t) (newline - data) : size;
            append (data, length);
            if (newline == nullptr)
                break;
            endLine();
            data += length + 1;
            size -= length + 1;
        }
        return ! done;
    }

    void finish()
    {
        // A last line without a newline still counts. After a closing newline pending is false, so
        // no empty extra line is added.
        if (pending && ! done)
            endLine();
    }

private:
    void append (const char* data, std::size_t length)
    {
        pending = pending || length > 0;
        // One byte past the limit is enough to mark a line as too long; further bytes are dropped.
        // The line never exceeds maxLineLength + 1, so the subtraction cannot wrap.
        const auto room = FrameFile::maxLineLength + 1 - line.size();
        line.append (data, std::min (room, length));
    }

    void endLine()
    {
        // Blank and comment lines are counted too, so a problem's number is the line's place in
        // the text.
        ++lineNumber;
        pending = false;
        if (line.size() > FrameFile::maxLineLength)
            addProblem ("line too long");
        else
            readLine();
        line.clear();
    }

    bool keepsNextProblem() const noexcept { return result.problems.size() < FrameFile::maxKeptProblems; }

    void addProblem (std::string reason)
    {
        ++result.problemCount;
        if (keepsNextProblem())
            result.problems.push_back ({lineNumber, std::move (reason)});
    }

    void readLine()
    {
        const auto first = line.find_first_not_of (" \t\r\v\f");
        if (first == std::string::npos || line[first] == '#')
            return;

        // Reached only by a line with content, so exactly maxEvents events followed by blank or
        // comment lines give no problem. Setting done makes feed() stop.
        if (result.events.size() >= FrameFile::maxEvents)
        {
            addProblem ("too many events; the rest is ignored");
            done = true;
            return;
        }

        LineReader in (line, tokens, keepsNextProblem());
        SourceEvent event;
        const auto kind = in.word ("event");
        const bool known = kind == "frame" || kind == "invalid" || kind == "connect" || kind == "disconnect";
        if (! in.failed() && ! known)
            in.fail ("unknown event", "", kind);
        const auto time = in.integer ("time", 0, FrameFile::maxTime);

        if (kind == "frame")
        {
            std::vector<Hand> hands;
            const auto numHands = (int)in.integer ("hand count", 0, FrameFile::maxHands);
            for (int i = 0; i < numHands && ! in.failed(); ++i)
                hands.push_back (readHand (in));

            std::vector<Gesture> swipes;
            const auto numSwipes = (int)in.integer ("swipe count", 0, FrameFile::maxSwipes);
            for (int i = 0; i < numSwipes && ! in.failed(); ++i)
                swipes.push_back (readSwipe (in));

            // The id is provisional: the counter moves on only once the whole line is accepted, so
            // accepted "frame" lines are numbered 1, 2, 3 without gaps.
            event.frame = Frame (frameId + 1, time, HandList (std::move (hands)), GestureList (std::move (swipes)));
        }
        else if (kind == "invalid")
            event.frame = Frame();
        else if (kind == "connect")
            event.kind = SourceEvent::Kind::connect;
        else if (kind == "disconnect")
            event.kind = SourceEvent::Kind::disconnect;

        if (! in.failed() && ! in.atEnd())
            in.fail ("unexpected text after the event");
        // Equal times are allowed, and as lastTime starts at -1, a first time of 0 passes.
        if (! in.failed() && time < lastTime)
            in.fail ("time goes backwards");

        if (in.failed())
        {
            addProblem (in.reason());
            return;
        }

        if (kind == "frame")
            ++frameId;
        if (firstTime < 0)
            firstTime = time;
        lastTime = time;
        // Times become relative to the first accepted event: 5000, 5000 and 7500 turn into 0, 0
        // and 2500. A rejected line changes neither firstTime nor lastTime.
        event.atMicros = time - firstTime;
        result.events.push_back (std::move (event));
    }

    FrameFile& result;
    std::string line;
    std::vector<std::string_view> tokens;
    bool pending = false, done = false;
    int lineNumber = 0;
    std::int64_t lastTime = -1, firstTime = -1, frameId = 0;
};

std::string printableText (std::string_view text, std::size_t maxChars)
{
    static const char digits[] = "0123456789abcdef";
    std::string shown;
    // maxChars counts bytes read, not characters written, as an escaped byte takes four. Byte 0x1b
    // gives \x1b: its high half is 1 and its low half 11, the digit b.
    for (std::size_t i = 0; i < text.size() && i < maxChars; ++i)
    {
        const auto c = (unsigned char)text[i];
        // A backslash is doubled so that a literal \x1b in the text can be told from an escaped
        // byte.
        if (c == '\\')
            shown += "\\\\";
        else if (c >= 0x20 && c < 0x7f)
            shown += (char)c;
        else
            shown += {'\\', 'x', digits[c >> 4], digits[c & 15]};
    }
    if (text.size() > maxChars)
        shown += "...";
    return shown;
}

bool FrameFile::hasValidFrame() const noexcept
{
    return std::any_of (events.begin(), events.end(),
                        [] (const SourceEvent& e) { return e.kind == SourceEvent::Kind::frame && e.frame.isValid(); });
}

FrameFile FrameFile::parse (std::istream& input)
{
    FrameFile result;
    FrameFileParser parser (result);
    std::vector<char> buffer (readChunkBytes);
    for (;;)
    {
        // The last, short read puts the stream into its end state but still has a gcount; the read
        // after it gets 0 and ends the loop.
        input.read (buffer.data(), (std::streamsize)buffer.size());
        const auto got = (std::size_t)input.gcount();
        if (got == 0 || ! parser.feed (buffer.data(), got))
            break;
    }
    parser.finish();
    return result;
}

FrameFile FrameFile::parseText (const std::string& text)
{
    std::istringstream in (text);
    return parse (in);
}

bool FrameFile::load (const std::string& path, FrameFile& result, std::string& error)
{
    const auto shownPath = printableText (path, maxLineLength);

    // Without O_NONBLOCK opening a pipe would wait for a writer.
    const FileDescriptor file (::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0)
    {
        error = "cannot open " + shownPath + ": " + std::strerror (errno);
        return false;
    }

    struct stat info
    {
    };
    // Asks the open descriptor, not the path, so the checks apply to the very file that is read
    // even if the path is replaced meanwhile.
    if (::fstat (file.fd, &info) != 0)
    {
        error = "cannot read " + shownPath + ": " + std::strerror (errno);
        return false;
    }
    if (S_ISDIR (info.st_mode))
    {
        error = shownPath + " is a directory, not a file";
        return false;
    }
    if (! S_ISREG (info.st_mode))
    {
        error = shownPath + " is not a regular file";
        return false;
    }

    // The size is counted while reading: a file may still be growing.
    FrameFile parsed;
    FrameFileParser parser (parsed);
    std::vector<char> buffer (readChunkBytes);
    std::int64_t total = 0;
    for (;;)
    {
        const auto got = ::read (file.fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            error = "cannot read " + shownPath + ": " + std::strerror (errno);
            return false;
        }
        if (got == 0)
            break;
        total += got;
        // The total includes the current chunk and is tested before that chunk is parsed; a file
        // of exactly maxFileBytes is accepted.
        if (total > maxFileBytes)
        {
            error = shownPath + " is larger than " + std::to_string (maxFileBytes) + " bytes";
            return false;
        }
        if (! parser.feed (buffer.data(), (std::size_t)got))
            break;
    }
    parser.finish();

    // The caller's result changes only on success. Bad lines do not make load() fail; they are
    // kept among the problems of the result.
    result = std::move (parsed);
    return true;
}

FrameFileSource::FrameFileSource (FrameFile fileToPlay, std::string nameToShow)
    : file (std::move (fileToPlay)), name (std::move (nameToShow))
{
}

// Copies the event and leaves the file's list intact. Once the list is used up, each call returns
// false and event keeps its old value.
bool FrameFileSource::next (SourceEvent& event)
{
    if (position >= file.getEvents().size())
        return false;
    event = file.getEvents()[position++];
    return true;
}

} // namespace Leap
