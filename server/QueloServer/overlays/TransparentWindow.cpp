#include "TransparentWindow.h"

#include <QMouseEvent>

TransparentWindow::TransparentWindow(const QRect& contentRect)
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    if (!contentRect.isEmpty())
        setGeometry(contentRect);
}

void TransparentWindow::setIgnoresMouseEvents(bool ignores)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    setWindowFlag(Qt::WindowTransparentForInput, ignores);
}

void TransparentWindow::mousePressEvent(QMouseEvent* event)
{
    initialLocation = event->globalPosition() - QPointF(frameGeometry().topLeft());
}

void TransparentWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    move((event->globalPosition() - initialLocation).toPoint());
}
