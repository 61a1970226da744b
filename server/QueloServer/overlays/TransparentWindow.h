#pragma once

#include <QPointF>
#include <QWidget>

// A frameless, clear, shadowless window that floats above ordinary windows
// and never takes the input focus: on X11 a focused overlay would become the
// front application and receive the synthetic keys meant for it. The user may
// drag it by its background unless its owner lets the mouse pass through.
// GUI thread only.
class TransparentWindow : public QWidget {
public:
    // An empty rectangle leaves the window for its user to size.
    explicit TransparentWindow(const QRect& contentRect = QRect());

    // Clicks and drags go to the windows below. Called before the window is
    // shown: changing window flags hides a shown window.
    void setIgnoresMouseEvents(bool ignores);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Offset of the last press from the window's origin, in screen coordinates.
    QPointF initialLocation;
};
