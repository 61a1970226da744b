#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Hostile text for the cutter of SketchUp's reports, shared by its benchmark,
// which times it, and by the test that counts the bytes it scans.
namespace SketchupCutterShapes {

inline std::string offer(const std::string& title)
{
    return "{\"message\":4,\"title\":\"" + title + "\",\"action\":\"$" + title + ":$\"}";
}

// Runs of "{", deep nesting, over-long reports with reports nested in them,
// cut-off reports, a comment never closed.
inline std::vector<std::string> hostileParts()
{
    const std::string nested = offer("nested");
    return {
        std::string(100000, '{'),
        "{\"message\":4,\"a\":" + std::string(100000, '['),
        "{\"message\":4,\"title\":\"" + std::string(70000, 'x') + "\",\"more\":" + nested + ",\"list\":[[" + nested
            + "]]}",
        "{\"message\":4,\"title\":\"cut off",
        "{\"message\":4,\"title\":\"cut off\"",
        "{\"message\":4,\"title\":\"" + std::string(70000, 'y'),
        "{\"message\":4 /* never closed " + std::string(70000, '*'),
        std::string(20000, '"') + std::string(20000, '\\'),
    };
}

struct Shape {
    const char* name;
    std::string unit;
};

// A key holding a brace, then comments holding a brace and a quote, then a
// break: each going back found the next comment's brace.
inline std::string commentsInAKey(const std::string& comment, size_t count)
{
    std::string unit = "{\"{\"";
    for (size_t i = 0; i < count; ++i)
        unit += comment;
    return unit;
}

// Units made to send the scan back again and again, each meant to be
// repeated; good reports first, to compare with.
inline std::vector<Shape> backtrackingShapes()
{
    std::string lineEndedByCR;
    for (int i = 0; i < 6500; ++i)
        lineEndedByCR += "{\"a\":\"{\"//";
    return {
        { "good reports", offer("good") },
        { "{\"{\" then /*{\" repeated, then */x", commentsInAKey("/*{\"", 16000) + "*/x" },
        { "{\"{\" then //{\" CR repeated, then x", commentsInAKey("//{\"\r", 12800) + "x" },
        { "{\"a\":\"{\"// repeated", "{\"a\":\"{\"//" },
        { "{\"a\":\"{\"/* repeated", "{\"a\":\"{\"/*" },
        { "{\"a\":\"{\"// repeated, then CR x", lineEndedByCR + "\rx" },
    };
}

} // namespace SketchupCutterShapes
