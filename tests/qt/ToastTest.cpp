// Notices: box size, placement and the queue that shows them one at a time.
#include "QLToast.h"
#include "QtTestApplication.h"
#include "TransparentWindow.h"

#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using QueloQtTest::pumpUntil;

namespace {

using Clock = std::chrono::steady_clock;

TransparentWindow* shownNotice()
{
    QList<TransparentWindow*> shown = QueloQtTest::visibleWindows<TransparentWindow>();
    return shown.size() == 1 ? shown.front() : nullptr;
}

QString noticeText(TransparentWindow* window)
{
    auto* label = window->findChild<QLabel*>();
    return label != nullptr ? label->text() : QString();
}

long long millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

TEST(Toast, BoxWidthFollowsTheTextWithinItsBounds)
{
    struct Case {
        double textWidth;
        double expected;
    };
    for (const Case& c :
        { Case { 0, 300 }, Case { 270, 300 }, Case { 271.5, 301.5 }, Case { 900, 930 }, Case { 5000, 1024 } })
        EXPECT_DOUBLE_EQ(QLToast::boxWidth(c.textWidth, 1280), c.expected) << c.textWidth;
}

TEST(Toast, FramesAreSnappedToWholePoints)
{
    EXPECT_EQ(QLToast::adjustFrameToRemoveFractions(QRectF(0.5, 1.5, 300.49, -2.5)), QRect(1, 2, 300, -3));
    EXPECT_EQ(QLToast::adjustFrameToRemoveFractions(QRectF(0, 84.4, 301.7, 41.6)), QRect(0, 84, 302, 42));
}

TEST(Toast, NoticesShowOneAfterAnotherCentredOnTheScreen)
{
    QApplication* application = QueloQtTest::offscreenApplication();
    if (application == nullptr)
        GTEST_SKIP() << "this process already runs its application on X11";
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString longText(400, QChar('W'));

    QLToast::showToast("Hi");
    // Other threads post their notices.
    std::thread([&] { QLToast::showToast(longText.toStdString()); }).join();
    Clock::time_point firstShown = Clock::now();
    ASSERT_TRUE(pumpUntil([] { return shownNotice() != nullptr; }, 1000));
    TransparentWindow* first = shownNotice();
    EXPECT_EQ(noticeText(first), "Hi");
    EXPECT_EQ(first->size(), QSize(300, 200));
    EXPECT_EQ(first->geometry().center(), screen.center());
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowTransparentForInput));

    ASSERT_TRUE(pumpUntil([] { return shownNotice() != nullptr && noticeText(shownNotice()) != "Hi"; }, 5000));
    long long secondAfter = millisecondsSince(firstShown);
    EXPECT_GE(secondAfter, 1700);
    EXPECT_LE(secondAfter, 3000);
    TransparentWindow* second = shownNotice();
    EXPECT_EQ(noticeText(second), longText);
    EXPECT_EQ(second->width(), qRound(0.8 * screen.width()));
    EXPECT_EQ(QueloQtTest::existingWindows<TransparentWindow>(), 1);

    ASSERT_TRUE(pumpUntil([] { return QueloQtTest::existingWindows<TransparentWindow>() == 0; }, 5000));
    // The queue has ended; a new notice starts a new one at once.
    QLToast::showToast("Quelo Connect Started");
    ASSERT_NE(shownNotice(), nullptr);
    EXPECT_EQ(noticeText(shownNotice()), "Quelo Connect Started");
    EXPECT_TRUE(pumpUntil([] { return QueloQtTest::existingWindows<TransparentWindow>() == 0; }, 5000));
}
