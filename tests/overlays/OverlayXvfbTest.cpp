// The directional-menu overlay on a private X server, with and without a
// compositing manager: where it goes, what reaches the screen, and that it
// never takes the focus.
#include "MenuObject.h"
#include "QLOverlayWindowController.h"
#include "QtTestApplication.h"
#include "QueloServer.h"
#include "TransparentWindow.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>

// Last: Xlib's macros clash with names in the headers above.
#include "OverlayXSupport.h"

using namespace QueloOverlayTest;
using QueloQtTest::pumpUntil;

namespace {

const unsigned kFrontPid = 4242;
const unsigned long kFrontColour = 0x3366cc;
const unsigned long kYellow = 0xfffa00;
const unsigned long kOrange = 0xff6400;

const char kDocument[] = R"([ { "nodes": [
  { "label": "WWWW", "children": [] }, { "label": "WWWW", "children": [] },
  { "label": "Draw", "children": [ {"label": "MMMM"}, {"label": "MMMM"}, {"label": "MMMM"}, {"label": "MMMM"} ] },
  { "label": "WWWW", "children": [] } ] } ])";

class OverlayOnX11 : public WhiteScreenOnX11 {
protected:
    void SetUp() override
    {
        WhiteScreenOnX11::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(document.LoadData(kDocument, std::strlen(kDocument)));
        QueloServer::sharedServer().updatePID(kFrontPid);
        controller = std::make_unique<QLOverlayWindowController>(document, documentLock);
    }

    void TearDown() override
    {
        controller.reset();
        WhiteScreenOnX11::TearDown();
    }

    QRect onScreen(QLabel* label) { return QRect(label->mapToGlobal(QPoint(0, 0)), label->size()); }

    MenuObject document;
    std::mutex documentLock;
    std::unique_ptr<QLOverlayWindowController> controller;
};

} // namespace

TEST_P(OverlayOnX11, CentresOnTheFrontProcessLargestWindow)
{
    PlainWindow small(display, QRect(50, 60, 200, 100), kFrontColour, kFrontPid);
    PlainWindow large(display, QRect(500, 200, 400, 300), kFrontColour, kFrontPid);
    PlainWindow other(display, QRect(0, 0, 1200, 780), kWhite, kFrontPid + 1);
    PlainWindow front(display, QRect(700, 600, 100, 50), kFrontColour, kFrontPid);
    controller->ShowOverlay(99, 99, 99, 1);
    QSize size = controller->window()->size();
    QPoint expected(700 - size.width() / 2, 350 - size.height() / 2);
    EXPECT_TRUE(pumpUntil([&] { return controller->window()->geometry().topLeft() == expected; }, 2000))
        << controller->window()->geometry().x() << "," << controller->window()->geometry().y();
}

TEST_P(OverlayOnX11, LabelsReachTheScreenInTheirColoursAndTheFocusStays)
{
    PlainWindow front(display, QRect(340, 140, 600, 500), kFrontColour, kFrontPid);
    front.focus();
    ASSERT_EQ(focusOf(display), front.id());

    controller->ShowOverlay(0, 2, 2, 3);
    QRect bottom = onScreen(controller->bottomLabel);
    QRect top = onScreen(controller->topLabel);
    EXPECT_TRUE(pumpUntil([&] { return pixelsNear(display, bottom, kOrange) > 20; }, 3000));
    EXPECT_TRUE(pumpUntil([&] { return pixelsNear(display, top, kYellow) > 20; }, 3000));
    EXPECT_EQ(pixelsNear(display, top, kOrange), 0);
    EXPECT_EQ(pixelsNear(display, bottom, kYellow), 0);
    // The window's corner lies outside the menu's disc: the front window
    // shows through, not black.
    QPoint corner = controller->window()->geometry().topLeft() + QPoint(2, 2);
    EXPECT_EQ(pixelAt(display, corner.x(), corner.y()), static_cast<long>(kFrontColour));

    controller->window()->activateWindow();
    QueloQtTest::pumpFor(100);
    EXPECT_EQ(focusOf(display), front.id());

    controller->ShowOverlay(0, 2, 2, 2);
    QPoint centre = controller->window()->geometry().center();
    EXPECT_TRUE(pumpUntil([&] { return !ownWindowCovers(display, centre.x(), centre.y()); }, 2000));
    EXPECT_EQ(focusOf(display), front.id());
}

INSTANTIATE_TEST_SUITE_P(Compositing, OverlayOnX11, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });
