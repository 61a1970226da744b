#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// What SketchUp's Ruby side sends: small JSON objects, back to back, cut
// anywhere by the socket. The cutter finds whole top-level objects in the
// byte stream (braces inside strings and comments do not count);
// parseSketchupReport reads one.
//
// A report that never ends must cost only itself: the part of an object
// still open is dropped when a read comes after the link has been quiet for
// kQuietGap, or when a read holds whole objects only.
class QueloSketchupJsonCutter {
public:
    using Clock = std::chrono::steady_clock;

    // Longest object kept; a longer one is dropped and reading resumes at
    // the next "{" after it was cut.
    static const size_t kMaxObjectBytes = 64 * 1024;
    // SketchUp writes a report at once; parts of one come within moments.
    static constexpr std::chrono::milliseconds kQuietGap { 1000 };

    // One read's bytes, as they came off the socket.
    void append(const char* bytes, size_t count) { append(bytes, count, Clock::now()); }
    void append(const char* bytes, size_t count, Clock::time_point now);
    // The next complete object, oldest first; false when none is complete.
    bool next(std::string& object);

private:
    enum class Comment { None, Slash, Line, Block, BlockStar };

    static bool isWholeObjects(const char* bytes, size_t count);
    bool midText() const { return depth > 0 || comment != Comment::None; }
    void take(char byte);
    void takeBetweenObjects(char byte);
    bool takeComment(char byte);
    void restart();

    std::string current;
    std::string complete;
    size_t completeStart = 0;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    Comment comment = Comment::None;
    // Bytes seen between objects that are neither space nor comment.
    bool strayBytes = false;
    bool readBefore = false;
    Clock::time_point lastRead;
};

struct QueloSketchupReport {
    int message = 0;
    std::string title;
    std::string action;
};

// True when text parses (comments allowed) as an object whose "message" is
// an integer and whose "title" and "action" are text, each absent or of that
// type; fills report. Never throws.
bool parseSketchupReport(const std::string& text, QueloSketchupReport& report);
