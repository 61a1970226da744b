#pragma once

#include "QueloServerPluginSystemInputEvents.h"

#include <mutex>
#include <string>
#include <vector>

// Records every event as one line of text instead of posting it, so the exact
// sequences the plug-in produces can be compared. Moves update the recorded
// pointer location, as the window system would.
//
// Lines: "move X,Y", "drag X,Y", "left down N" / "right up N" (N the click
// state), "scroll N", "key Shift down", "char 97 up"; coordinates are
// printed with up to two decimals.
class QueloServerPluginSystemInputRecorder : public QueloServerPluginSystemInputEvents {
public:
    QueloServerPluginSystemInputRecorder();

    void setPointerLocation(QueloInputPoint point);
    void setDisplays(std::vector<QueloDisplayBounds> displays);
    // The lines recorded since the last call, oldest first.
    std::vector<std::string> takeEvents();
    int flushCount();

    QueloInputPoint pointerLocation() override;
    std::vector<QueloDisplayBounds> displayBounds() override;
    void moveMouse(QueloInputPoint target, bool leftDragged) override;
    void mouseButton(QueloMouseButton button, bool down, int clickState) override;
    void scrollWheel(int clicks) override;
    void key(QueloSystemKey key, bool down) override;
    void character(char16_t unit, bool down) override;
    void flush() override;

    static const char* keyName(QueloSystemKey key);

private:
    void record(std::string line);

    std::mutex lock;
    QueloInputPoint pointer;
    std::vector<QueloDisplayBounds> displays;
    std::vector<std::string> events;
    int flushes = 0;
};
