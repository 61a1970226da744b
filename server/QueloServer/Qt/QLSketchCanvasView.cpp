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

QPoint toPoint(int64_t x, int64_t y)
{
    // The sketch server clamps far inside int; this keeps the cast defined.
    auto narrow = [](int64_t value) {
        return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN / 2, INT32_MAX / 2));
    };
    return QPoint(narrow(x), narrow(y));
}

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
    QPoint from = toPoint(segment.fromX, segment.fromY);
    QPoint to = toPoint(segment.toX, segment.toY);
    if (!_bitmapLayer.isNull()) {
        QPainter painter(&_bitmapLayer);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color(segment.red, segment.green, segment.blue, segment.alpha);
        painter.setPen(QPen(color, segment.penSize, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(from, to);

        QPainterPath line(from);
        line.lineTo(to);
        QPainterPathStroker stroker;
        stroker.setWidth(segment.penSize + 2);
        stroker.setCapStyle(Qt::RoundCap);
        QRegion covered(stroker.createStroke(line).toFillPolygon().toPolygon());
        drawn += covered.isEmpty() ? QRegion(QRect(from, QSize(1, 1))) : covered;
    }
    QRect dirty = QRect(from, QSize(1, 1)).united(QRect(to, QSize(1, 1)));
    update(dirty.adjusted(-kDirtyMargin, -kDirtyMargin, kDirtyMargin, kDirtyMargin));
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
