// The directional-menu overlay's entry points: the document is loaded on the
// calling thread, every display goes to the GUI thread in the order of the
// calls.
#include "Overlay.h"

#include "MenuObject.h"
#include "OverlayRecording.h"
#include "QLOverlayWindowController.h"
#include "QueloGuiThread.h"

namespace {

// Made once, on the GUI thread, at its first use; lives until the process ends.
QLOverlayWindowController& menuController()
{
    static auto* controller = new QLOverlayWindowController(Overlay::MarkingMenu(), Overlay::MarkingMenuLock());
    return *controller;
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
    std::string text = bytes == nullptr ? std::string() : std::string(bytes, length);
    OverlayRecording::record("Overlay::loadMenuData", {static_cast<long long>(length)}, text);
    std::lock_guard<std::mutex> guard(MarkingMenuLock());
    return MarkingMenu().LoadData(text.data(), text.size());
}

void Overlay::ShowOverlay(int finger, int node, int leaf, int state)
{
    OverlayRecording::record("Overlay::ShowOverlay", {finger, node, leaf, state});
    QueloGuiThread::post([finger, node, leaf, state] { menuController().ShowOverlay(finger, node, leaf, state); });
}

void Overlay::setDimensions()
{
    OverlayRecording::record("Overlay::setDimensions", {});
    QueloGuiThread::post([] { menuController().setDimensions(); });
}
