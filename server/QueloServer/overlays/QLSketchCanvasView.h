#pragma once

#include "QLSketchSegment.h"

#include <QImage>
#include <QLineF>
#include <QPen>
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
    // points, as needing display. A segment that leaves the canvas by more
    // than its pen is cut at that reach first.
    void drawLineWithPenSize_(const QLSketchSegment& segment);

    // Cuts the line to the part inside bounds; false when none is.
    static bool clipLine(QLineF& line, const QRectF& bounds);

    // What the strokes cover so far: a window without a compositing manager
    // is shaped to it, since its clear parts would show black.
    const QRegion& drawnRegion() const { return drawn; }
    bool hasDrawing() const { return !drawn.isEmpty(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void addCovered(const QLSketchSegment& segment, const QLineF& line);
    void markDirty(const QPoint& from, const QPoint& to);
    static QPen penOf(const QLSketchSegment& segment);
    void _initBitmapContext();
    void _destroyBitmapContext();

    QImage _bitmapLayer;
    QRegion drawn;
};
