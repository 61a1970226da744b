// PNG encoding through libpng, read back with libpng.
// gtest comes before Xlib, whose macros it cannot take.
#include <gtest/gtest.h>

#include "Linux/QueloPngEncoder.h"
#include "X11TestClient.h"

#include <png.h>

#include <algorithm>

using namespace InputTest;

TEST(SystemInputPngTest, EncodesRowsThatDecodeToTheSamePixels)
{
    std::vector<unsigned char> pattern = testPattern(37, 11);
    auto rows = [&](unsigned y, unsigned char* rgb) { std::copy_n(&pattern[y * 37 * 3], 37 * 3, rgb); };
    for (int filters : {-1, PNG_ALL_FILTERS}) {
        QueloPngEncoder::Settings settings;
        settings.filters = filters;
        std::string png;
        ASSERT_TRUE(QueloPngEncoder::encodeRgb(37, 11, rows, png, settings));
        unsigned width = 0;
        unsigned height = 0;
        std::vector<unsigned char> decoded;
        ASSERT_TRUE(decodePng(png, width, height, decoded));
        EXPECT_EQ(width, 37u);
        EXPECT_EQ(height, 11u);
        EXPECT_EQ(decoded, pattern);
    }
}

TEST(SystemInputPngTest, RefusesEmptyAndOversizedImages)
{
    auto rows = [](unsigned, unsigned char*) {};
    std::string png = "old";
    EXPECT_FALSE(QueloPngEncoder::encodeRgb(0, 10, rows, png));
    EXPECT_TRUE(png.empty());
    EXPECT_FALSE(QueloPngEncoder::encodeRgb(10, 0, rows, png));
    EXPECT_FALSE(QueloPngEncoder::encodeRgb(70000, 1, rows, png));
    EXPECT_FALSE(QueloPngEncoder::encodeRgb(1, 1, QueloPngEncoder::RowSource(), png));
}
