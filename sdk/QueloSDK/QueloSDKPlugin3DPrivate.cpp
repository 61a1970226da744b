#include "QueloSDKPlugin3DPrivate.h"

#include "MenuObject.h"
#include "QueloPBFile.h"
#include "QueloSDKPlugin.h"
#include "QueloSDKPlugin3DImpl.h"

#include <cmath>
#include <limits>

using namespace QueloMessages;

namespace {

const unsigned kNoDirection = 99;

QueloSDKPlugin3DImpl::ActionPhase phaseOf(bool start, bool end)
{
    if (end)
        return QueloSDKPlugin3DExtern::ActionPhaseEnd;
    return start ? QueloSDKPlugin3DExtern::ActionPhaseStart : QueloSDKPlugin3DExtern::ActionPhaseContinue;
}

// A double tap's area as the view it asks for; false outside the known areas.
bool viewOfTapArea(int area, QueloSDKPlugin3DImpl::ViewportViewType& view)
{
    static const QueloSDKPlugin3DImpl::ViewportViewType views[] = {
        QueloSDKPlugin3DExtern::ViewportViewPerspective,
        QueloSDKPlugin3DExtern::ViewportViewBack,
        QueloSDKPlugin3DExtern::ViewportViewRightSide,
        QueloSDKPlugin3DExtern::ViewportViewFront,
        QueloSDKPlugin3DExtern::ViewportViewLeftSide,
        QueloSDKPlugin3DExtern::ViewportViewTop,
        QueloSDKPlugin3DExtern::ViewportViewFit,
    };
    if (area < 0 || area >= static_cast<int>(sizeof(views) / sizeof(views[0])))
        return false;
    view = views[area];
    return true;
}

// NaN and negative qualities give 0, huge ones the largest whole number.
unsigned wholeQuality(float quality)
{
    if (!(quality > 0))
        return 0;
    if (quality >= static_cast<float>(std::numeric_limits<unsigned>::max()))
        return std::numeric_limits<unsigned>::max();
    return static_cast<unsigned>(std::trunc(quality));
}

} // namespace

QueloSDKPlugin3DPrivate::QueloSDKPlugin3DPrivate(QueloSDKPlugin3DImpl* impl)
    : impl(impl)
    , connection(std::make_unique<QueloSDKPlugin>(this))
{
}

// The connection goes first: its network thread calls back into this object.
QueloSDKPlugin3DPrivate::~QueloSDKPlugin3DPrivate() { connection.reset(); }

void QueloSDKPlugin3DPrivate::setPluginName(std::string name)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    pluginName = std::move(name);
}

void QueloSDKPlugin3DPrivate::setMenuJSON(std::string json)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    menuJSON = std::move(json);
}

PluginRegistrationMessage QueloSDKPlugin3DPrivate::provideRegistration()
{
    PluginRegistrationMessage registration;
    registration.set_timestamp(0);
    registration.set_pluginid("QUELO_SDK_PLUGIN");
    registration.set_pluginversion("1.0.0");
    registration.mutable_capabilities()->set_supportstapareas(true);
    std::lock_guard<std::recursive_mutex> guard(lock);
    registration.set_pluginname(pluginName);
    attachMenu(registration);
    return registration;
}

// Called with lock held: the menu is parsed anew at every registration.
void QueloSDKPlugin3DPrivate::attachMenu(PluginRegistrationMessage& registration)
{
    if (menuJSON.empty())
        return;
    menuObject.reset();
    auto menu = std::make_unique<MenuObject>();
    if (!menu->LoadData(menuJSON.data(), menuJSON.size()))
        return;
    menuObject = std::move(menu);
    FileResponseMessage* file
        = QueloPBFile::createFileResponseMessage(0, "menu.json", menuJSON.data(), menuJSON.size(), true);
    if (file != nullptr)
        registration.set_allocated_menuinlinedata(file);
}

void QueloSDKPlugin3DPrivate::processPBMessageFunction(MessageType type, const google::protobuf::MessageLite& message)
{
    switch (type) {
    case MessageQueloMessage:
        handleQueloMessage(static_cast<const QueloMessage&>(message));
        break;
    case MessageMenuMessage:
        handleMenuMessage(static_cast<const MenuMessage&>(message));
        break;
    case MessageScreenshotMessage:
        handleScreenshotMessage(static_cast<const ScreenshotMessage&>(message));
        break;
    case MessageActionItemActivityMessage:
        handleActionItemActivityMessage(static_cast<const ActionItemActivityMessage&>(message));
        break;
    default:
        break;
    }
}

void QueloSDKPlugin3DPrivate::handleQueloMessage(const QueloMessage& message)
{
    if (message.gesture() == DoubleTapGesture) {
        QueloSDKPlugin3DImpl::ViewportViewType view {};
        const DoubleTapMessage& tap = message.doubletap();
        if (tap.numberoftouches() == 2 && viewOfTapArea(tap.taparea(), view))
            impl->handleViewportSwitch(view, true);
        return;
    }
    if (message.gesture() == PinchGesture) {
        const PinchMessage& pinch = message.pinch();
        float scale = static_cast<float>(pinch.scale());
        if (!impl->handleZoom(scale))
            impl->handleZoom2(scale, phaseOf(pinch.start(), pinch.end()), message.timestamp());
        return;
    }
    if (message.gesture() != PanGesture)
        return;
    const PanMessage& pan = message.pan();
    float dx = static_cast<float>(pan.translationx());
    float dy = static_cast<float>(pan.translationy());
    QueloSDKPlugin3DImpl::ActionPhase phase = phaseOf(pan.start(), pan.end());
    if (pan.numberoftouches() == 2 && !impl->handlePan(dx, dy))
        impl->handlePan2(dx, dy, phase, message.timestamp());
    else if (pan.numberoftouches() == 3 && !impl->handleOrbit(dx, dy))
        impl->handleOrbit2(dx, dy, phase, message.timestamp());
}

void QueloSDKPlugin3DPrivate::handleMenuMessage(const MenuMessage& message)
{
    bool noSelection = message.numfingers() == kNoDirection && message.nodedirection() == kNoDirection
        && message.leafdirection() == kNoDirection;
    if (noSelection && message.state() == MenuMessage::MenuStateStart) {
        sendViewportContext();
        return;
    }
    if (message.state() != MenuMessage::MenuStateExecute)
        return;
    std::string command;
    int result = -1;
    {
        // The network thread may replace the menu meanwhile.
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (menuObject == nullptr)
            return;
        result
            = menuObject->GetCommand(message.numfingers(), message.nodedirection(), message.leafdirection(), command);
    }
    if (result >= 0)
        impl->handleMenuOperation(static_cast<unsigned>(result), command, command);
}

// The server shows its menu overlay over the host's viewport.
void QueloSDKPlugin3DPrivate::sendViewportContext()
{
    unsigned x = 0, y = 0, width = 0, height = 0;
    impl->provideViewportDimentions(x, y, width, height);
    ContextMessage context;
    context.set_timestamp(0);
    context.set_activeprocessid(0);
    context.set_activeprocessname("Menu");
    context.set_menufileref(0);
    QueloRect* area = context.mutable_viewportdimentions();
    area->set_x(static_cast<int32_t>(x));
    area->set_y(static_cast<int32_t>(y));
    area->set_width(width);
    area->set_height(height);
    send(MessageContextMessage, context, false);
}

void QueloSDKPlugin3DPrivate::handleScreenshotMessage(const ScreenshotMessage& message)
{
    auto copy = std::make_unique<ScreenshotMessage>(message);
    if (willHandleScreenshots) {
        const ScreenshotMessage::Request& request = message.request();
        // On true the host owns the copy until it passes it back.
        if (impl->handleScreenshot(
                copy.get(), request.imagewidth(), request.imageheight(), wholeQuality(request.imagequality()))) {
            (void)copy.release();
            return;
        }
    }
    send(MessageScreenshotMessage, message, false);
}

void QueloSDKPlugin3DPrivate::handleActionItemActivityMessage(const ActionItemActivityMessage& message)
{
    if (message.activitytype() != ActionItemActivityMessage::ActivityExecute)
        return;
    impl->handleActionItem(message.actionitem().domain(), message.actionitem().actioncode());
}
