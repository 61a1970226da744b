#pragma once

#include "QLSketchSegment.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class TransparentWindow;
class QLSketchCanvasView;
class QLSketchProxyObject;
struct QueloSketchState;

// The screen sketch overlays of all tablets: each tablet that has
// authenticated gets a click-through window over the screen in which its
// strokes appear live, in a colour of its own, until the drawing ends. Every
// operation may be called from any thread unless said otherwise; the window
// work goes to the GUI thread without waiting, in the order of the calls.
// The lock is innermost: nothing else is locked while it is held.
class QueloSketchServer {
public:
    // Alpha, red, green, blue.
    struct SketchColor {
        uint8_t alpha;
        uint8_t red;
        uint8_t green;
        uint8_t blue;
    };

    // One tablet's overlay.
    struct ConnectionOverlay {
        // Made, used and deleted on the GUI thread; none until it is made.
        TransparentWindow* window = nullptr;
        QLSketchCanvasView* canvas = nullptr;
        std::unique_ptr<QLSketchProxyObject> proxy;
        int64_t deviceWidth = 0;
        int64_t deviceHeight = 0;
        double regionWidth = 0;
        double regionHeight = 0;
        double regionCentreX = 0;
        double regionCentreY = 0;
        bool penUp = true;
        int64_t lastPointX = 0;
        int64_t lastPointY = 0;
        SketchColor color{};
        // What waits for the GUI thread: the latest drawing start or end,
        // then the segments drawn since, oldest first; one pass is on its
        // way there while drawPosted is set.
        enum class CanvasChange { Unchanged, Start, End };
        CanvasChange pendingCanvas = CanvasChange::Unchanged;
        std::deque<QLSketchSegment> pendingSegments;
        bool drawPosted = false;

        ConnectionOverlay();
        ~ConnectionOverlay();
        ConnectionOverlay(ConnectionOverlay&&) noexcept;
        ConnectionOverlay& operator=(ConnectionOverlay&&) noexcept;
    };

    static constexpr int kPaletteSize = 7;
    static const SketchColor kPalette[kPaletteSize];
    // The point that lifts the pen.
    static constexpr int32_t kPenUpCoordinate = 9999;
    static constexpr float kPenSize = 3.0f;
    // Segments waiting for the GUI thread, per tablet; past it the oldest go.
    static constexpr std::size_t kMaxPendingSegments = 2048;

    // windowMaker is what the tablet's proxy calls on the GUI thread to have
    // its window made; by default this server's createNewConnectionOverlay.
    explicit QueloSketchServer(std::function<void(unsigned)> windowMaker = {});
    ~QueloSketchServer();

    QueloSketchServer(const QueloSketchServer&) = delete;
    QueloSketchServer& operator=(const QueloSketchServer&) = delete;

    bool initNewConnectionOverlay(unsigned deviceId);
    // GUI thread.
    bool createNewConnectionOverlay(unsigned deviceId);
    bool initNewConnectionSketch(unsigned deviceId, int32_t deviceWidth, int32_t deviceHeight);
    void sketch(unsigned deviceId, int32_t x, int32_t y);
    bool uninitConnectionSketch(unsigned deviceId);
    bool uninitNewConnectionOverlay(unsigned deviceId);
    // The screen area, from the top-left corner of the screen, that the
    // tablet's last screenshot showed.
    bool updateDeviceOverlayCenter(unsigned deviceId, unsigned x, unsigned y, unsigned width, unsigned height);
    bool redrawOverlays();

    // The tablet's colour; false while it has no window.
    bool colorOf(unsigned deviceId, SketchColor& color);
    // GUI thread: the tablet's window, null while it has none.
    TransparentWindow* windowOf(unsigned deviceId);

    // A point of the tablet's drawing area on the screen region; false while
    // the drawing area is empty. Clamped far outside any screen before it is
    // made whole.
    static bool mapPoint(const ConnectionOverlay& overlay, int32_t x, int32_t y, int64_t& screenX, int64_t& screenY);

private:
    std::shared_ptr<QueloSketchState> state;
};
