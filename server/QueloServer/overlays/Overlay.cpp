// The directional-menu overlay's entry points: the document is loaded on the
// calling thread, displays go to the GUI thread. Only the latest display
// matters, so calls made while the GUI thread is busy collapse into one pass
// there, however many they are.
#include "Overlay.h"

#include "MenuObject.h"
#include "OverlayRecording.h"
#include "QLOverlayWindowController.h"
#include "QueloGuiThread.h"

#include <optional>

namespace {

struct MenuDisplay {
    int finger;
    int node;
    int leaf;
    int state;
};

// What waits for the GUI thread: the latest display, and whether the window
// is to be placed again; one pass is on its way while posted is set.
struct PendingMenuWork {
    std::mutex lock;
    std::optional<MenuDisplay> display;
    bool place = false;
    bool posted = false;
};

PendingMenuWork& pending()
{
    static auto* work = new PendingMenuWork;
    return *work;
}

// Made once, on the GUI thread, at its first use; lives until the process ends.
QLOverlayWindowController& menuController()
{
    static auto* controller = new QLOverlayWindowController(Overlay::MarkingMenu(), Overlay::MarkingMenuLock());
    return *controller;
}

void runPending()
{
    std::optional<MenuDisplay> display;
    bool place = false;
    {
        std::lock_guard<std::mutex> guard(pending().lock);
        display.swap(pending().display);
        place = pending().place;
        pending().place = false;
        pending().posted = false;
    }
    // A display places the window itself; placing depends only on the front
    // window, so doing it last ends where the calls' order would.
    if (display)
        menuController().ShowOverlay(display->finger, display->node, display->leaf, display->state);
    if (place)
        menuController().setDimensions();
}

// Under the pending lock. Without a GUI thread nothing is kept for one.
void postPending()
{
    if (pending().posted)
        return;
    pending().posted = QueloGuiThread::post(runPending);
    if (!pending().posted) {
        pending().display.reset();
        pending().place = false;
    }
}

} // namespace

MenuObject& Overlay::MarkingMenu()
{
    static auto* document = new MenuObject;
    return *document;
}

std::mutex& Overlay::MarkingMenuLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

bool Overlay::loadMenuData(const char* bytes, unsigned long length)
{
    std::string_view text = bytes == nullptr ? std::string_view() : std::string_view(bytes, length);
    OverlayRecording::record("Overlay::loadMenuData", {static_cast<long long>(length)}, text);
    std::lock_guard<std::mutex> guard(MarkingMenuLock());
    // Absent bytes read as an empty text, which does not parse.
    return MarkingMenu().LoadData(bytes == nullptr ? "" : bytes, text.size());
}

void Overlay::ShowOverlay(int finger, int node, int leaf, int state)
{
    OverlayRecording::record("Overlay::ShowOverlay", {finger, node, leaf, state});
    std::lock_guard<std::mutex> guard(pending().lock);
    pending().display = MenuDisplay{finger, node, leaf, state};
    postPending();
}

void Overlay::setDimensions()
{
    OverlayRecording::record("Overlay::setDimensions", {});
    std::lock_guard<std::mutex> guard(pending().lock);
    pending().place = true;
    postPending();
}
