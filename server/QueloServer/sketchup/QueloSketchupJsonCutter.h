#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// What SketchUp's Ruby side sends: small JSON objects, back to back, cut
// anywhere by the socket. The cutter follows JSON's grammar (with "//" and
// "/* */" comments wherever space may stand) across reads and hands on each
// whole top-level object.
//
// A broken report costs only itself: an object ends at the first byte that
// cannot come where it stands, and the scan goes on from the first "{" at or
// after that byte. Two breaks show where the next report began, and the scan
// goes back there: a string that ends, and is followed at once by a break, or
// that a control byte breaks (a pretty-printed report's first space), was cut
// off and ended by the next report's first bytes, which began at the string's
// last "{"; an object nested where a value was awaited and followed at once
// by a break, or by kQuietGap of quiet, was the next report. Text inside a
// string never counts: SketchUp escapes every quote in it. A string or
// comment never closed swallows what follows until kQuietGap of quiet or
// kMaxObjectBytes. An object longer than kMaxObjectBytes is followed to its
// end and dropped whole, so nothing inside it counts as a report.
//
// What hostile text costs: every byte is scanned at most twice, whatever
// comes, since the scan never goes back to a byte it has already read again;
// good reports are scanned once. So the time is linear in the bytes read,
// though one read may make the scan read up to 2 * kMaxObjectBytes again, and
// memory stays within about 4 * kMaxObjectBytes besides the objects not yet
// taken.
//
// Where the grammar cannot tell a report from text, none is promised:
// - a comment left open by a cut report swallows the reports after it up to
//   where it closes; closed inside a later report, it may take that one too;
// - a report that follows a cut where a value was awaited and is itself
//   followed by "," or a closing bracket is taken as the value;
// - a report whose "{" lies among bytes already read again is not gone back
//   to a second time. Reports that SketchUp writes never meet this: only text
//   that puts a second cut inside the few bytes read again after a cut (keys
//   holding comment marks and braces, say) does, and it may lose the reports
//   whose beginning lies in them.
class QueloSketchupJsonCutter {
public:
    using Clock = std::chrono::steady_clock;

    // Longest object kept, and longest comment followed.
    static const size_t kMaxObjectBytes = 64 * 1024;
    // Deepest nesting of objects and arrays; a deeper one breaks the object
    // where it opens.
    static const unsigned kMaxNesting = 32;
    // SketchUp writes a report at once; parts of one come within moments.
    static constexpr std::chrono::milliseconds kQuietGap { 1000 };

    // One read's bytes, as they came off the socket.
    void append(const char* bytes, size_t count) { append(bytes, count, Clock::now()); }
    void append(const char* bytes, size_t count, Clock::time_point now);
    // The next complete object, oldest first; false when none is complete.
    bool next(std::string& object);

private:
    enum class State : uint8_t {
        Between,      // outside objects: space, comments, "{"
        Hunting,      // after a break: only "{" counts
        ObjectStart,  // after "{": a key or "}"
        Key,          // after "," in an object
        Colon,        // after a key
        Value,        // after ":" or "," in an array
        ArrayStart,   // after "[": a value or "]"
        AfterValue,   // "," or the closing bracket
        String,
        Escape,
        Unicode,
        Minus,
        Zero,
        Integer,
        Dot,
        Fraction,
        Exponent,
        ExponentSign,
        ExponentDigits,
        Literal,
        Slash,
        LineComment,
        BlockComment,
        BlockStar,
    };

    void take(char byte);
    bool takeSpace(char byte);
    void takeToken(char byte);
    void takeValueStart(char byte);
    void takeString(char byte);
    void takeNumber(char byte);
    void takeComment(char byte);
    void takeAfterValue(char byte);
    void open(char bracket);
    void close();
    void endValue() { state = State::AfterValue; }
    void broken(char byte);
    void reset();
    void handOnAwaitedValue();
    void feed(const char* bytes, size_t count);
    void keep(char byte);
    void noteBrace() { stringBrace = objectBytes - 1; }
    size_t restartPoint(char byte) const;
    void openString(bool isKey);
    bool inArray() const { return inArrayAt(depth); }
    // Whether nesting level n (1 the outermost) is an array.
    bool inArrayAt(unsigned level) const { return (arrays >> (level - 1)) & 1; }

    State state = State::Between;
    // Where a comment returns to.
    State resume = State::Between;
    // Whether the open string is a key.
    bool key = false;
    uint8_t hexLeft = 0;
    // The rest of the literal being read.
    const char* literal = "";
    size_t commentBytes = 0;
    unsigned depth = 0;
    // Bit n set: nesting level n + 1 is an array.
    uint64_t arrays = 0;
    // The open object passed kMaxObjectBytes: followed, not kept.
    bool skipping = false;
    // The open object's last bytes: all of it, or once skipping, its last
    // kMaxObjectBytes to 2 * kMaxObjectBytes, where a restart may go back to.
    std::string current;
    // Bytes of the open object so far; positions below count from its "{".
    size_t objectBytes = 0;
    size_t openedAt[kMaxNesting] = {};
    static constexpr size_t kNone = SIZE_MAX;
    // The open string's last "{".
    size_t stringBrace = kNone;
    // Where the next report may have begun, if the next token breaks the
    // object; inString tells which of the two kinds it is.
    struct Restart {
        size_t at = kNone;
        // Past the object's "}", when it stood where a value was awaited.
        size_t end = kNone;
        bool inString = false;
    };
    Restart candidate;
    // The candidate that the byte being read may break.
    Restart lastChance;
    // Bytes to read again after going back.
    std::string replay;
    // Bytes counted from the first read: the next byte's place, and past
    // the furthest byte read again, where no restart may go back before.
    uint64_t position = 0;
    uint64_t readAgainTo = 0;
    // Where the open object began.
    uint64_t objectStart = 0;
    std::deque<std::string> complete;
    bool readBefore = false;
    Clock::time_point lastRead;

    static_assert(kMaxNesting <= 64, "one bit per level");
};
