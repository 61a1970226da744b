// Cutting SketchUp's byte stream into JSON objects and reading a report.
#include "QueloSketchupJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::vector<std::string> cut(QueloSketchupJsonCutter& cutter, const std::string& bytes)
{
    cutter.append(bytes.data(), bytes.size());
    std::vector<std::string> objects;
    std::string object;
    while (cutter.next(object))
        objects.push_back(object);
    return objects;
}

TEST(SketchupJsonTest, ObjectsAreCutWhereverTheReadsEnd)
{
    QueloSketchupJsonCutter cutter;
    EXPECT_TRUE(cut(cutter, "{\"message\":4,\"ti").empty());
    EXPECT_TRUE(cut(cutter, "tle\":\"a}{\\\"\",").empty());
    EXPECT_EQ(cut(cutter, "\"action\":\"b\"}\n{\"message\":1}{\"mess"),
        (std::vector<std::string> { "{\"message\":4,\"title\":\"a}{\\\"\",\"action\":\"b\"}", "{\"message\":1}" }));
    EXPECT_EQ(cut(cutter, "age\":3,\"nested\":{\"x\":[1,{}]}}"),
        (std::vector<std::string> { "{\"message\":3,\"nested\":{\"x\":[1,{}]}}" }));
}

TEST(SketchupJsonTest, NoiseAndOversizedObjectsAreSkipped)
{
    QueloSketchupJsonCutter cutter;
    EXPECT_EQ(cut(cutter, "garbage 12 [\"x\"] } {\"message\":1}"), (std::vector<std::string> { "{\"message\":1}" }));
    std::string huge = "{\"title\":\"" + std::string(QueloSketchupJsonCutter::kMaxObjectBytes, 'x') + "\"}";
    EXPECT_TRUE(cut(cutter, huge).empty());
    EXPECT_EQ(cut(cutter, "{\"message\":3}"), (std::vector<std::string> { "{\"message\":3}" }));
    EXPECT_EQ(cut(cutter, "{\"a\":\"\0\"}{\"message\":4}"s), (std::vector<std::string> { "{\"message\":4}" }));
}

// One read off the socket, that many milliseconds after the first.
struct Read {
    const char* bytes;
    int at;
};

// A report cut off or holding comments costs at most itself: what follows
// it, written later, is found; a report split over reads is still whole.
TEST(SketchupJsonTest, AMalformedOrCutOffReportCostsOnlyItself)
{
    const int quiet = static_cast<int>(QueloSketchupJsonCutter::kQuietGap.count());
    const struct {
        const char* name;
        std::vector<Read> reads;
        std::vector<std::string> objects;
    } cases[] = {
        // The string runs on to the next report's first quote; the break
        // right after it sends the scan back to that report's brace.
        { "cut off in a string, then a whole report in a read of its own",
            { { "{\"message\":4,\"title\":\"a", 0 }, { "{\"message\":1}", 5 }, { "{\"message\":3}", 6 } },
            { "{\"message\":1}", "{\"message\":3}" } },
        { "cut off after a member, then a whole report in a read of its own",
            { { "{\"message\":4,\"title\":\"a\"", 0 }, { "{\"message\":1}", 5 }, { "{\"message\":3}", 6 } },
            { "{\"message\":1}", "{\"message\":3}" } },
        { "cut off inside a key, then two reports in one read",
            { { "{\"message\":4,\"tit", 0 }, { "{\"message\":1}{\"message\":3}", 5 }, { "{\"message\":4}", 6 } },
            { "{\"message\":1}", "{\"message\":3}", "{\"message\":4}" } },
        { "cut off inside a number, then two reports in one read",
            { { "{\"message\":4", 0 }, { "{\"message\":1}{\"message\":3}", 5 }, { "{\"message\":4}", 6 } },
            { "{\"message\":1}", "{\"message\":3}", "{\"message\":4}" } },
        { "cut off, then quiet, then a report split over two reads",
            { { "{\"message\":4,\"title\":\"a", 0 }, { "{\"message\":1,\"ti", quiet },
                { "tle\":\"b\"}", quiet + 5 } },
            { "{\"message\":1,\"title\":\"b\"}" } },
        { "a block comment holding a brace before a report",
            { { "/* { */{\"message\":1}", 0 }, { "{\"message\":3}", 5 } },
            { "{\"message\":1}", "{\"message\":3}" } },
        { "a block comment holding a quote inside a report",
            { { "{\"message\":1 /* \" */}", 0 }, { "{\"message\":3}", 5 } },
            { "{\"message\":1 /* \" */}", "{\"message\":3}" } },
        { "line comments holding a brace and a quote",
            { { "// {\n{\"message\":1 // \"\r}", 0 }, { "{\"message\":3}", 5 } },
            { "{\"message\":1 // \"\r}", "{\"message\":3}" } },
        { "a comment cut over two reads",
            { { "{\"message\":1 /", 0 }, { "* } \" *", 5 }, { "/}", 6 } }, { "{\"message\":1 /* } \" */}" } },
        { "comment marks inside a string are text",
            { { "{\"title\":\"/* {\",\"action\":\"//\"}", 0 }, { "{\"message\":3}", 5 } },
            { "{\"title\":\"/* {\",\"action\":\"//\"}", "{\"message\":3}" } },
        // Only quiet, or the comment's length, ends it.
        { "a comment never closed, then a whole report in a read of its own",
            { { "/* {", 0 }, { "{\"message\":1}", 5 }, { "{\"message\":3}", quiet + 5 } },
            { "{\"message\":3}" } },
        { "a report split over reads, with a pause short of the quiet gap",
            { { "{\"message\":4,\"ti", 0 }, { "tle\":\"a\"}", quiet - 1 } },
            { "{\"message\":4,\"title\":\"a\"}" } },
        { "a split report's tail that holds an object and more",
            { { "{\"message\":4,\"inner\":", 0 }, { "{\"a\":1}}", 5 } },
            { "{\"message\":4,\"inner\":{\"a\":1}}" } },
        // The object taken as a value was the next report.
        { "a split report broken where a comma must come",
            { { "{\"message\":4,\"inner\":", 0 }, { "{\"a\":1} [{\"b\":2}]}", 5 } },
            { "{\"a\":1}", "{\"b\":2}" } },
        // Quiet after an object that stood where a value was awaited shows
        // it was the next report; anything after it makes it a value.
        { "cut off after a colon, a report, then quiet",
            { { "{\"message\":4,\"title\":", 0 }, { "{\"message\":1} ", 5 }, { "{\"message\":3}", quiet * 3 / 2 } },
            { "{\"message\":1}", "{\"message\":3}" } },
        { "an object as a value, then a pause short of the quiet gap",
            { { "{\"message\":4,\"inner\":{\"a\":1}", 0 }, { "}", quiet - 1 } },
            { "{\"message\":4,\"inner\":{\"a\":1}}" } },
        { "an object as a value and a comma, then quiet",
            { { "{\"message\":4,\"inner\":{\"a\":1},", 0 }, { "{\"message\":3}", quiet * 3 / 2 } },
            { "{\"message\":3}" } },
        { "an object in an array and the closing bracket, then quiet",
            { { "{\"message\":4,\"list\":[{\"a\":1}]", 0 }, { "{\"message\":3}", quiet * 3 / 2 } },
            { "{\"message\":3}" } },
    };
    for (const auto& c : cases) {
        QueloSketchupJsonCutter cutter;
        const auto start = QueloSketchupJsonCutter::Clock::now();
        std::vector<std::string> objects;
        for (const Read& read : c.reads) {
            cutter.append(read.bytes, strlen(read.bytes), start + std::chrono::milliseconds(read.at));
            std::string object;
            while (cutter.next(object))
                objects.push_back(object);
        }
        EXPECT_EQ(objects, c.objects) << c.name;
    }
}

std::string offer(const std::string& title)
{
    return "{\"message\":4,\"title\":\"" + title + "\",\"action\":\"$" + title + ":$\"}";
}

std::string nested(unsigned levels, const std::string& inner)
{
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

// The titles of the offers the connection would push, cutting the stream in
// reads of readBytes, all at once but for a quiet pause longer than the gap
// before the byte at quietAt.
std::vector<std::string> offeredTitles(const std::string& stream, size_t readBytes, size_t quietAt = std::string::npos)
{
    QueloSketchupJsonCutter cutter;
    std::vector<std::string> titles;
    auto now = QueloSketchupJsonCutter::Clock::now();
    for (size_t at = 0, count = 0; at < stream.size(); at += count) {
        count = std::min(readBytes, stream.size() - at);
        if (at < quietAt)
            count = std::min(count, quietAt - at);
        if (at == quietAt)
            now += QueloSketchupJsonCutter::kQuietGap * 3 / 2;
        cutter.append(stream.data() + at, count, now);
        std::string object;
        while (cutter.next(object)) {
            QueloSketchupReport report;
            if (parseSketchupReport(object, report) && report.message == 4 && !report.title.empty()
                && !report.action.empty())
                titles.push_back(report.title);
        }
    }
    return titles;
}

// A broken report, then a flow of good ones read 128 bytes at a time, as the
// connection reads: the break is found where the grammar shows it, and every
// good report from there on is offered, also where the cut left a string open
// or a value awaited and the next report's first bytes went into it. Text
// inside a string or an over-long report is never a report.
TEST(SketchupJsonTest, ABrokenReportInAFlowCostsOnlyItself)
{
    const std::string hidden = offer("hidden");
    const std::string hiddenInText = "{\\\"message\\\":4,\\\"title\\\":\\\"hidden\\\",\\\"action\\\":\\\"$h:$\\\"}";
    const std::string longText(QueloSketchupJsonCutter::kMaxObjectBytes, 'x');
    const unsigned deepest = QueloSketchupJsonCutter::kMaxNesting;
    const std::string pretty = "{\n  \"message\": 4,\n  \"title\": \"pretty\",\n  \"action\": \"$p:$\"\n}";
    const std::string tabbed = "{\t\"message\":4,\t\"title\":\"tabbed\",\t\"action\":\"$t:$\"}";
    const std::string crlf = "{\r\n\"message\":4,\r\n\"title\":\"crlf\",\r\n\"action\":\"$c:$\"\r\n}";
    const struct {
        const char* name;
        std::string broken;
        std::vector<std::string> offeredFromIt;
        // Whether quiet follows the broken part before the flow.
        bool quietAfter = false;
    } cases[] = {
        { "cut inside a string", "{\"message\":4,\"title\":\"cut off", {} },
        { "cut inside a string holding a brace", "{\"message\":4,\"title\":\"a{b", {} },
        { "cut right after a string ending in a brace", "{\"message\":4,\"title\":\"a{\"", {} },
        { "cut inside a string holding an escaped report", "{\"message\":4,\"title\":\"" + hiddenInText, {} },
        { "cut after a colon inside a nested object", "{\"message\":4,\"inner\":{\"a\":", {} },
        { "cut inside a key", "{\"message\":4,\"tit", {} },
        { "cut after a colon", "{\"message\":4,\"title\":", {} },
        { "cut inside an array awaiting a value", "{\"message\":4,\"list\":[1,", {} },
        { "a string ended by a control byte", "{\"message\":4,\"title\":\"cut off\n", {} },
        // The report's first space breaks the cut string: it began at the brace.
        { "a pretty-printed report after a cut string", "{\"message\":4,\"title\":\"cut off" + pretty, { "pretty" } },
        { "a report opened by a tab after a cut key", "{\"message\":4,\"tit" + tabbed, { "tabbed" } },
        { "a report opened by CR LF after a cut string", "{\"message\":4,\"title\":\"a{b" + crlf, { "crlf" } },
        // Nothing follows the awaited value: quiet shows it was the next report.
        { "a report after a colon, then quiet", "{\"message\":4,\"title\":" + offer("quiet"), { "quiet" }, true },
        { "a report in an array, then quiet", "{\"message\":4,\"list\":[1," + offer("listed") + " // x", { "listed" },
            true },
        { "cut inside a number", "{\"message\":4", {} },
        { "cut inside an exponent", "{\"message\":-1.5e", {} },
        { "cut between members", "{\"message\":4,", {} },
        { "cut after a key", "{\"message\":4,\"title\"", {} },
        { "cut after a string value", "{\"message\":4,\"title\":\"cut off\"", {} },
        { "cut inside a literal", "{\"message\":4,\"flag\":tr", {} },
        { "cut inside an escape", "{\"message\":4,\"title\":\"a\\", {} },
        { "cut inside a unicode escape", "{\"message\":4,\"title\":\"a\\u00", {} },
        { "nested braces left open", "{\"message\":4,\"inner\":{\"a\":[1,{\"b\":{}}],\"c\":{\"d\":null}", {} },
        { "a key where a value must come", "{\"message\":4,\"title\":{\"a\" 1}", {} },
        { "100,000 opening braces", std::string(100000, '{'), {} },
        { "nesting at the limit", "{\"message\":4,\"title\":\"deep\",\"action\":\"$d:$\",\"n\":"
                + nested(deepest - 1, "1") + "}", { "deep" } },
        { "nesting past the limit", "{\"message\":4,\"title\":\"deep\",\"action\":\"$d:$\",\"n\":"
                + nested(deepest, "1") + "}", {} },
        { "an over-long report with reports inside it past the cap",
            "{\"message\":4,\"title\":\"" + hiddenInText + longText + "\",\"action\":\"$a:$\",\"more\":" + hidden
                + ",\"list\":[1,[" + hidden + "]] /* " + hidden + " */ // " + hidden + "\n}",
            {} },
        { "an over-long report with a report in its text past the cap",
            "{\"message\":4,\"title\":\"" + longText + hiddenInText + "\",\"action\":\"$a:$\"}", {} },
        { "an over-long report cut off in its text", "{\"message\":4,\"title\":\"" + longText, {} },
        { "an over-long report cut off after a member", "{\"message\":4,\"title\":\"" + longText + "\"", {} },
        { "an over-long report cut off after a colon", "{\"message\":4,\"title\":\"" + longText + "\",\"a\":", {} },
    };
    for (const auto& c : cases) {
        std::string stream = c.broken;
        const size_t quietAt = c.quietAfter ? stream.size() : std::string::npos;
        std::vector<std::string> expected = c.offeredFromIt;
        for (int i = 0; i < 20; ++i) {
            std::string title = "good " + std::to_string(i);
            stream += offer(title);
            expected.push_back(title);
        }
        EXPECT_EQ(offeredTitles(stream, 128, quietAt), expected) << c.name;
    }
}

TEST(SketchupJsonTest, ReportsAreReadOnlyWithTheRightTypes)
{
    const struct {
        const char* text;
        bool ok;
        int message;
        const char* title;
        const char* action;
    } cases[] = {
        { "{\"message\":4,\"title\":\"T\",\"action\":\"$a:$\"}", true, 4, "T", "$a:$" },
        { "{\"message\":3,\"context\":\"c\",\"width\":1,\"height\":2}", true, 3, "", "" },
        { "// a comment\n{\"message\":1}", true, 1, "", "" },
        { "{}", true, 0, "", "" },
        { "{\"message\":\"4\"}", false, 0, "", "" },
        { "{\"message\":4,\"title\":5,\"action\":\"a\"}", false, 0, "", "" },
        { "{\"message\":4,\"title\":\"t\",\"action\":[]}", false, 0, "", "" },
        { "{\"message\":1e300}", false, 0, "", "" },
        { "[1]", false, 0, "", "" },
        { "{\"message\":1", false, 0, "", "" },
        { "", false, 0, "", "" },
    };
    for (const auto& c : cases) {
        QueloSketchupReport report;
        report.message = -1;
        ASSERT_EQ(parseSketchupReport(c.text, report), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(report.message, -1) << c.text;
            continue;
        }
        EXPECT_EQ(report.message, c.message) << c.text;
        EXPECT_EQ(report.title, c.title) << c.text;
        EXPECT_EQ(report.action, c.action) << c.text;
    }
    QueloSketchupReport deep;
    EXPECT_FALSE(parseSketchupReport(std::string(10000, '[') + std::string(10000, ']'), deep));
}

} // namespace
