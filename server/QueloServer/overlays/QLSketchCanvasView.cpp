#include "QLSketchCanvasView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cstdint>

namespace {

// The part of the screen that a segment changes, with room for antialiasing.
const int kDirtyMargin = 5;

} // namespace

QLSketchCanvasView::QLSketchCanvasView(const QRect& frame, QWidget* parent)
    : QWidget(parent)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _initBitmapContext();
    update();
}

QLSketchCanvasView::~QLSketchCanvasView()
{
    _destroyBitmapContext();
}

void QLSketchCanvasView::_initBitmapContext()
{
    _destroyBitmapContext();
    if (width() <= 0 || height() <= 0)
        return;
    _bitmapLayer = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    _bitmapLayer.fill(Qt::transparent);
}

void QLSketchCanvasView::_destroyBitmapContext()
{
    _bitmapLayer = QImage();
}

void QLSketchCanvasView::drawLineWithPenSize_(const QLSketchSegment& segment)
{
    QLineF line(QPointF(static_cast<double>(segment.fromX), static_cast<double>(segment.fromY)),
                QPointF(static_cast<double>(segment.toX), static_cast<double>(segment.toY)));
    // Qt's rasteriser and region code misbehave, and leak, on coordinates
    // far off the canvas: only the part that can touch it is drawn.
    double margin = static_cast<double>(segment.penSize) + 1.0;
    QRectF reach = QRectF(rect()).adjusted(-margin, -margin, margin, margin);
    bool inside = reach.contains(line.p1()) && reach.contains(line.p2());
    if (!inside && !clipLine(line, reach))
        return;
    if (!_bitmapLayer.isNull()) {
        QPainter painter(&_bitmapLayer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(penOf(segment));
        painter.drawLine(line);
        addCovered(segment, line);
    }
    markDirty(line.p1().toPoint(), line.p2().toPoint());
}

void QLSketchCanvasView::addCovered(const QLSketchSegment& segment, const QLineF& line)
{
    QPainterPath path(line.p1());
    path.lineTo(line.p2());
    QPainterPathStroker stroker;
    stroker.setWidth(segment.penSize + 2);
    stroker.setCapStyle(Qt::RoundCap);
    QRegion covered(stroker.createStroke(path).toFillPolygon().toPolygon());
    drawn += covered.isEmpty() ? QRegion(QRect(line.p1().toPoint(), QSize(1, 1))) : covered;
}

void QLSketchCanvasView::markDirty(const QPoint& from, const QPoint& to)
{
    QRect dirty = QRect(from, QSize(1, 1)).united(QRect(to, QSize(1, 1)));
    update(dirty.adjusted(-kDirtyMargin, -kDirtyMargin, kDirtyMargin, kDirtyMargin));
}

QPen QLSketchCanvasView::penOf(const QLSketchSegment& segment)
{
    QColor color(segment.red, segment.green, segment.blue, segment.alpha);
    return QPen(color, segment.penSize, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Liang-Barsky: false when no part of the line lies in the rectangle.
bool QLSketchCanvasView::clipLine(QLineF& line, const QRectF& bounds)
{
    double x0 = line.x1();
    double y0 = line.y1();
    double dx = line.dx();
    double dy = line.dy();
    double enter = 0.0;
    double leave = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - bounds.left(), bounds.right() - x0, y0 - bounds.top(), bounds.bottom() - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0.0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        if (enter > leave)
            return false;
    }
    line = QLineF(x0 + enter * dx, y0 + enter * dy, x0 + leave * dx, y0 + leave * dy);
    return true;
}

void QLSketchCanvasView::paintEvent(QPaintEvent* event)
{
    if (_bitmapLayer.isNull())
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setClipRect(event->rect());
    painter.drawImage(QRect(QPoint(0, 0), size()), _bitmapLayer);
}
