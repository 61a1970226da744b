#pragma once

#include "QLSketchSegment.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

// The drawing surface of a tablet's sketch window: origin top-left, y growing
// downwards. The strokes go into an off-screen layer made with the canvas, so
// the first segment of a drawing is kept too. GUI thread only.
class QLSketchCanvasView : public QWidget {
public:
    explicit QLSketchCanvasView(const QRect& frame, QWidget* parent = nullptr);
    ~QLSketchCanvasView() override;

    // Draws the segment into the layer and marks its rectangle, grown by 5
    // points, as needing display.
    void drawLineWithPenSize_(const QLSketchSegment& segment);

    // What the strokes cover so far: a window without a compositing manager
    // is shaped to it, since its clear parts would show black.
    const QRegion& drawnRegion() const { return drawn; }
    bool hasDrawing() const { return !drawn.isEmpty(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _initBitmapContext();
    void _destroyBitmapContext();

    QImage _bitmapLayer;
    QRegion drawn;
};
