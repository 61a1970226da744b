// The autostart folder as the session's login-items list, on real files.
#include "Linux/QueloLoginItems.h"
#include "TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class LoginItems : public testing::Test {
protected:
    LoginItems()
    {
        application = home.path() + "/Quelo Connect";
        other = home.path() + "/Quelo Connect-other";
        program = makeProgram(application);
        otherProgram = makeProgram(other);
    }

    static std::string makeProgram(const std::string& folder)
    {
        std::filesystem::create_directories(folder + "/bin");
        QueloTest::writeFile(folder + "/bin/QueloConnect", "#!/bin/sh\n");
        return folder + "/bin/QueloConnect";
    }

    std::string folder() const { return home.path() + "/.config/autostart/"; }

    // An entry another copy (or the user) wrote.
    void writeEntry(const std::string& name, const std::string& execValue)
    {
        std::filesystem::create_directories(folder());
        QueloTest::writeFile(folder() + name, "[Desktop Entry]\nType=Application\nExec=" + execValue + "\n");
    }

    QueloTest::ClearedEnvironment noConfigHome { { "XDG_CONFIG_HOME" } };
    QueloTest::TempHome home;
    std::string application;
    std::string other;
    std::string program;
    std::string otherProgram;
};

} // namespace

TEST_F(LoginItems, TheFolderFollowsXdgConfigHomeWhenItIsAbsolute)
{
    EXPECT_EQ(QueloLoginItems::sessionLoginItems()->folder(), home.path() + "/.config/autostart/");
    setenv("XDG_CONFIG_HOME", (home.path() + "/cfg").c_str(), 1);
    EXPECT_EQ(QueloLoginItems::sessionLoginItems()->folder(), home.path() + "/cfg/autostart/");
    setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
    EXPECT_EQ(QueloLoginItems::sessionLoginItems()->folder(), home.path() + "/.config/autostart/");
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(LoginItems, AnAddedEntryStartsThePathWithASpaceAndBelongsToItsFolderOnly)
{
    auto items = QueloLoginItems::sessionLoginItems();
    ASSERT_TRUE(items->add(program));
    std::string entry = QueloTest::readFile(folder() + QueloLoginItems::entryFileName());
    EXPECT_NE(entry.find("Exec=\"" + program + "\"\n"), std::string::npos) << entry;
    EXPECT_TRUE(items->containsBelongingTo(application));
    EXPECT_TRUE(items->containsBelongingTo(application + "/"));
    EXPECT_FALSE(items->containsBelongingTo(other));

    // No other account may change what the session starts.
    struct stat info;
    ASSERT_EQ(stat((folder() + QueloLoginItems::entryFileName()).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 022, 0u);
}

TEST_F(LoginItems, RemovingTakesEveryEntryOfTheFolderAndLeavesTheRest)
{
    writeEntry("copy-a.desktop", "\"" + program + "\" --minimized");
    QueloTest::writeFile(application + "/bin/helper", "#!/bin/sh\n");
    writeEntry("copy-b.desktop", "\"" + application + "/bin/helper\" %U");
    writeEntry("sibling.desktop", "\"" + otherProgram + "\"");
    writeEntry("editor.desktop", "/usr/bin/env editor %F");
    auto items = QueloLoginItems::sessionLoginItems();
    ASSERT_TRUE(items->add(program));

    EXPECT_TRUE(items->removeBelongingTo(application));
    EXPECT_FALSE(items->containsBelongingTo(application));
    for (const char* gone : { "copy-a.desktop", "copy-b.desktop", "quelo-connect.desktop" })
        EXPECT_FALSE(std::filesystem::exists(folder() + gone)) << gone;
    EXPECT_TRUE(std::filesystem::exists(folder() + "sibling.desktop"));
    EXPECT_TRUE(std::filesystem::exists(folder() + "editor.desktop"));
    EXPECT_TRUE(items->containsBelongingTo(other));
}

TEST_F(LoginItems, EntriesThatDoNotResolveAreSkipped)
{
    writeEntry("deleted.desktop", "\"" + application + "/bin/gone\"");
    writeEntry("broken.desktop", "\"" + program);
    QueloTest::writeFile(folder() + "noexec.desktop", "[Desktop Entry]\nName=x\n");
    auto items = QueloLoginItems::sessionLoginItems();
    EXPECT_FALSE(items->containsBelongingTo(application));
    EXPECT_TRUE(items->removeBelongingTo(application));
    EXPECT_TRUE(std::filesystem::exists(folder() + "deleted.desktop"));
}

TEST_F(LoginItems, AProgramPathThatCannotBeWrittenAddsNothing)
{
    auto items = QueloLoginItems::sessionLoginItems();
    EXPECT_FALSE(items->add(application + "/bin/Quelo\nConnect"));
    EXPECT_FALSE(std::filesystem::exists(folder() + QueloLoginItems::entryFileName()));
}
