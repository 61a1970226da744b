#pragma once

#include <mutex>

class MenuObject;

// The directional-menu overlay over the front application. Any thread may
// call these; ShowOverlay and setDimensions hand their work to the main
// thread without waiting, in the order of the calls.
namespace Overlay {

// Replaces the menu document the labels come from; false when the bytes do
// not parse. Runs on the calling thread under the document's own lock.
bool loadMenuData(const char* bytes, unsigned long length);
// finger, node, leaf: 0-3 or 99 for none; state: 0 none, 1 start, 2 cancel
// (fades the overlay out), 3 highlight, 4 execute.
void ShowOverlay(int finger, int node, int leaf, int state);
// Centres the overlay again on the front application's largest window.
void setDimensions();

// The process-wide menu document the labels come from, and its lock, held
// while a document is loaded and while the main thread reads labels. The
// lock is a leaf: nothing else is locked while it is held.
MenuObject& MarkingMenu();
std::mutex& MarkingMenuLock();

} // namespace Overlay
