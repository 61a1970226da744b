#include "QueloSketchupJsonCutter.h"

namespace {

// JSON's four space bytes.
bool isSpace(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

bool isDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

bool isHexDigit(char byte)
{
    return isDigit(byte) || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

bool isEscapable(char byte)
{
    switch (byte) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        return true;
    default:
        return false;
    }
}

} // namespace

// The fuzzer and a test count the bytes scanned here; the product counts nothing.
#ifndef QUELO_CUTTER_SCANNED_BYTE
#define QUELO_CUTTER_SCANNED_BYTE()
#endif

void QueloSketchupJsonCutter::append(const char* bytes, size_t count, Clock::time_point now)
{
    if (state != State::Between && readBefore && now - lastRead >= kQuietGap) {
        handOnAwaitedValue();
        reset();
    }
    readBefore = true;
    lastRead = now;
    feed(bytes, count);
}

// Bytes read again after a restart come before the rest of the read. No
// restart comes among them: they all lie before the furthest point read again.
void QueloSketchupJsonCutter::feed(const char* bytes, size_t count)
{
    std::string again;
    for (size_t i = 0; i < count; ++i) {
        take(bytes[i]);
        if (replay.empty())
            continue;
        again.swap(replay);
        for (char byte : again)
            take(byte);
        again.clear();
    }
}

// Quiet after an object that stood where a value was awaited, with nothing
// but space and comments after it, shows that it was the next report.
void QueloSketchupJsonCutter::handOnAwaitedValue()
{
    const size_t keptFrom = objectBytes - current.size();
    if (depth == 0 || candidate.at == kNone || candidate.inString || candidate.at < keptFrom
        || candidate.end - candidate.at > kMaxObjectBytes)
        return;
    complete.push_back(current.substr(candidate.at - keptFrom, candidate.end - candidate.at));
}

bool QueloSketchupJsonCutter::next(std::string& object)
{
    if (complete.empty())
        return false;
    object = std::move(complete.front());
    complete.pop_front();
    return true;
}

// An object past the cap is no longer kept, but its last bytes are, for a
// restart inside them.
void QueloSketchupJsonCutter::keep(char byte)
{
    current += byte;
    ++objectBytes;
    if (current.size() > kMaxObjectBytes)
        skipping = true;
    if (current.size() > 2 * kMaxObjectBytes)
        current.erase(0, kMaxObjectBytes);
}

void QueloSketchupJsonCutter::take(char byte)
{
    QUELO_CUTTER_SCANNED_BYTE();
    ++position;
    if (depth > 0)
        keep(byte);
    // Only space and comments may stand between a candidate and the token
    // that decides it.
    lastChance = Restart {};
    const bool comment = state == State::Slash || state == State::LineComment || state == State::BlockComment
        || state == State::BlockStar;
    if (candidate.at != kNone && !comment && !isSpace(byte) && byte != '/') {
        lastChance = candidate;
        candidate = Restart {};
    }
    switch (state) {
    case State::Between:
        if (byte == '{')
            open(byte);
        else if (!takeSpace(byte))
            state = State::Hunting;
        break;
    case State::Hunting:
        if (byte == '{')
            open(byte);
        break;
    case State::AfterValue:
        takeAfterValue(byte);
        break;
    case State::String:
    case State::Escape:
    case State::Unicode:
        takeString(byte);
        break;
    case State::Literal:
        if (byte != *literal)
            broken(byte);
        else if (*++literal == '\0')
            endValue();
        break;
    case State::Slash:
    case State::LineComment:
    case State::BlockComment:
    case State::BlockStar:
        takeComment(byte);
        break;
    case State::ObjectStart:
    case State::Key:
    case State::Colon:
    case State::Value:
    case State::ArrayStart:
        if (!takeSpace(byte))
            takeToken(byte);
        break;
    default:
        takeNumber(byte);
        break;
    }
}

// What may follow "{", ",", a key, ":" or "[".
void QueloSketchupJsonCutter::takeToken(char byte)
{
    switch (state) {
    case State::ObjectStart:
    case State::Key:
        if (byte == '"') {
            openString(true);
        } else if (byte == '}' && state == State::ObjectStart) {
            close();
        } else {
            broken(byte);
        }
        break;
    case State::Colon:
        if (byte == ':')
            state = State::Value;
        else
            broken(byte);
        break;
    default:
        if (byte == ']' && state == State::ArrayStart)
            close();
        else
            takeValueStart(byte);
        break;
    }
}

// JSON's four space bytes, or the start of a comment, which ends where it began.
bool QueloSketchupJsonCutter::takeSpace(char byte)
{
    if (isSpace(byte))
        return true;
    if (byte != '/')
        return false;
    resume = state;
    state = State::Slash;
    commentBytes = 1;
    return true;
}

void QueloSketchupJsonCutter::takeValueStart(char byte)
{
    if (byte == '"') {
        openString(false);
    } else if (byte == '{' || byte == '[') {
        open(byte);
    } else if (byte == '-') {
        state = State::Minus;
    } else if (byte == '0') {
        state = State::Zero;
    } else if (isDigit(byte)) {
        state = State::Integer;
    } else if (byte == 't' || byte == 'f' || byte == 'n') {
        literal = byte == 't' ? "rue" : byte == 'f' ? "alse" : "ull";
        state = State::Literal;
    } else {
        broken(byte);
    }
}

// A raw control byte cannot stand in a string: it breaks the object.
void QueloSketchupJsonCutter::takeString(char byte)
{
    if (state == State::Escape) {
        if (byte == 'u') {
            hexLeft = 4;
            state = State::Unicode;
        } else if (isEscapable(byte)) {
            state = State::String;
        } else {
            broken(byte);
        }
    } else if (state == State::Unicode) {
        if (!isHexDigit(byte))
            broken(byte);
        else if (--hexLeft == 0)
            state = State::String;
    } else if (byte == '"') {
        state = key ? State::Colon : State::AfterValue;
        candidate = { stringBrace, kNone, true };
    } else if (byte == '{') {
        noteBrace();
    } else if (byte == '\\') {
        state = State::Escape;
    } else if (static_cast<unsigned char>(byte) < 0x20) {
        // Cut off as by a quote: a report's first space may end it.
        lastChance = { stringBrace, kNone, true };
        broken(byte);
    }
}

// A number ends at the first byte that cannot continue it; that byte then
// stands after the value, unless the number was left unfinished.
void QueloSketchupJsonCutter::takeNumber(char byte)
{
    const bool digit = isDigit(byte);
    const bool exponent = byte == 'e' || byte == 'E';
    bool bad = false;
    bool finished = false;
    switch (state) {
    case State::Minus:
        bad = !digit;
        state = byte == '0' ? State::Zero : State::Integer;
        break;
    case State::Zero:
    case State::Integer:
        if (byte == '.')
            state = State::Dot;
        else if (exponent)
            state = State::Exponent;
        else
            finished = !(digit && state == State::Integer);
        break;
    case State::Dot:
        bad = !digit;
        state = State::Fraction;
        break;
    case State::Fraction:
        if (exponent)
            state = State::Exponent;
        else
            finished = !digit;
        break;
    case State::Exponent:
        bad = !digit && byte != '+' && byte != '-';
        state = digit ? State::ExponentDigits : State::ExponentSign;
        break;
    case State::ExponentSign:
        bad = !digit;
        state = State::ExponentDigits;
        break;
    default:
        finished = !digit;
        break;
    }
    if (bad) {
        broken(byte);
    } else if (finished) {
        endValue();
        takeAfterValue(byte);
    }
}

// A comment longer than an object may be is broken where it passes that.
void QueloSketchupJsonCutter::takeComment(char byte)
{
    if (++commentBytes > kMaxObjectBytes) {
        broken(byte);
        return;
    }
    switch (state) {
    case State::Slash:
        if (byte == '/')
            state = State::LineComment;
        else if (byte == '*')
            state = State::BlockComment;
        else
            broken(byte);
        break;
    case State::LineComment:
        if (byte == '\n' || byte == '\r')
            state = resume;
        break;
    case State::BlockComment:
        if (byte == '*')
            state = State::BlockStar;
        break;
    default:
        state = byte == '/' ? resume : byte == '*' ? State::BlockStar : State::BlockComment;
        break;
    }
}

void QueloSketchupJsonCutter::takeAfterValue(char byte)
{
    if (takeSpace(byte))
        return;
    if (byte == ',')
        state = inArray() ? State::Value : State::Key;
    else if (byte == (inArray() ? ']' : '}'))
        close();
    else
        broken(byte);
}

void QueloSketchupJsonCutter::openString(bool isKey)
{
    key = isKey;
    stringBrace = kNone;
    state = State::String;
}

void QueloSketchupJsonCutter::open(char bracket)
{
    if (depth == 0) {
        current.assign(1, bracket);
        objectBytes = 1;
        objectStart = position - 1;
        skipping = false;
    } else if (depth == kMaxNesting) {
        broken(bracket);
        return;
    }
    openedAt[depth] = objectBytes - 1;
    const uint64_t bit = uint64_t(1) << depth;
    arrays = bracket == '[' ? arrays | bit : arrays & ~bit;
    ++depth;
    state = bracket == '[' ? State::ArrayStart : State::ObjectStart;
}

// The bracket matches the open one; the last one ends the object, which is
// kept unless it grew too long.
void QueloSketchupJsonCutter::close()
{
    if (--depth > 0) {
        endValue();
        if (!inArrayAt(depth + 1))
            candidate = { openedAt[depth], objectBytes, false };
        return;
    }
    if (!skipping)
        complete.push_back(std::move(current));
    current.clear();
    skipping = false;
    state = State::Between;
}

// Where the scan goes back to when byte breaks the object: the candidate
// byte decides, if it is still among the bytes kept and no byte from it on
// was read again yet; kNone when there is none.
size_t QueloSketchupJsonCutter::restartPoint(char byte) const
{
    const Restart& restart = lastChance.at != kNone ? lastChance : candidate;
    const size_t keptFrom = objectBytes - current.size();
    if (restart.at == kNone || restart.at < keptFrom || (restart.inString && byte == '{')
        || objectStart + restart.at < readAgainTo)
        return kNone;
    return restart.at - keptFrom;
}

// The open object goes; the scan goes on from where the next report began,
// else from the first "{" at or after byte.
void QueloSketchupJsonCutter::broken(char byte)
{
    const size_t from = depth > 0 ? restartPoint(byte) : kNone;
    if (from != kNone) {
        replay = current.substr(from);
        readAgainTo = position;
        position -= replay.size();
    }
    reset();
    state = State::Hunting;
    if (from == kNone && byte == '{')
        open(byte);
}

void QueloSketchupJsonCutter::reset()
{
    current.clear();
    objectBytes = 0;
    depth = 0;
    skipping = false;
    stringBrace = kNone;
    candidate = Restart {};
    lastChance = Restart {};
    state = State::Between;
}
