#pragma once

#include <functional>

// Carries the making of a tablet's sketch window over to the GUI thread. No
// state of its own besides whom it asks to make the window.
class QLSketchProxyObject {
public:
    using WindowMaker = std::function<void(unsigned deviceId)>;

    explicit QLSketchProxyObject(WindowMaker maker);

    // Any thread: the GUI thread asks the maker for the window, without
    // anyone waiting.
    void WM_REG_SKETCH_WIN_(unsigned deviceId);

private:
    WindowMaker maker;
};
