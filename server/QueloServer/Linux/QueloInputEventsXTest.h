#pragma once

#include "Linux/QueloKeyboardMapX11.h"
#include "QueloServerPluginSystemInputEvents.h"

#include <X11/Xlib.h>

#include <map>
#include <mutex>
#include <set>

// Posts the system-input plug-in's events through XTest on a display
// connection of its own. X has no click counts and no pixel scrolling: the
// click state is dropped (clients count clicks by timing) and the wheel moves
// in clicks of buttons 4 (up) and 5 (down). A press of a button or key this
// poster already holds is not sent again, so what it records as held is what
// the server holds. The pointer keeps the fraction of its last move while
// nobody else has moved it. Whatever it still holds is released when it is
// destroyed. A batch of pointer motions alone is sent without waiting for X:
// the next pointer query on this connection is answered after them, and
// nothing else depends on them. Buttons and keys are waited for.
class QueloInputEventsXTest : public QueloServerPluginSystemInputEvents {
public:
    // Opens the display that DISPLAY names; without it (or without XTest)
    // every operation does nothing.
    QueloInputEventsXTest();
    ~QueloInputEventsXTest() override;

    QueloInputEventsXTest(const QueloInputEventsXTest&) = delete;
    QueloInputEventsXTest& operator=(const QueloInputEventsXTest&) = delete;

    bool isOpen() const { return display != nullptr; }

    QueloInputPoint pointerLocation() override;
    std::vector<QueloDisplayBounds> displayBounds() override;
    void moveMouse(QueloInputPoint target, bool leftDragged) override;
    void mouseButton(QueloMouseButton button, bool down, int clickState) override;
    void scrollWheel(int clicks) override;
    void key(QueloSystemKey key, bool down) override;
    void character(char16_t unit, bool down) override;
    void flush() override;

private:
    bool openDisplay();
    void pressButton(unsigned button, bool down);
    void pressKey(KeyCode code, bool down);
    void releaseAll();
    void watchScreenChanges();
    void takeScreenChanges();

    std::mutex lock;
    Display* display = nullptr;
    QueloKeyboardMapX11 keyboard;
    std::set<unsigned> buttonsDown;
    std::set<KeyCode> keysDown;
    std::map<char16_t, KeyCode> characterKeys;   // the key each held character went out on
    std::vector<QueloDisplayBounds> displays;   // read again once the screen changed
    bool displaysStale = true;
    QueloInputPoint lastTarget;
    bool hasLastTarget = false;
    // Set by anything but a motion since the last flush.
    bool syncNeeded = false;
};
