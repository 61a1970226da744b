#pragma once

#include <cstddef>
#include <string>

// What SketchUp's Ruby side sends: small JSON objects, back to back, cut
// anywhere by the socket. The cutter finds whole top-level objects in the
// byte stream (braces inside strings do not count); parseSketchupReport
// reads one.
class QueloSketchupJsonCutter {
public:
    // Longest object kept; a longer one is dropped and reading resumes at
    // the next "{" after it was cut.
    static const size_t kMaxObjectBytes = 64 * 1024;

    void append(const char* bytes, size_t count);
    // The next complete object, oldest first; false when none is complete.
    bool next(std::string& object);

private:
    void take(char byte);
    void drop();

    std::string current;
    std::string complete;
    size_t completeStart = 0;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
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
