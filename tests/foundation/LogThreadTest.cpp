// The logger: standard output at once, the file in batches of ten, every line
// written by destruction.
#include "QueloCommon.h"
#include "QueloLogThread.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

std::string logPath()
{
    return QueloCommon::GetAppDataDirectory() + "log";
}

std::string numberedLines(int first, int last)
{
    std::string lines;
    for (int i = first; i <= last; ++i)
        lines += "line " + std::to_string(i) + "\n";
    return lines;
}

bool waitForFile(const std::string& expected)
{
    for (int i = 0; i < 200; ++i) {
        if (QueloTest::readFile(logPath()) == expected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(LogThread, CallSitesAreSilentWithoutALogger)
{
    ASSERT_EQ(QueloLogThread::currentLogThread_.load(), nullptr);
    testing::internal::CaptureStdout();
    QueloLog(LOG_TYPE::ERROR, "nobody hears %d", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(LogThread, CreatesTheFolderAndWritesBatchesOfTen)
{
    QueloTest::TempHome home;
    auto* logger = new QueloLogThread;
    struct stat info {};
    ASSERT_EQ(stat(QueloCommon::GetAppDataDirectory().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    testing::internal::CaptureStdout();
    for (int i = 1; i <= 9; ++i)
        QueloLog(LOG_TYPE::INFO, "line %d", i);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), numberedLines(1, 9));
    EXPECT_EQ(QueloTest::readFile(logPath()), "");

    QueloLog(LOG_TYPE::DEBUG, "line %d", 10);
    EXPECT_TRUE(waitForFile(numberedLines(1, 10)));

    for (int i = 11; i <= 25; ++i)
        QueloLog(LOG_TYPE::INFO, "line %d", i);
    QueloLogGeneric("100% literal %s");
    QueloLog(LOG_TYPE::INFO, "ends with a line end\n");
    delete logger;
    EXPECT_EQ(QueloTest::readFile(logPath()), numberedLines(1, 25) + "100% literal %s\nends with a line end\n\n");
    EXPECT_EQ(QueloLogThread::currentLogThread_.load(), nullptr);
}

TEST(LogThread, LinesFromManyThreadsAllArrive)
{
    QueloTest::TempHome home;
    auto* logger = new QueloLogThread;
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                QueloLog(LOG_TYPE::INFO, "thread %d line %d", t, i);
        });
    for (auto& thread : threads)
        thread.join();
    testing::internal::GetCapturedStdout();
    delete logger;
    std::string contents = QueloTest::readFile(logPath());
    EXPECT_EQ(std::count(contents.begin(), contents.end(), '\n'), 200);
    for (int t = 0; t < 4; ++t) {
        size_t previous = 0;
        for (int i = 0; i < 50; ++i) {
            size_t at = contents.find("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n");
            ASSERT_NE(at, std::string::npos);
            EXPECT_GE(at, previous);
            previous = at;
        }
    }
}

TEST(LogThread, AppDataFolderFollowsXdgDataHome)
{
    QueloTest::TempHome home;
    EXPECT_EQ(QueloCommon::GetAppDataDirectory(), home.path() + "/.local/share/Quelo/");
    setenv("XDG_DATA_HOME", (home.path() + "/data").c_str(), 1);
    EXPECT_EQ(QueloCommon::GetAppDataDirectory(), home.path() + "/data/Quelo/");
    setenv("XDG_DATA_HOME", "relative/path", 1);
    EXPECT_EQ(QueloCommon::GetAppDataDirectory(), home.path() + "/.local/share/Quelo/");
}

TEST(LogThread, AFloodOfLongLinesStaysUnderTheFileLimit)
{
    QueloTest::TempHome home;
    const long limit = 1024 * 1024;
    QueloLogThread::setFileLimit(limit);
    auto* logger = new QueloLogThread;
    // Standard output gets every line too; none of it matters here.
    fflush(stdout);
    int savedOut = dup(STDOUT_FILENO);
    int nothing = open("/dev/null", O_WRONLY);
    dup2(nothing, STDOUT_FILENO);
    const std::string field(64 * 1024, 'x');
    for (int i = 1; i <= 3000; ++i)
        QueloLog(LOG_TYPE::DEBUG, "hello %d: %s", i, field.c_str());
    QueloLog(LOG_TYPE::INFO, "last line");
    delete logger;
    fflush(stdout);
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);
    close(nothing);
    QueloLogThread::setFileLimit(QueloLogThread::kDefaultFileLimit);

    struct stat info {};
    ASSERT_EQ(stat(logPath().c_str(), &info), 0);
    EXPECT_LE(info.st_size, limit);
    ASSERT_EQ(stat((logPath() + ".1").c_str(), &info), 0);
    EXPECT_LE(info.st_size, limit);
    EXPECT_GT(info.st_size, limit / 2);
    EXPECT_NE(stat((logPath() + ".2").c_str(), &info), 0);
    std::string current = QueloTest::readFile(logPath());
    EXPECT_NE(current.find("last line\n"), std::string::npos);
    size_t firstEnd = current.find('\n');
    EXPECT_LE(firstEnd, QueloLogThread::kMaxLineBytes + 8);
}
