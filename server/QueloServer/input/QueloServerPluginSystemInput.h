#pragma once

#include "QueloServerPlugin.h"
#include "QueloServerPluginSystemInputCapture.h"
#include "QueloServerPluginSystemInputEvents.h"
#include "QueloServerPluginSystemInputWorker.h"

#include <memory>
#include <string>

// The built-in plug-in that turns taps, double taps, one- and two-finger pans
// and keys into pointer, click, wheel and keyboard events, swallows drags and
// the opcodes 132 and 133, and answers screenshot requests with a PNG of the
// whole desktop. Offered every message first (priority 0); it steps aside for
// scrolling, screenshots and opcodes while another plug-in's client is the
// front application.
class QueloServerPluginSystemInput : public QueloServerPlugin {
public:
    // The built-in instance on the window system, constructed and registered
    // with the routing core on the first call.
    static QueloServerPluginSystemInput& sharedPlugin();

    // Registers itself with the routing core. A null events object posts
    // nothing; a null capture answers screenshots unchanged.
    QueloServerPluginSystemInput(std::unique_ptr<QueloServerPluginSystemInputEvents> events,
                                 std::unique_ptr<QueloServerPluginSystemInputCapture> capture);
    // Unlists itself first, so no dispatch reaches a half-destroyed plug-in,
    // then releases whatever it holds down.
    ~QueloServerPluginSystemInput() override;

    int priority() override;
    std::string pluginName() override;
    bool handleQueloMessage(QueloMessages::QueloMessage& message, QueloPBStream::QueloPBStreamMessage& raw) override;
    // Always true: keys never reach another plug-in.
    bool handleKeyboardMessage(QueloMessages::KeyboardMessage& message,
                               QueloPBStream::QueloPBStreamMessage& raw) override;
    bool handleOpcodeMessage(QueloMessages::OpcodeMessage& message, QueloPBStream::QueloPBStreamMessage& raw) override;
    bool handleScreenshotMessage(QueloMessages::ScreenshotMessage& message,
                                 QueloPBStream::QueloPBStreamMessage& raw) override;
    // The context the core built stands as the default.
    bool provideDefaultContext(QueloMessages::ContextMessage& context) override;
    // Releases the held left button, modifiers and special key.
    void shutdown() override;

    // A key-down then a key-up of a virtual key code (56 Shift, 59 Control,
    // 58 Option, 51 Delete, 36 Return, 53 Escape, 49 Space); any other code is
    // logged and nothing is posted. Safe outside a dispatch: it touches no
    // state of the plug-in.
    bool keyPress(unsigned short virtualKey);

private:
    // What a key-down message left held, until the next keyboard message.
    struct KeyState {
        bool shiftModifier = false;
        bool ctrlModifier = false;
        bool altModifier = false;
        unsigned short downKey = 0;
        bool hasDownKey = false;
    };

    bool handleTap(const QueloMessages::TapMessage& tap);
    bool handleDoubleTap(const QueloMessages::DoubleTapMessage& doubleTap);
    bool handlePan(const QueloMessages::PanMessage& pan);
    bool scroll(const QueloMessages::PanMessage& pan);
    void movePointer(const QueloMessages::PanMessage& pan);
    void click(QueloMouseButton button, bool down, int clickState);
    bool otherPluginInFront();

    void updateModifier(bool wanted, bool& held, unsigned short virtualKey);
    void releaseDownKey(const QueloMessages::KeyboardMessage& message);
    void handleKeyDown(uint32_t asciiKey);
    void handleCompletePress(uint32_t asciiKey);
    void characterPress(uint32_t asciiKey);
    bool postVirtualKey(unsigned short virtualKey, bool down);
    void releaseHeldKeys();
    void releaseHeldInput();

    QueloServerPluginSystemInputWorker worker;
    std::unique_ptr<QueloServerPluginSystemInputEvents> events;
    bool leftButtonHeld = false;
    KeyState keys;
};

// Posts a key-down then a key-up of a virtual key through the built-in
// instance; called outside any dispatch (the SketchUp bridge presses Delete).
bool QueloServerPluginSystemInput_keyPress(unsigned short virtualKey);

// Keeps a pointer position on a display: a point on none is clamped into the
// display under the current pointer, if there is one.
void ValidateCursorPos(QueloInputPoint* point, QueloServerPluginSystemInputEvents& events);
