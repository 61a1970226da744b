// The overlays' entry points and the sketch overlay on Qt offscreen: calls made while the GUI thread
// is busy cost it one pass, whatever their number, end in the state the last
// one asks for, and keep nothing of themselves in memory.
#include "HeapInUse.h"
#include "Overlay.h"
#include "QtTestApplication.h"
#include "QueloRingMenu.h"
#include "QLSketchCanvasView.h"
#include "QueloServer.h"
#include "QueloSketchServer.h"
#include "RingOverlay.h"
#include "TransparentWindow.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <atomic>

// Last: Xlib's macros clash with names in the headers above.
#include "OverlayXSupport.h"

using QueloOverlayTest::noisyPng;
using QueloOverlayTest::png;
using QueloOverlayTest::windowOfSize;
using QueloQtTest::pumpFor;
using QueloQtTest::pumpUntil;

namespace {

// Counts the work handed to the GUI thread as it runs there (Qt hands over
// a little of its own too).
const int kFewPosts = 5;
const unsigned char kGrey = 120;

class PostCounter : public QObject {
public:
    PostCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~PostCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }

    std::atomic<int> count{0};
};

// The menu overlay's window: the one that shows "Menu Context".
TransparentWindow* menuWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = dynamic_cast<TransparentWindow*>(widget);
        if (window == nullptr)
            continue;
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text() == "Menu Context")
                return window;
        }
    }
    return nullptr;
}

QueloMessages::QueloMessage sketchPoint(int x, int y)
{
    QueloMessages::QueloMessage message;
    message.set_gesture(QueloMessages::PanGesture);
    message.mutable_pan()->set_numberoftouches(12);
    message.mutable_pan()->set_translationx(x);
    message.mutable_pan()->set_translationy(y);
    return message;
}

class SketchPosts : public QueloQtTest::OffscreenTest {};

class OverlayPosts : public QueloQtTest::OffscreenTest {
protected:
    void SetUp() override
    {
        OffscreenTest::SetUp();
        if (IsSkipped())
            return;
        // The menu window exists and shows its context display.
        Overlay::ShowOverlay(99, 99, 99, 1);
        ASSERT_TRUE(pumpUntil([] { return menuWindow() != nullptr && menuWindow()->isVisible(); }, 5000));
    }
};

} // namespace

TEST_F(OverlayPosts, ManyMenuDisplaysWhileTheGuiThreadIsBusyRunOnce)
{
    PostCounter posts;
    // The test's own thread is the GUI thread: nothing runs until it pumps.
    for (int i = 0; i < 5000; ++i) {
        Overlay::ShowOverlay(0, i % 4, 99, 3);
        Overlay::setDimensions();
    }
    Overlay::ShowOverlay(99, 99, 99, 1);
    pumpFor(300);
    EXPECT_LE(posts.count.load(), kFewPosts);
    TransparentWindow* window = menuWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(OverlayPosts, TheLastMenuCallDecidesWhetherTheOverlayStays)
{
    TransparentWindow* window = menuWindow();
    for (int i = 0; i < 100; ++i)
        Overlay::ShowOverlay(99, 99, 99, 1);
    Overlay::ShowOverlay(99, 99, 99, 2);
    EXPECT_TRUE(pumpUntil([&] { return !window->isVisible(); }, 3000)) << "shows then a hide end hidden";

    Overlay::ShowOverlay(99, 99, 99, 2);
    Overlay::ShowOverlay(99, 99, 99, 1);
    EXPECT_TRUE(pumpUntil([&] { return window->isVisible(); }, 3000));
    pumpFor(800);
    EXPECT_TRUE(window->isVisible()) << "a hide then a show end shown";
}

TEST_F(OverlayPosts, TheLastPictureIsTheOneShownAndTheOthersAreLetGo)
{
    QueloRingMenu menu;
    const std::string first = png(31, 17, kGrey), last = png(43, 29, kGrey);
    ASSERT_TRUE(menu.storeOverlayImage("set", first.data(), first.size()));
    ASSERT_TRUE(menu.storeOverlayImage("set", last.data(), last.size()));
    PostCounter posts;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(menu.showOverlayImage("set", 0));
        menu.hideOverlayImage();
    }
    ASSERT_TRUE(menu.showOverlayImage("set", 1));
    EXPECT_TRUE(pumpUntil([] { return windowOfSize(QSize(43, 29)) != nullptr; }, 3000));
    pumpFor(300);
    EXPECT_LE(posts.count.load(), kFewPosts);
    TransparentWindow* window = windowOfSize(QSize(43, 29));
    ASSERT_NE(window, nullptr);

    ASSERT_TRUE(menu.showOverlayImage("set", 0));
    menu.hideOverlayImage();
    EXPECT_TRUE(pumpUntil([&] { return !window->isVisible(); }, 3000)) << "a picture then a hide end hidden";
}

TEST_F(OverlayPosts, WithoutARecorderNothingOfTheCallsStaysInMemory)
{
    // About a megabyte that does not compress.
    const std::string picture = noisyPng(600, 500);
    ASSERT_GT(picture.size(), 800000u);
    QueloRingMenu menu;
    ASSERT_TRUE(menu.storeOverlayImage("set", picture.data(), picture.size()));
    QueloServer& server = QueloServer::sharedServer();
    QueloMessages::QueloMessage point = sketchPoint(10, 20);
    // Everything met once before counting: the window, its picture, the core.
    ASSERT_TRUE(menu.showOverlayImage("set", 0));
    server.handleDeviceSketch(77, point);
    ASSERT_TRUE(pumpUntil([] { return windowOfSize(QSize(600, 500)) != nullptr; }, 3000));

    long long before = QueloTest::heapInUse();
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(menu.showOverlayImage("set", 0));
        for (int i = 0; i < 1000; ++i) {
            server.handleDeviceSketch(77, point);
            Overlay::ShowOverlay(0, 1, 2, 3);
        }
        Overlay::ShowOverlay(99, 99, 99, 1);
        pumpFor(10);
    }
    pumpFor(200);
    // Forty copies of the picture alone would be 32 MB.
    EXPECT_LT(QueloTest::heapInUse() - before, 4 * 1024 * 1024);
}

TEST_F(SketchPosts, StartsAndEndsWhileTheGuiThreadIsBusyRunOnceAndEndAsTheLastOne)
{
    QueloSketchServer sketches;
    sketches.initNewConnectionOverlay(1);
    ASSERT_TRUE(pumpUntil([&] { return sketches.windowOf(1) != nullptr; }, 3000));
    TransparentWindow* window = sketches.windowOf(1);

    PostCounter posts;
    for (int i = 0; i < 1000; ++i) {
        sketches.initNewConnectionSketch(1, 100, 100);
        sketches.sketch(1, 10, 10);
        sketches.sketch(1, 20, 20);
        sketches.uninitConnectionSketch(1);
    }
    sketches.initNewConnectionSketch(1, 100, 100);
    pumpFor(300);
    EXPECT_LE(posts.count.load(), kFewPosts);
    EXPECT_NE(window->findChild<QLSketchCanvasView*>(), nullptr) << "the last start leaves a canvas";

    for (int i = 0; i < 100; ++i) {
        sketches.initNewConnectionSketch(1, 100, 100);
        sketches.uninitConnectionSketch(1);
    }
    pumpFor(300);
    EXPECT_EQ(window->findChild<QLSketchCanvasView*>(), nullptr) << "the last end takes it away";
}
