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
// after that byte. A report cut inside a string, or where a value must come,
// takes in the start of the next one, which then goes with it; a comment
// never closed swallows what follows up to kMaxObjectBytes. Whatever is still
// open is dropped when a read comes after kQuietGap of quiet. An object
// longer than kMaxObjectBytes is followed to its end and dropped whole, so
// nothing inside it counts as a report.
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
    bool inArray() const { return (arrays >> (depth - 1)) & 1; }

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
    std::string current;
    std::deque<std::string> complete;
    bool readBefore = false;
    Clock::time_point lastRead;

    static_assert(kMaxNesting <= 64, "one bit per level");
};
