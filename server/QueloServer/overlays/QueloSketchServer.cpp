#include "QueloSketchServer.h"

#include "Linux/QueloCompositorX11.h"
#include "Linux/QueloWindowListX11.h"
#include "QLSketchCanvasView.h"
#include "QLSketchProxyObject.h"
#include "QueloCommon.h"
#include "QueloGuiThread.h"
#include "TransparentWindow.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

// Shared with the work posted to the GUI thread, which may run after the
// server is gone: it then finds no tablet and does nothing.
struct QueloSketchState {
    std::recursive_mutex lock;
    std::map<unsigned, QueloSketchServer::ConnectionOverlay> overlays;
    // Device ids in the order their windows were made.
    std::vector<unsigned> windowOrder;
    uint32_t nextColor = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    bool raisePosted = false;
    std::function<void(unsigned)> windowMaker;

    QueloSketchServer::ConnectionOverlay* find(unsigned deviceId)
    {
        auto found = overlays.find(deviceId);
        return found == overlays.end() ? nullptr : &found->second;
    }
};

using State = std::shared_ptr<QueloSketchState>;

namespace {

// Far outside any screen, and well inside what the drawing takes.
const double kMaxScreenCoordinate = 1.0e7;

void deleteWindow(TransparentWindow* window)
{
    if (QCoreApplication::instance() == nullptr)
        return;   // widgets outlive no application: left to the process's end
    if (QueloGuiThread::isGuiThread())
        delete window;
    else
        QueloGuiThread::post([window] { delete window; });
}

// Without a compositing manager the clear parts of the window would show
// black: it is shaped to the strokes.
void shapeWindow(QueloSketchServer::ConnectionOverlay& overlay)
{
    if (overlay.window == nullptr || overlay.canvas == nullptr)
        return;
    if (QueloCompositorX11::isActive())
        overlay.window->clearMask();
    else if (overlay.canvas->hasDrawing())
        overlay.window->setMask(overlay.canvas->drawnRegion());
}

void makeWindow(const State& state, unsigned deviceId)
{
    // Widgets exist only on the GUI thread of an application.
    if (!QueloGuiThread::isGuiThread())
        return;
    std::lock_guard<std::recursive_mutex> guard(state->lock);
    QueloSketchServer::ConnectionOverlay* overlay = state->find(deviceId);
    if (overlay == nullptr || overlay->window != nullptr)
        return;
    overlay->window = new TransparentWindow;
    overlay->window->setIgnoresMouseEvents(true);
    overlay->color = QueloSketchServer::kPalette[state->nextColor % QueloSketchServer::kPaletteSize];
    ++state->nextColor;
    state->windowOrder.push_back(deviceId);
}

// Under the lock, on the GUI thread.
void startCanvas(const State& state, QueloSketchServer::ConnectionOverlay* overlay)
{
    if (overlay->window == nullptr)
        return;
    QRect frame(0, 0, state->screenWidth, state->screenHeight);
    // Hidden until its first stroke: an empty window over the screen shows
    // black without a compositing manager.
    overlay->window->hide();
    overlay->window->clearMask();
    overlay->window->setGeometry(frame);
    delete overlay->canvas;
    overlay->canvas = new QLSketchCanvasView(frame, overlay->window);
    overlay->canvas->show();
}

// Under the lock, on the GUI thread.
void endCanvas(QueloSketchServer::ConnectionOverlay* overlay)
{
    if (overlay->window == nullptr)
        return;
    delete overlay->canvas;
    overlay->canvas = nullptr;
    overlay->window->hide();
    overlay->window->clearMask();
}

void drawPending(const State& state, unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(state->lock);
    QueloSketchServer::ConnectionOverlay* overlay = state->find(deviceId);
    if (overlay == nullptr)
        return;
    overlay->drawPosted = false;
    using CanvasChange = QueloSketchServer::ConnectionOverlay::CanvasChange;
    CanvasChange change = overlay->pendingCanvas;
    overlay->pendingCanvas = CanvasChange::Unchanged;
    std::deque<QLSketchSegment> segments;
    segments.swap(overlay->pendingSegments);
    // Starts and ends that came before the latest one were replaced by it.
    if (change == CanvasChange::Start)
        startCanvas(state, overlay);
    else if (change == CanvasChange::End)
        endCanvas(overlay);
    if (overlay->canvas == nullptr)
        return;
    for (const QLSketchSegment& segment : segments)
        overlay->canvas->drawLineWithPenSize_(segment);
    shapeWindow(*overlay);
}

// Under the lock: one pass on its way covers every change until it runs.
void postDrawing(const State& state, QueloSketchServer::ConnectionOverlay* overlay, unsigned deviceId)
{
    if (overlay->drawPosted)
        return;
    State shared = state;
    overlay->drawPosted = QueloGuiThread::post([shared, deviceId] { drawPending(shared, deviceId); });
}

// Every window that shows a drawing, in the order the windows were made.
void raiseAll(const State& state)
{
    std::lock_guard<std::recursive_mutex> guard(state->lock);
    state->raisePosted = false;
    for (unsigned deviceId : state->windowOrder) {
        QueloSketchServer::ConnectionOverlay* overlay = state->find(deviceId);
        if (overlay == nullptr || overlay->window == nullptr || overlay->canvas == nullptr ||
            !overlay->canvas->hasDrawing())
            continue;
        overlay->window->show();
        overlay->window->raise();
    }
}

} // namespace

QueloSketchServer::ConnectionOverlay::ConnectionOverlay() = default;
QueloSketchServer::ConnectionOverlay::~ConnectionOverlay() = default;
QueloSketchServer::ConnectionOverlay::ConnectionOverlay(ConnectionOverlay&&) noexcept = default;
QueloSketchServer::ConnectionOverlay& QueloSketchServer::ConnectionOverlay::operator=(ConnectionOverlay&&) noexcept =
    default;

const QueloSketchServer::SketchColor QueloSketchServer::kPalette[kPaletteSize] = {
    {255, 0, 0, 0},     // black
    {255, 0, 0, 255},   // blue
    {255, 255, 255, 0}, // yellow
    {255, 0, 255, 0},   // green
    {255, 255, 0, 0},   // red
    {255, 0, 255, 255}, // cyan
    {255, 255, 0, 255}, // magenta
};

QueloSketchServer::QueloSketchServer(std::function<void(unsigned)> windowMaker)
    : state(std::make_shared<QueloSketchState>())
{
    if (!windowMaker) {
        std::weak_ptr<QueloSketchState> weak = state;
        windowMaker = [weak](unsigned deviceId) {
            if (State alive = weak.lock())
                makeWindow(alive, deviceId);
        };
    }
    state->windowMaker = std::move(windowMaker);
    // The area that screenshots capture: the whole root window.
    QueloWindowListX11::rootSize(state->screenWidth, state->screenHeight);
}

QueloSketchServer::~QueloSketchServer()
{
    std::vector<TransparentWindow*> windows;
    {
        std::lock_guard<std::recursive_mutex> guard(state->lock);
        for (auto& [deviceId, overlay] : state->overlays) {
            if (overlay.window != nullptr)
                windows.push_back(overlay.window);
        }
        state->overlays.clear();
        state->windowOrder.clear();
    }
    for (TransparentWindow* window : windows)
        deleteWindow(window);
}

bool QueloSketchServer::initNewConnectionOverlay(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(state->lock);
    ConnectionOverlay& overlay = state->overlays[deviceId];
    overlay.proxy = std::make_unique<QLSketchProxyObject>(state->windowMaker);
    overlay.proxy->WM_REG_SKETCH_WIN_(deviceId);
    return true;
}

bool QueloSketchServer::createNewConnectionOverlay(unsigned deviceId)
{
    makeWindow(state, deviceId);
    return true;
}

bool QueloSketchServer::initNewConnectionSketch(unsigned deviceId, int32_t deviceWidth, int32_t deviceHeight)
{
    std::lock_guard<std::recursive_mutex> guard(state->lock);
    ConnectionOverlay* overlay = state->find(deviceId);
    if (overlay == nullptr)
        return true;
    overlay->deviceWidth = deviceWidth;
    overlay->deviceHeight = deviceHeight;
    overlay->penUp = true;
    // What waits belongs to the canvas being replaced.
    overlay->pendingSegments.clear();
    overlay->pendingCanvas = ConnectionOverlay::CanvasChange::Start;
    postDrawing(state, overlay, deviceId);
    return true;
}

void QueloSketchServer::sketch(unsigned deviceId, int32_t x, int32_t y)
{
    {
        std::lock_guard<std::recursive_mutex> guard(state->lock);
        ConnectionOverlay* overlay = state->find(deviceId);
        if (overlay == nullptr)
            return;
        if (x == kPenUpCoordinate && y == kPenUpCoordinate) {
            overlay->penUp = true;
            return;
        }
        int64_t screenX = 0;
        int64_t screenY = 0;
        if (!mapPoint(*overlay, x, y, screenX, screenY))
            return;
        if (overlay->penUp) {
            overlay->penUp = false;
            overlay->lastPointX = screenX;
            overlay->lastPointY = screenY;
            return;
        }
        const SketchColor& color = overlay->color;
        overlay->pendingSegments.push_back(QLSketchSegment{color.alpha, color.red, color.green, color.blue, kPenSize,
                                                           overlay->lastPointX, overlay->lastPointY, screenX,
                                                           screenY});
        if (overlay->pendingSegments.size() > kMaxPendingSegments)
            overlay->pendingSegments.pop_front();
        postDrawing(state, overlay, deviceId);
        overlay->lastPointX = screenX;
        overlay->lastPointY = screenY;
    }
    QueloCommon::preventSleepOrWakeUp();
    redrawOverlays();
}

bool QueloSketchServer::uninitConnectionSketch(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(state->lock);
    ConnectionOverlay* overlay = state->find(deviceId);
    if (overlay == nullptr)
        return true;
    overlay->penUp = true;
    overlay->pendingSegments.clear();
    overlay->pendingCanvas = ConnectionOverlay::CanvasChange::End;
    postDrawing(state, overlay, deviceId);
    return true;
}

bool QueloSketchServer::uninitNewConnectionOverlay(unsigned deviceId)
{
    TransparentWindow* window = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(state->lock);
        auto found = state->overlays.find(deviceId);
        if (found == state->overlays.end())
            return true;
        window = found->second.window;
        state->overlays.erase(found);
        auto& order = state->windowOrder;
        order.erase(std::remove(order.begin(), order.end(), deviceId), order.end());
    }
    if (window != nullptr)
        deleteWindow(window);
    return true;
}

bool QueloSketchServer::updateDeviceOverlayCenter(unsigned deviceId, unsigned x, unsigned y, unsigned width,
                                                  unsigned height)
{
    std::lock_guard<std::recursive_mutex> guard(state->lock);
    ConnectionOverlay* overlay = state->find(deviceId);
    if (overlay == nullptr)
        return true;
    overlay->regionCentreX = x + width * 0.5;
    overlay->regionCentreY = y + height * 0.5;
    overlay->regionWidth = width;
    overlay->regionHeight = height;
    return true;
}

bool QueloSketchServer::redrawOverlays()
{
    std::lock_guard<std::recursive_mutex> guard(state->lock);
    // One raise on its way covers every point until it runs.
    if (state->raisePosted)
        return true;
    state->raisePosted = true;
    State shared = state;
    QueloGuiThread::post([shared] { raiseAll(shared); });
    return true;
}

bool QueloSketchServer::colorOf(unsigned deviceId, SketchColor& color)
{
    std::lock_guard<std::recursive_mutex> guard(state->lock);
    ConnectionOverlay* overlay = state->find(deviceId);
    if (overlay == nullptr || overlay->window == nullptr)
        return false;
    color = overlay->color;
    return true;
}

TransparentWindow* QueloSketchServer::windowOf(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(state->lock);
    ConnectionOverlay* overlay = state->find(deviceId);
    return overlay == nullptr ? nullptr : overlay->window;
}

bool QueloSketchServer::mapPoint(const ConnectionOverlay& overlay, int32_t x, int32_t y, int64_t& screenX,
                                 int64_t& screenY)
{
    if (overlay.deviceWidth <= 0 || overlay.deviceHeight <= 0)
        return false;
    // Whole-number halves of the drawing area, as the tablet counts them.
    double mappedX = overlay.regionCentreX + overlay.regionWidth / static_cast<double>(overlay.deviceWidth) *
        static_cast<double>(x - overlay.deviceWidth / 2);
    double mappedY = overlay.regionCentreY + overlay.regionHeight / static_cast<double>(overlay.deviceHeight) *
        static_cast<double>(y - overlay.deviceHeight / 2);
    screenX = static_cast<int64_t>(std::clamp(mappedX, -kMaxScreenCoordinate, kMaxScreenCoordinate));
    screenY = static_cast<int64_t>(std::clamp(mappedY, -kMaxScreenCoordinate, kMaxScreenCoordinate));
    return true;
}
