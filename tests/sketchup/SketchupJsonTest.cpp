// Cutting SketchUp's byte stream into JSON objects and reading a report.
#include "QueloSketchupJson.h"

#include <gtest/gtest.h>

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
