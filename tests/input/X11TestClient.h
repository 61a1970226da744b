#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace InputTest {

// A client of the test's X server with its own connection: a window that
// selects pointer and key events, the pointer and keyboard state, drawing on
// the root window.
class X11TestClient {
public:
    X11TestClient();
    ~X11TestClient();
    X11TestClient(const X11TestClient&) = delete;
    X11TestClient& operator=(const X11TestClient&) = delete;

    bool isOpen() const { return display != nullptr; }
    Display* connection() const { return display; }

    // A mapped window at (0, 0) that selects button, key and focus events;
    // it gets the input focus. False when it does not appear in time.
    bool openWindow(unsigned width, unsigned height);
    // The next event of the type, skipping others; false after the time-out.
    // Keyboard mapping changes are taken in on the way.
    bool nextEvent(int type, XEvent& event, int milliseconds = 3000);
    // Every button press of the window's queue, after the server has
    // delivered what was sent so far.
    std::vector<unsigned> buttonPresses();
    // The text and keysym of the next key press.
    bool nextKey(std::string& text, KeySym& keysym, unsigned& state);

    void warpPointer(int x, int y);
    void pointer(int& x, int& y, unsigned& mask);
    bool keyDown(KeySym keysym);
    // Puts an RGB picture of the given size on the root window at (0, 0).
    bool drawOnRoot(unsigned width, unsigned height, const std::vector<unsigned char>& rgb);

private:
    Display* display = nullptr;
    Window window = None;
};

// PNG bytes to RGB rows with libpng; false when they do not decode.
bool decodePng(const std::string& png, unsigned& width, unsigned& height, std::vector<unsigned char>& rgb);

// A picture that no flat colour or simple stripe matches.
std::vector<unsigned char> testPattern(unsigned width, unsigned height);

} // namespace InputTest
