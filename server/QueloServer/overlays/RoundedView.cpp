#include "RoundedView.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

namespace {
// Black at 45 % opacity.
const QColor kFill = QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.45f);
} // namespace

RoundedView::RoundedView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

QRegion RoundedView::roundedRegion(const QSize& size)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kCornerRadius, kCornerRadius);
    return QRegion(path.toFillPolygon().toPolygon());
}

void RoundedView::paintEvent(QPaintEvent*)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, kFill);
}
