#pragma once

#include <vector>

// A pointer position or display corner in desktop coordinates: pixels from the
// top-left corner of the desktop, fractions kept between moves.
struct QueloInputPoint {
    double x = 0;
    double y = 0;
};

struct QueloDisplayBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // Left and top edges inside, right and bottom edges outside.
    bool contains(QueloInputPoint point) const
    {
        return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
    }
};

enum class QueloMouseButton { Left, Right };

// The keys the system-input plug-in presses by themselves.
enum class QueloSystemKey { Shift, Control, Option, Delete, Return, Escape, Space };

// Where the system-input plug-in's pointer, wheel and keyboard events go: the
// window system (XTest on X11) or, in tests, a recording. Every call may come
// from any thread; an implementation serialises them itself.
class QueloServerPluginSystemInputEvents {
public:
    virtual ~QueloServerPluginSystemInputEvents() = default;

    virtual QueloInputPoint pointerLocation() = 0;
    // Every display's bounds; the whole screen when displays cannot be told.
    virtual std::vector<QueloDisplayBounds> displayBounds() = 0;

    // A mouse-moved event, or a left-mouse-dragged one while the left button is
    // held.
    virtual void moveMouse(QueloInputPoint target, bool leftDragged) = 0;
    // At the current pointer position; clickState: 1 for a single click, 2
    // for the second click of a double one.
    virtual void mouseButton(QueloMouseButton button, bool down, int clickState) = 0;
    // Wheel clicks; positive scrolls up (towards the top of the content).
    virtual void scrollWheel(int clicks) = 0;
    virtual void key(QueloSystemKey key, bool down) = 0;
    // A key event that types one UTF-16 unit.
    virtual void character(char16_t unit, bool down) = 0;

    // Ends a batch: everything posted so far goes to the window system now.
    virtual void flush() = 0;
};
