// A tablet's action-item pictures: decoded, shown in their own overlay
// window, and refused when too large or past the tablet's memory budget.
#include "QtTestApplication.h"
#include "QueloRingMenu.h"
#include "TransparentWindow.h"

#include <gtest/gtest.h>

// Last: Xlib's macros clash with names in the headers above.
#include "OverlayXSupport.h"

using QueloOverlayTest::png;
using QueloOverlayTest::windowOfSize;
using QueloQtTest::pumpUntil;

namespace {

const unsigned char kGrey = 90;

// A PNG signature and header announcing a huge picture, and no pixels.
std::string hugeHeader()
{
    std::string header = png(1, 1, kGrey).substr(0, 33);
    const unsigned char side[] = {0x00, 0x01, 0x00, 0x00};   // 65536
    header.replace(16, 4, reinterpret_cast<const char*>(side), 4);
    header.replace(20, 4, reinterpret_cast<const char*>(side), 4);
    return header;
}

class RingMenuImages : public QueloQtTest::OffscreenTest {
protected:
    bool store(QueloRingMenu& menu, const std::string& set, const std::string& bytes)
    {
        return menu.storeOverlayImage(set, bytes.data(), bytes.size());
    }
};

} // namespace

TEST_F(RingMenuImages, PicturesAreShownInTheirOwnWindowAndHidden)
{
    QueloRingMenu menu;
    const std::string small = png(40, 30, kGrey), wide = png(90, 20, kGrey);
    ASSERT_TRUE(store(menu, "set", small));
    ASSERT_TRUE(store(menu, "set", wide));
    ASSERT_TRUE(menu.showOverlayImage("set", 1));
    EXPECT_TRUE(pumpUntil([] { return windowOfSize(QSize(90, 20)) != nullptr; }, 2000));
    ASSERT_TRUE(menu.showOverlayImage("set", 0));
    EXPECT_TRUE(pumpUntil([] { return windowOfSize(QSize(40, 30)) != nullptr; }, 2000));
    TransparentWindow* window = windowOfSize(QSize(40, 30));
    menu.hideOverlayImage();
    EXPECT_TRUE(pumpUntil([&] { return !window->isVisible(); }, 2000));
}

TEST_F(RingMenuImages, TooLargeAndBrokenPicturesAreNotStored)
{
    QueloRingMenu menu;
    const std::string cases[] = {png(2049, 1, kGrey), png(1, 2049, kGrey), hugeHeader(),
                                 std::string("\x89PNG\r\n\x1a\n", 8), png(2, 2, kGrey).substr(0, 40)};
    for (const std::string& bytes : cases) {
        EXPECT_TRUE(store(menu, "set", bytes));
        EXPECT_FALSE(menu.showOverlayImage("set", 0)) << bytes.size();
    }
    ASSERT_TRUE(store(menu, "set", png(2048, 1, kGrey)));
    EXPECT_TRUE(menu.showOverlayImage("set", 0));
}

TEST_F(RingMenuImages, ATabletsPicturesStayWithinItsMemoryBudget)
{
    // Each takes 16 MiB decoded: four fit in 64 MiB, the fifth does not.
    QueloRingMenu menu;
    const std::string big = png(2048, 2048, kGrey);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(store(menu, "set", big));
    EXPECT_TRUE(menu.showOverlayImage("set", 3));
    EXPECT_FALSE(menu.showOverlayImage("set", 4));
    // Another tablet has a budget of its own.
    QueloRingMenu other;
    ASSERT_TRUE(store(other, "set", big));
    EXPECT_TRUE(other.showOverlayImage("set", 0));
    // Clearing gives the memory back.
    menu.clearActionSet("set");
    ASSERT_TRUE(store(menu, "set", big));
    ASSERT_TRUE(store(menu, "set", big));
    EXPECT_TRUE(menu.showOverlayImage("set", 1));
}
