// The directional-menu overlay's displays and fade on Qt offscreen.
#include "MenuObject.h"
#include "QLOverlayWindowController.h"
#include "QtTestApplication.h"
#include "TransparentWindow.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPropertyAnimation>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using QueloQtTest::pumpFor;
using QueloQtTest::pumpUntil;

namespace {

// One finger: nodes N0 to N3, each with leaves L<node><leaf>; the menu of
// two fingers is missing.
const char kDocument[] = R"([ { "nodes": [
  { "label": "N0", "children": [ {"label": "L00"}, {"label": "L01"}, {"label": "L02"}, {"label": "L03"} ] },
  { "label": "N1", "children": [ {"label": "L10"}, {"label": "L11"}, {"label": "L12"}, {"label": "L13"} ] },
  { "label": "N2", "children": [ {"label": "L20"}, {"label": "L21"}, {"label": "L22"}, {"label": "L23"} ] },
  { "label": "N3", "children": [ {"label": "L30"}, {"label": "L31"}, {"label": "L32"}, {"label": "L33"} ] } ] } ])";

class OverlayDisplay : public QueloQtTest::OffscreenTest {
protected:
    void SetUp() override
    {
        OffscreenTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(document.LoadData(kDocument, std::strlen(kDocument)));
        controller = std::make_unique<QLOverlayWindowController>(document, documentLock);
    }

    QLabel* direction(int index)
    {
        QLabel* labels[] = {controller->topLabel, controller->rightLabel, controller->bottomLabel,
                            controller->leftLabel};
        return labels[index];
    }

    MenuObject document;
    std::mutex documentLock;
    std::unique_ptr<QLOverlayWindowController> controller;
};

struct DisplayCase {
    const char* what;
    int finger, node, leaf, state;
    // The item label's text, or null when the four direction labels show
    // these texts instead.
    const char* item;
    const char* directions[4];
    bool contextPicture;
    int highlighted;   // direction drawn orange, -1 for none
};

} // namespace

TEST_F(OverlayDisplay, DisplaysFollowFingerNodeLeafAndState)
{
    const DisplayCase cases[] = {
        {"host's menu context", 99, 99, 99, 1, "Menu Context", {}, true, -1},
        {"context while highlighting", 99, 99, 2, 3, "Menu Context", {}, true, 2},
        {"nodes of one finger", 0, 99, 99, 1, nullptr, {"N0", "N1", "N2", "N3"}, false, -1},
        {"leaves of a node", 0, 2, 99, 1, nullptr, {"L20", "L21", "L22", "L23"}, false, -1},
        {"highlighted bottom leaf", 0, 2, 2, 3, nullptr, {"L20", "L21", "L22", "L23"}, false, 2},
        {"highlighted left node leaf", 0, 3, 3, 3, nullptr, {"L30", "L31", "L32", "L33"}, false, 3},
        {"highlight without a leaf", 0, 2, 99, 3, nullptr, {"L20", "L21", "L22", "L23"}, false, -1},
        {"executed item", 0, 1, 3, 4, "L13", {}, true, -1},
        {"started item", 0, 2, 0, 1, "L20", {}, true, -1},
        {"item of a missing menu", 1, 0, 0, 4, "oops", {}, true, -1},
        {"nodes of a missing menu", 1, 99, 99, 0, nullptr, {"oops", "oops", "oops", "oops"}, false, -1},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.what);
        controller->ShowOverlay(c.finger, c.node, c.leaf, c.state);
        EXPECT_TRUE(controller->window()->isVisible());
        EXPECT_DOUBLE_EQ(controller->contentOpacity(), QLOverlayWindowController::kShownOpacity);
        EXPECT_FALSE(controller->overlayImageView->isVisible());
        EXPECT_EQ(controller->contextImageView->isVisible(), c.contextPicture);
        EXPECT_EQ(controller->menuImageView->isVisible(), !c.contextPicture);
        EXPECT_EQ(controller->itemLabel->isVisible(), c.item != nullptr);
        if (c.item != nullptr) {
            EXPECT_EQ(controller->itemLabel->text().toStdString(), c.item);
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(direction(i)->isVisible(), c.item == nullptr) << i;
            if (c.item == nullptr) {
                EXPECT_EQ(direction(i)->text().toStdString(), c.directions[i]) << i;
            }
            QColor expected = i == c.highlighted ? QLOverlayWindowController::highlightLabelColor()
                                                 : QLOverlayWindowController::normalLabelColor();
            EXPECT_EQ(direction(i)->palette().color(QPalette::WindowText), expected) << i;
        }
    }
}

TEST_F(OverlayDisplay, ACancelFadesOutOverHalfASecondAndCloses)
{
    controller->ShowOverlay(99, 99, 99, 1);
    ASSERT_TRUE(controller->window()->isVisible());
    QElapsedTimer clock;
    clock.start();
    controller->ShowOverlay(0, 2, 1, 2);
    // Fading, not closed at once: the content's opacity runs to 0 over 0.5 s.
    EXPECT_TRUE(controller->window()->isVisible());
    auto* fade = controller->findChild<QPropertyAnimation*>();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 500);
    EXPECT_EQ(fade->endValue().toDouble(), 0.0);
    EXPECT_TRUE(pumpUntil([&] { return !controller->window()->isVisible(); }, 1500));
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), 475);
    EXPECT_DOUBLE_EQ(controller->contentOpacity(), 0.0);
}

TEST_F(OverlayDisplay, ADisplayDuringTheFadeKeepsTheWindowOpen)
{
    controller->ShowOverlay(0, 99, 99, 1);
    controller->ShowOverlay(99, 99, 99, 2);
    pumpFor(250);
    controller->ShowOverlay(0, 1, 99, 1);
    pumpFor(800);
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_DOUBLE_EQ(controller->contentOpacity(), QLOverlayWindowController::kShownOpacity);
    EXPECT_EQ(controller->topLabel->text().toStdString(), "L10");
}

TEST_F(OverlayDisplay, AnImageTakesTheWindowAndANullImageFadesItOut)
{
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    controller->ShowOverlayImage(picture);
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(controller->window()->size(), QSize(64, 48));
    EXPECT_TRUE(controller->overlayImageView->isVisible());
    for (QLabel* hidden : {controller->contextImageView, controller->menuImageView, controller->itemLabel,
                           controller->topLabel, controller->rightLabel, controller->bottomLabel,
                           controller->leftLabel})
        EXPECT_FALSE(hidden->isVisible());
    controller->ShowOverlayImage(QImage());
    EXPECT_TRUE(pumpUntil([&] { return !controller->window()->isVisible(); }, 1500));
}

TEST(OverlayPlacement, CentresOnTheFrontWindowOrTheScreenCorner)
{
    QueloDisplayBounds front{100, 200, 800, 600};
    EXPECT_EQ(QLOverlayWindowController::placedTopLeft(&front, QSize(320, 320)), QPoint(340, 340));
    QueloDisplayBounds second{1920, 0, 1280, 1024};
    EXPECT_EQ(QLOverlayWindowController::placedTopLeft(&second, QSize(64, 48)), QPoint(2528, 488));
    EXPECT_EQ(QLOverlayWindowController::placedTopLeft(nullptr, QSize(320, 320)), QPoint(-160, -160));
}
