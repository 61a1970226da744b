#include "QueloStringUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(StringUtils, FormatGivesTheWholeText)
{
    std::string long1000(1000, 'x');
    EXPECT_EQ(QueloStringUtils::format("cmd %s;", long1000.c_str()), "cmd " + long1000 + ";");
    EXPECT_EQ(QueloStringUtils::format("%d-%s", 42, "a"), "42-a");
    EXPECT_EQ(QueloStringUtils::format(nullptr), "");
    std::string exactly255(255, 'y');
    EXPECT_EQ(QueloStringUtils::format("%s", exactly255.c_str()), exactly255);
    std::string exactly256(256, 'z');
    EXPECT_EQ(QueloStringUtils::format("%s", exactly256.c_str()), exactly256);
}

TEST(StringUtils, Bin2Hex)
{
    const unsigned char bytes[] = {0x00, 0xAB, 0xFF};
    EXPECT_EQ(QueloStringUtils::bin2hex(bytes, 3), "00abff");
    EXPECT_EQ(QueloStringUtils::bin2hex(bytes, 0), "");
}

TEST(StringUtils, Utf16ToUtf8)
{
    struct Case {
        std::vector<unsigned short> units;
        std::string utf8;
    };
    const Case cases[] = {
        {{'a', 'b'}, "ab"},
        {{0x00E9}, "\xC3\xA9"},
        {{0x20AC}, "\xE2\x82\xAC"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{'a', 0xD800, 'b'}, "a b"},
        {{'a', 0}, "a"},
        {{0}, std::string(1, '\0')},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QueloStringUtils::toStdString(c.units.data(), c.units.size()), c.utf8);

    const unsigned short zeroEnded[] = {'h', 'i', 0, 'x'};
    EXPECT_EQ(QueloStringUtils::toStdString(zeroEnded), "hi");
}

TEST(StringUtils, NoZeroUnitInTheSearchWindowGivesEmpty)
{
    std::vector<unsigned short> units((1u << 26) + 1, 'a');
    units.back() = 0;
    EXPECT_EQ(QueloStringUtils::toStdString(units.data()), "");
}

TEST(StringUtils, Utf8ToUtf16)
{
    struct Case {
        std::string utf8;
        std::vector<unsigned short> units;
    };
    const Case cases[] = {
        {"", {0}},
        {"ab", {'a', 'b', 0}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00, 0}},
        {"\xC0\xAF", {0}},          // overlong
        {"\xED\xA0\x80", {0}},      // a surrogate
        {"ok\xFF", {0}},            // not UTF-8
        {"\xE2\x82", {0}},          // cut short
    };
    for (const Case& c : cases) {
        std::unique_ptr<unsigned short[]> wide(QueloStringUtils::toWideChar(c.utf8));
        std::vector<unsigned short> got;
        for (size_t i = 0;; ++i) {
            got.push_back(wide[i]);
            if (wide[i] == 0)
                break;
        }
        EXPECT_EQ(got, c.units) << c.utf8;
    }
}
