#include "QueloServerPluginSystemInput.h"

#include "QueloServer.h"
#include "QueloServerPluginSystemInputPlatform.h"

#include <cmath>

namespace {

const float kPointerSpeedDivisor = 20.0f;
const int32_t kScrollStep = 10;
// One message may not spin the wheel further than this.
const int kMostWheelClicks = 20;

// Stands in when no event poster is given: posts nothing.
class NoEvents : public QueloServerPluginSystemInputEvents {
public:
    QueloInputPoint pointerLocation() override { return QueloInputPoint{}; }
    std::vector<QueloDisplayBounds> displayBounds() override { return {}; }
    void moveMouse(QueloInputPoint, bool) override {}
    void mouseButton(QueloMouseButton, bool, int) override {}
    void scrollWheel(int) override {}
    void key(QueloSystemKey, bool) override {}
    void character(char16_t, bool) override {}
    void flush() override {}
};

// A velocity that is not a number or infinite counts as standing still.
float finiteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

double clampInto(double value, double origin, double size)
{
    if (value < origin)
        return origin;
    if (value > origin + size - 1)
        return origin + size - 1;
    return value;
}

} // namespace

QueloServerPluginSystemInput& QueloServerPluginSystemInput::sharedPlugin()
{
    static QueloServerPluginSystemInput instance(QueloSystemInputPlatform::createEvents(),
                                                 QueloSystemInputPlatform::createCapture());
    return instance;
}

QueloServerPluginSystemInput::QueloServerPluginSystemInput(
    std::unique_ptr<QueloServerPluginSystemInputEvents> events,
    std::unique_ptr<QueloServerPluginSystemInputCapture> capture)
    : worker(std::move(capture)), events(std::move(events))
{
    if (this->events == nullptr)
        this->events = std::make_unique<NoEvents>();
    init();
}

QueloServerPluginSystemInput::~QueloServerPluginSystemInput()
{
    QueloServer::sharedServer().deRegisterPlugin(this);
    releaseHeldInput();
}

int QueloServerPluginSystemInput::priority()
{
    return 0;
}

std::string QueloServerPluginSystemInput::pluginName()
{
    return "system";
}

bool QueloServerPluginSystemInput::handleQueloMessage(QueloMessages::QueloMessage& message,
                                                      QueloPBStream::QueloPBStreamMessage&)
{
    switch (message.gesture()) {
    case QueloMessages::TapGesture: return handleTap(message.tap());
    case QueloMessages::DoubleTapGesture: return handleDoubleTap(message.doubletap());
    case QueloMessages::PanGesture: return handlePan(message.pan());
    case QueloMessages::DragGesture: return true;
    default: return false;
    }
}

bool QueloServerPluginSystemInput::handleTap(const QueloMessages::TapMessage& tap)
{
    if (tap.numberoftouches() == 2) {
        click(QueloMouseButton::Right, true, 1);
        click(QueloMouseButton::Right, false, 1);
    } else if (tap.numberoftouches() == 1) {
        if (tap.start()) {
            if (!leftButtonHeld)
                click(QueloMouseButton::Left, true, 1);
            leftButtonHeld = true;
        } else if (tap.end()) {
            if (!leftButtonHeld)
                click(QueloMouseButton::Left, true, 1);
            click(QueloMouseButton::Left, false, 1);
            leftButtonHeld = false;
        }
    } else if (tap.numberoftouches() == 0 && leftButtonHeld) {
        // Released, but the message still goes on to the next plug-in.
        leftButtonHeld = false;
        click(QueloMouseButton::Left, false, 1);
        events->flush();
        return false;
    } else {
        return false;
    }
    events->flush();
    return true;
}

bool QueloServerPluginSystemInput::handleDoubleTap(const QueloMessages::DoubleTapMessage& doubleTap)
{
    if (doubleTap.numberoftouches() != 1)
        return false;
    if (!leftButtonHeld)
        click(QueloMouseButton::Left, true, 1);
    click(QueloMouseButton::Left, true, 1);
    click(QueloMouseButton::Left, false, 2);
    click(QueloMouseButton::Left, true, 2);
    click(QueloMouseButton::Left, false, 2);
    events->flush();
    return true;
}

bool QueloServerPluginSystemInput::handlePan(const QueloMessages::PanMessage& pan)
{
    if (pan.numberoftouches() == 2)
        return scroll(pan);
    if (pan.numberoftouches() != 1)
        return false;
    movePointer(pan);
    return true;
}

bool QueloServerPluginSystemInput::scroll(const QueloMessages::PanMessage& pan)
{
    if (otherPluginInFront())
        return false;
    int32_t translation = pan.translationy();
    if (translation > -kScrollStep && translation < kScrollStep)
        return true;
    // Each whole step of translation is one wheel click; a positive
    // translation scrolls down.
    int clicks = -(translation / kScrollStep);
    if (clicks > kMostWheelClicks)
        clicks = kMostWheelClicks;
    if (clicks < -kMostWheelClicks)
        clicks = -kMostWheelClicks;
    events->scrollWheel(clicks);
    events->flush();
    return true;
}

void QueloServerPluginSystemInput::movePointer(const QueloMessages::PanMessage& pan)
{
    float velocityX = finiteOrZero(pan.velocityx());
    float velocityY = finiteOrZero(pan.velocityy());
    QueloInputPoint target = events->pointerLocation();
    target.x += static_cast<double>(velocityX / kPointerSpeedDivisor);
    target.y += static_cast<double>(velocityY / kPointerSpeedDivisor);
    ValidateCursorPos(&target, *events);
    events->moveMouse(target, leftButtonHeld);
    events->flush();
}

void QueloServerPluginSystemInput::click(QueloMouseButton button, bool down, int clickState)
{
    events->mouseButton(button, down, clickState);
}

bool QueloServerPluginSystemInput::otherPluginInFront()
{
    return QueloServer::sharedServer().willConsumePanCommand(this);
}

bool QueloServerPluginSystemInput::handleOpcodeMessage(QueloMessages::OpcodeMessage& message,
                                                       QueloPBStream::QueloPBStreamMessage&)
{
    if (otherPluginInFront())
        return false;
    return message.opcode() == 132 || message.opcode() == 133;
}

bool QueloServerPluginSystemInput::handleScreenshotMessage(QueloMessages::ScreenshotMessage& message,
                                                           QueloPBStream::QueloPBStreamMessage&)
{
    if (otherPluginInFront())
        return false;
    worker.handleScreenshotMessage(message);
    return true;
}

bool QueloServerPluginSystemInput::provideDefaultContext(QueloMessages::ContextMessage&)
{
    return true;
}

void QueloServerPluginSystemInput::shutdown()
{
    releaseHeldInput();
}

// Nothing stays held once the plug-in stops handling messages.
void QueloServerPluginSystemInput::releaseHeldInput()
{
    if (leftButtonHeld) {
        leftButtonHeld = false;
        click(QueloMouseButton::Left, false, 1);
    }
    releaseHeldKeys();
    events->flush();
}

void ValidateCursorPos(QueloInputPoint* point, QueloServerPluginSystemInputEvents& events)
{
    if (point == nullptr)
        return;
    std::vector<QueloDisplayBounds> displays = events.displayBounds();
    for (const QueloDisplayBounds& display : displays)
        if (display.contains(*point))
            return;
    QueloInputPoint current = events.pointerLocation();
    for (const QueloDisplayBounds& display : displays) {
        if (display.contains(current)) {
            point->x = clampInto(point->x, display.x, display.width);
            point->y = clampInto(point->y, display.y, display.height);
            return;
        }
    }
}
