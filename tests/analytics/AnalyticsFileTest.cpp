// The records file: appends, the partial last line, the size cap, removing
// posted records and a folder that cannot be written.
#include "AnalyticsTestSupport.h"
#include "QueloAnalyticsFile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class AnalyticsFileTest : public testing::Test {
protected:
    std::string path() const { return home.path() + "/analytics"; }

    // Nothing but the file itself: no temporary file is left behind.
    size_t entries() const
    {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home.path()))
            ++count;
        return count;
    }

    QueloTest::TempHome home;
};

TEST_F(AnalyticsFileTest, AppendsRecordsAndDropsAPartialLine)
{
    QueloTest::writeFile(path(), "{\"a\":1}\n{\"b\":2}\n{\"cut");
    QueloAnalyticsFile file(path());
    EXPECT_EQ(file.records(), (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}"}));

    ASSERT_TRUE(file.append({"{\"c\":3}\n", "{\"d\":4}\n"}));
    EXPECT_EQ(QueloTest::readFile(path()), "{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n{\"d\":4}\n");
    EXPECT_EQ(std::filesystem::status(path()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    ASSERT_TRUE(file.dropFirst(3));
    EXPECT_EQ(QueloTest::readFile(path()), "{\"d\":4}\n");
    ASSERT_TRUE(file.dropFirst(5));
    EXPECT_EQ(QueloTest::readFile(path()), "");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AnalyticsFileTest, AMissingFileHasNoRecords)
{
    QueloAnalyticsFile file(path());
    EXPECT_TRUE(file.records().empty());
    ASSERT_TRUE(file.append({"{}\n"}));
    EXPECT_EQ(file.records(), (std::vector<std::string>{"{}"}));
}

TEST_F(AnalyticsFileTest, KeepsTheNewestWholeLinesUnderTheCap)
{
    QueloAnalyticsFile file(path());
    const std::string line = std::string(999, 'x') + "\n";   // 1000 bytes
    std::vector<std::string> records;
    for (int i = 0; i < 1100; ++i)
        records.push_back(std::to_string(100000 + i) + line);
    ASSERT_TRUE(file.append(records));
    std::string text = QueloTest::readFile(path());
    EXPECT_LE(text.size(), QueloAnalyticsFile::kMaxBytes);
    ASSERT_FALSE(text.empty());
    // 1006 bytes a line: 1042 lines fit in 1 MiB.
    EXPECT_EQ(text.substr(0, 6), "100058") << "oldest kept line";
    EXPECT_EQ(text.substr(text.size() - 1006, 6), "101099") << "newest line";
    EXPECT_EQ(file.records().size(), 1042u);

    // One record larger than the cap leaves nothing rather than a cut line.
    ASSERT_TRUE(file.append({std::string(QueloAnalyticsFile::kMaxBytes + 10, 'y') + "\n"}));
    EXPECT_EQ(QueloTest::readFile(path()), "");
}

TEST_F(AnalyticsFileTest, AFolderThatCannotBeWrittenLosesTheRecordWithoutHarm)
{
    QueloAnalyticsFile file(home.path() + "/missing/analytics");
    EXPECT_FALSE(file.append({"{}\n"}));
    EXPECT_TRUE(file.records().empty());
    EXPECT_EQ(entries(), 0u);
}

} // namespace
