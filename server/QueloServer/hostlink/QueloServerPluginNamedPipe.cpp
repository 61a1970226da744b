#include "QueloServerPluginNamedPipe.h"

#include "Overlay.h"
#include "QueloLogThread.h"
#include "QueloPipeServer.h"
#include "QueloPipeServerConnection.h"
#include "QueloRingMenu.h"
#include "QueloServer.h"
#include "RingOverlay.h"

namespace {

const int kNone = 99;
const int kStateStart = 1;
const int kStateCancel = 2;
const int kStateExecute = 4;

bool isMenuOpening(const QueloMessages::MenuMessage& message)
{
    return message.numfingers() == kNone && message.nodedirection() == kNone && message.leafdirection() == kNone &&
           message.state() == kStateStart;
}

} // namespace

QueloServerPluginNamedPipe& QueloServerPluginNamedPipe::sharedPlugin()
{
    static QueloServerPluginNamedPipe instance;
    return instance;
}

QueloServerPluginNamedPipe::QueloServerPluginNamedPipe()
{
    init();
}

QueloServerPluginNamedPipe::~QueloServerPluginNamedPipe()
{
    // Unlisted first, so no dispatch reaches the server while it goes.
    QueloServer::sharedServer().deRegisterPlugin(this);
    pipeServer.reset();
}

void QueloServerPluginNamedPipe::start()
{
    if (pipeServer == nullptr)
        pipeServer = std::make_unique<QueloPipeServer>(this);
}

void QueloServerPluginNamedPipe::shutdown()
{
    if (pipeServer != nullptr)
        pipeServer->stop();
}

int QueloServerPluginNamedPipe::priority()
{
    return 100;
}

std::string QueloServerPluginNamedPipe::pluginName()
{
    if (pipeServer == nullptr)
        return "";
    QueloPipeServerConnection* active = pipeServer->currentActiveConnection();
    return active == nullptr ? std::string() : active->pluginName();
}

bool QueloServerPluginNamedPipe::recognizePID(unsigned pid)
{
    return pipeServer != nullptr && pipeServer->recognizePID(pid);
}

bool QueloServerPluginNamedPipe::willConsumePanCommand()
{
    return pipeServer != nullptr && pipeServer->willConsumePanCommand();
}

bool QueloServerPluginNamedPipe::forward(QueloPBStream::QueloPBStreamMessage& raw)
{
    return pipeServer != nullptr && pipeServer->writeDataToActivePipe(raw.data, static_cast<int>(raw.length));
}

bool QueloServerPluginNamedPipe::handleQueloMessage(QueloMessages::QueloMessage&,
                                                    QueloPBStream::QueloPBStreamMessage& raw)
{
    return forward(raw);
}

bool QueloServerPluginNamedPipe::handleOpcodeMessage(QueloMessages::OpcodeMessage&,
                                                     QueloPBStream::QueloPBStreamMessage& raw)
{
    return forward(raw);
}

bool QueloServerPluginNamedPipe::handleActionItemPushMessage(QueloMessages::ActionItemPushMessage&,
                                                             QueloPBStream::QueloPBStreamMessage& raw)
{
    return forward(raw);
}

bool QueloServerPluginNamedPipe::handleUnknownMessage(int, QueloPBStream::QueloPBStreamMessage& raw)
{
    return forward(raw);
}

// The opening goes to the host undrawn; every other step is drawn, and of
// those only the executed choice goes to the host.
bool QueloServerPluginNamedPipe::handleMenuMessage(QueloMessages::MenuMessage& message,
                                                   QueloPBStream::QueloPBStreamMessage& raw)
{
    if (!willConsumePanCommand())
        return false;
    if (isMenuOpening(message))
        return forward(raw);
    Overlay::ShowOverlay(message.numfingers(), message.nodedirection(), message.leafdirection(), message.state());
    if (message.state() == kStateExecute)
        return forward(raw);
    return true;
}

bool QueloServerPluginNamedPipe::handleScreenshotMessage(QueloMessages::ScreenshotMessage& message,
                                                         QueloPBStream::QueloPBStreamMessage& raw)
{
    QueloLog(LOG_TYPE::DEBUG, "device id: %d", static_cast<int>(message.deviceid()));
    return forward(raw);
}

// Every activity but an executed item stops here, host in front or not.
bool QueloServerPluginNamedPipe::handleActionItemActivityMessage(QueloMessages::ActionItemActivityMessage& message,
                                                                 QueloPBStream::QueloPBStreamMessage& raw,
                                                                 QueloRingMenu* ringMenu)
{
    if (pipeServer == nullptr || ringMenu == nullptr)
        return false;
    using Activity = QueloMessages::ActionItemActivityMessage;
    switch (message.activitytype()) {
    case Activity::ActivityStart:
    case Activity::ActivityHighlight:
        ringMenu->showOverlayImage(message.actionsetuuid(), static_cast<int>(message.activityimageindex()));
        return true;
    case Activity::ActivityCancel:
        ringMenu->hideOverlayImage();
        return true;
    case Activity::ActivityExecute:
        ringMenu->hideOverlayImage();
        return forward(raw);
    default:
        return true;
    }
}

// The answer's image becomes a file the asking tablet fetches by reference;
// an image that cannot be opened sends nothing.
bool QueloServerPluginNamedPipe::pluginScreenshotMessage(QueloMessages::ScreenshotMessage& message,
                                                         QueloPBStream::QueloPBStreamMessage&)
{
    QueloServer& core = QueloServer::sharedServer();
    const QueloMessages::ScreenshotMessage::Response& response = message.response();
    const QueloMessages::QueloRect& area = response.capturearea();
    core.updateDeviceOverlayCenter(message.deviceid(), static_cast<unsigned>(area.x()),
                                   static_cast<unsigned>(area.y()), area.width(), area.height());
    unsigned fileRef = core.registerFile(response.filename(), response.filepath(), response.compressable());
    if (fileRef == 0)
        return true;
    message.mutable_response()->set_fileref(fileRef);
    core.sendPBMessage(static_cast<int>(message.deviceid()), QueloMessages::MessageScreenshotMessage, &message);
    return true;
}

bool QueloServerPluginNamedPipe::pluginContextMessage(QueloMessages::ContextMessage& message)
{
    if (message.activeprocessname() == "Menu") {
        Overlay::setDimensions();
        Overlay::ShowOverlay(kNone, kNone, kNone, kStateStart);
    }
    return true;
}

bool QueloServerPluginNamedPipe::pluginActionItemSetPushMessage(QueloMessages::ActionItemSetPushMessage& message)
{
    QueloServer::sharedServer().broadcastPBMessage(QueloMessages::MessageActionItemSetPushMessage, &message);
    return true;
}

bool QueloServerPluginNamedPipe::pluginActionItemPushMessage(QueloMessages::ActionItemPushMessage& message)
{
    QueloServer::sharedServer().broadcastPBMessage(QueloMessages::MessageActionItemPushMessage, &message);
    return true;
}

bool QueloServerPluginNamedPipe::provideCurrentContext(QueloMessages::ContextMessage& context)
{
    if (!willConsumePanCommand())
        return false;
    bool filled = pipeServer->provideCurrentContext(context);
    Overlay::ShowOverlay(kNone, kNone, kNone, kStateCancel);
    RingOverlay::ShowOverlay(nullptr);
    if (!filled)
        return false;
    loadMenu(context.menufileref());
    return true;
}

// A menu is loaded once per new reference; its bytes are copied out of the
// file registry before the overlay parses them.
void QueloServerPluginNamedPipe::loadMenu(uint32_t menuFileRef)
{
    if (menuFileRef == 0)
        lastMenuFileRef = 0;
    if (menuFileRef == lastMenuFileRef)
        return;
    lastMenuFileRef = menuFileRef;
    std::string bytes;
    if (QueloServer::sharedServer().copyFileBytes(menuFileRef, bytes))
        Overlay::loadMenuData(bytes.data(), bytes.size());
}
