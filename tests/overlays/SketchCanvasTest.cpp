// A tablet's drawing surface on Qt offscreen: segments that reach far off the
// canvas draw what a near one would, and leave nothing behind in Qt.
#include "HeapInUse.h"
#include "QLSketchCanvasView.h"
#include "QtTestApplication.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const QRect kCanvas(0, 0, 400, 300);
const int64_t kFar = 10000000;

QLSketchSegment segment(int64_t fromX, int64_t fromY, int64_t toX, int64_t toY)
{
    return QLSketchSegment{255, 0, 0, 255, 3.0f, fromX, fromY, toX, toY};
}

QImage drawnImage(const std::vector<QLSketchSegment>& segments, QRegion* region = nullptr)
{
    QLSketchCanvasView canvas(kCanvas);
    for (const QLSketchSegment& one : segments)
        canvas.drawLineWithPenSize_(one);
    if (region != nullptr)
        *region = canvas.drawnRegion();
    return canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

int paintedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) != 0 ? 1 : 0;
    return count;
}

class SketchCanvas : public QueloQtTest::OffscreenTest {};

struct FarCase {
    const char* what;
    QLSketchSegment far;
    // The same line between points just past the canvas's edges.
    QLSketchSegment near;
};

} // namespace

TEST_F(SketchCanvas, ASegmentFarOffTheCanvasDrawsWhatItsVisiblePartWould)
{
    const FarCase cases[] = {
        {"across", segment(-kFar, 150, kFar, 150), segment(-20, 150, 420, 150)},
        {"down", segment(200, kFar, 200, -kFar), segment(200, 320, 200, -20)},
        {"diagonal", segment(-kFar, -kFar, kFar, kFar), segment(-20, -20, 320, 320)},
        {"from inside", segment(100, 100, 100 - kFar, 100 + kFar), segment(100, 100, -20, 220)},
    };
    for (const FarCase& c : cases) {
        SCOPED_TRACE(c.what);
        QRegion region;
        QImage far = drawnImage({c.far}, &region);
        QImage near = drawnImage({c.near});
        ASSERT_GT(paintedPixels(near), 100);
        EXPECT_EQ(paintedPixels(far), paintedPixels(near));
        EXPECT_EQ(far, near);
        // The window is shaped to this region: it stays by the canvas.
        EXPECT_TRUE(kCanvas.adjusted(-10, -10, 10, 10).contains(region.boundingRect())) << region.boundingRect().x()
            << "," << region.boundingRect().y() << " " << region.boundingRect().width() << "x"
            << region.boundingRect().height();
    }
}

TEST_F(SketchCanvas, FarSegmentsDrawOnlyWhereTheyCross)
{
    const std::vector<QLSketchSegment> misses = {segment(-kFar, -kFar, kFar, -kFar + 1),
                                                 segment(kFar, -kFar, kFar - 1, kFar), segment(-kFar, 400, 200, kFar)};
    QRegion region;
    EXPECT_EQ(paintedPixels(drawnImage(misses, &region)), 0);
    EXPECT_TRUE(region.isEmpty());

    std::vector<QLSketchSegment> all = misses;
    all.push_back(segment(-kFar, -kFar, kFar, kFar));
    all.push_back(segment(kFar, 300 - kFar, 300 - kFar, kFar));
    QImage crossed = drawnImage(all, &region);
    EXPECT_TRUE(kCanvas.adjusted(-10, -10, 10, 10).contains(region.boundingRect()));
    EXPECT_EQ(crossed, drawnImage({segment(-20, -20, 320, 320), segment(320, -20, -20, 320)}));
}

TEST_F(SketchCanvas, FarSegmentsLeaveNoMemoryBehind)
{
    auto drawMany = [](int64_t reach) {
        QLSketchCanvasView canvas(kCanvas);
        for (int i = 0; i < 200; ++i) {
            canvas.drawLineWithPenSize_(segment(-reach, -reach + i, reach, reach - i));
            canvas.drawLineWithPenSize_(segment(reach - i, -reach, -reach + i, reach));
        }
    };
    // Qt's caches are filled by a first drawing of the same shape.
    drawMany(1000);
    drawMany(kFar);
    long long before = QueloTest::heapInUse();
    drawMany(kFar);
    // Each far diagonal used to keep about 600 bytes inside Qt.
    EXPECT_LT(QueloTest::heapInUse() - before, 32 * 1024);
}

TEST(SketchCanvasClip, LinesAreCutAtTheRectangle)
{
    struct ClipCase {
        const char* what;
        QLineF line;
        bool kept;
        QLineF cut;
    };
    const QRectF bounds(0, 0, 100, 50);
    const ClipCase cases[] = {
        {"inside", QLineF(10, 10, 90, 40), true, QLineF(10, 10, 90, 40)},
        {"across", QLineF(-100, 25, 200, 25), true, QLineF(0, 25, 100, 25)},
        {"backwards", QLineF(200, 25, -100, 25), true, QLineF(100, 25, 0, 25)},
        {"corner to corner", QLineF(-50, -25, 150, 75), true, QLineF(0, 0, 100, 50)},
        {"above", QLineF(-10, -1, 110, -1), false, QLineF()},
        {"a point outside", QLineF(120, 10, 120, 10), false, QLineF()},
        {"past a corner", QLineF(90, -20, 130, 20), false, QLineF()},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.what);
        QLineF line = c.line;
        ASSERT_EQ(QLSketchCanvasView::clipLine(line, bounds), c.kept);
        if (c.kept) {
            EXPECT_NEAR(line.x1(), c.cut.x1(), 1e-9);
            EXPECT_NEAR(line.y1(), c.cut.y1(), 1e-9);
            EXPECT_NEAR(line.x2(), c.cut.x2(), 1e-9);
            EXPECT_NEAR(line.y2(), c.cut.y2(), 1e-9);
        }
    }
}
