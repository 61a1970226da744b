// The Exec line of the autostart entry and which entries belong to us.
#include "Linux/QueloDesktopEntry.h"

#include <gtest/gtest.h>

using namespace QueloDesktopEntry;

TEST(DesktopEntry, ExecLinesQuoteThePathAndReadBackWhole)
{
    struct Case {
        std::string path;
        std::string exec;
    };
    const Case cases[] = {
        { "/opt/Quelo Connect/bin/QueloConnect", "\"/opt/Quelo Connect/bin/QueloConnect\"" },
        { "/opt/quelo/bin/QueloConnect", "\"/opt/quelo/bin/QueloConnect\"" },
        { "/home/a\"b/bin/q", "\"/home/a\\\\\"b/bin/q\"" },
        { "/home/$HOME/`x`/q", "\"/home/\\\\$HOME/\\\\`x\\\\`/q\"" },
        { "/home/a\\b/q", "\"/home/a\\\\\\\\b/q\"" },
        { "/home/100%/%f q", "\"/home/100%%/%%f q\"" },
        { "/home/J\xc3\xbcrgen/Quelo Connect/bin/QueloConnect",
            "\"/home/J\xc3\xbcrgen/Quelo Connect/bin/QueloConnect\"" },
        { "/home/a'b;rm -rf ~|x>y/q", "\"/home/a'b;rm -rf ~|x>y/q\"" },
    };
    for (const Case& c : cases) {
        std::string exec = execValueForProgram(c.path);
        EXPECT_EQ(exec, c.exec) << c.path;
        std::string program;
        ASSERT_TRUE(programOfExecValue(exec, program)) << c.path;
        EXPECT_EQ(program, c.path);
    }
}

TEST(DesktopEntry, PathsThatCannotBeWrittenAreRefused)
{
    for (const std::string& path :
        { std::string(), std::string("relative/bin/q"), std::string("/a\nb"), std::string("/a\tb"),
            std::string("/bad\xff/q"), std::string("/cut\xc3"), std::string("/\x7f") })
        EXPECT_EQ(execValueForProgram(path), "") << path;
    EXPECT_EQ(autostartEntry("relative", "Quelo Connect"), "");
}

TEST(DesktopEntry, ExecValuesOfOtherWritersAreRead)
{
    struct Case {
        std::string exec;
        std::string program;
    };
    for (const Case& c : { Case { "/usr/bin/foo --bar %U", "/usr/bin/foo" },
             Case { "  \"/opt/x y/bin/q\" -x", "/opt/x y/bin/q" }, Case { "/opt/50%%/q", "/opt/50%/q" } }) {
        std::string program;
        ASSERT_TRUE(programOfExecValue(c.exec, program)) << c.exec;
        EXPECT_EQ(program, c.program);
    }
    std::string program;
    EXPECT_FALSE(programOfExecValue("", program));
    EXPECT_FALSE(programOfExecValue("\"/opt/unterminated", program));
}

TEST(DesktopEntry, OnlyTheMainGroupsExecLineCounts)
{
    std::string text = "# comment\n[Desktop Action x]\nExec=/wrong\n[Desktop Entry]\nName=Q\nExec[de]=/also-wrong\n"
                       "Exec = \"/right one\"\n";
    std::string value;
    ASSERT_TRUE(execValueOfEntry(text, value));
    EXPECT_EQ(value, "\"/right one\"");
    EXPECT_FALSE(execValueOfEntry("[Desktop Entry]\nName=Q\n", value));

    std::string entry = autostartEntry("/opt/Quelo Connect/bin/QueloConnect", "Quelo Connect");
    ASSERT_TRUE(execValueOfEntry(entry, value));
    std::string program;
    ASSERT_TRUE(programOfExecValue(value, program));
    EXPECT_EQ(program, "/opt/Quelo Connect/bin/QueloConnect");
    EXPECT_NE(entry.find("Type=Application\n"), std::string::npos);
}

TEST(DesktopEntry, BelongingComparesWholePathComponents)
{
    struct Case {
        const char* path;
        const char* folder;
        bool belongs;
    };
    for (const Case& c : { Case { "/opt/quelo/bin/QueloConnect", "/opt/quelo", true },
             Case { "/opt/quelo/bin/QueloConnect", "/opt/quelo/", true },
             Case { "/opt/quelo", "/opt/quelo", true },
             Case { "//opt//quelo/./bin/q", "/opt/quelo", true },
             Case { "/opt/quelo-other/bin/QueloConnect", "/opt/quelo", false },
             Case { "/opt/quelo-other/bin/QueloConnect", "/opt/quelo/", false },
             Case { "/opt/quelo/../quelo-other/bin/q", "/opt/quelo", false },
             Case { "/opt/quel", "/opt/quelo", false },
             Case { "/opt/quelo/bin/q", "/", false },
             Case { "opt/quelo/bin/q", "/opt/quelo", false },
             Case { "/opt/quelo/bin/q", "", false } })
        EXPECT_EQ(pathBelongsTo(c.path, c.folder), c.belongs) << c.path << " in " << c.folder;
}
