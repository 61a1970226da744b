#include "QueloServerPluginSketchupPipe.h"

#include "Overlay.h"
#include "QueloCommon.h"
#include "QueloLogThread.h"
#include "QueloPipeServerSketchup.h"
#include "QueloRingMenu.h"
#include "QueloServer.h"
#include "QueloSketchupCommands.h"
#include "RingOverlay.h"

namespace {

const char* const kMenuFileName = "menu.json";
const int kNone = 99;

void hideRingImage(QueloRingMenu* ringMenu)
{
    if (ringMenu != nullptr)
        ringMenu->hideOverlayImage();
}
} // namespace

const char* const QueloServerPluginSketchupPipe::kMenuResource = "temp_menu_sk.json";

QueloServerPluginSketchupPipe& QueloServerPluginSketchupPipe::sharedPlugin()
{
    static QueloServerPluginSketchupPipe instance;
    return instance;
}

QueloServerPluginSketchupPipe::QueloServerPluginSketchupPipe()
{
    init();
    sketchupMenuFileRef = registerMenu(true);
    provideDefaultRingMenu();
}

QueloServerPluginSketchupPipe::~QueloServerPluginSketchupPipe()
{
    // Unlisted first, so no dispatch reaches the server while it goes.
    QueloServer::sharedServer().deRegisterPlugin(this);
    delete pipeServer;
    pipeServer = nullptr;
}

unsigned QueloServerPluginSketchupPipe::registerMenu(bool loadMenu)
{
    QueloCommon::Resource resource;
    if (!QueloCommon::LoadResourceByName(kMenuResource, resource))
        return 0;
    unsigned fileRef = QueloServer::sharedServer().registerFile(
        kMenuFileName, reinterpret_cast<char*>(resource.data), static_cast<unsigned long>(resource.size), true);
    if (loadMenu)
        menu.LoadData(reinterpret_cast<const char*>(resource.data), static_cast<unsigned long>(resource.size));
    else
        Overlay::loadMenuData(reinterpret_cast<const char*>(resource.data), static_cast<unsigned long>(resource.size));
    QueloCommon::FreeResource(resource);
    return fileRef;
}

void QueloServerPluginSketchupPipe::start()
{
    if (pipeServer == nullptr)
        pipeServer = new QueloPipeServerSketchup(this);
}

void QueloServerPluginSketchupPipe::shutdown()
{
    if (pipeServer != nullptr)
        pipeServer->stop();
}

int QueloServerPluginSketchupPipe::priority() { return 100; }

std::string QueloServerPluginSketchupPipe::pluginName() { return sketchupDomain; }

bool QueloServerPluginSketchupPipe::recognizePID(unsigned pid)
{
    return pipeServer != nullptr && pipeServer->recognizePID(pid);
}

bool QueloServerPluginSketchupPipe::willConsumePanCommand()
{
    return pipeServer != nullptr && pipeServer->willConsumePanCommand();
}

bool QueloServerPluginSketchupPipe::handleQueloMessage(
    QueloMessages::QueloMessage& message, QueloPBStream::QueloPBStreamMessage& raw)
{
    return pipeServer != nullptr && pipeServer->handleQueloMessage(message, raw);
}

bool QueloServerPluginSketchupPipe::handleMenuMessage(
    QueloMessages::MenuMessage& message, QueloPBStream::QueloPBStreamMessage& raw)
{
    if (pipeServer == nullptr || pipeServer->currentActiveConnection() == nullptr)
        return false;
    QueloLog(LOG_TYPE::DEBUG, "handleMenuMessage");
    if (QueloSketchupCommands::isMenuOpening(message))
        return pipeServer->handleMenuMessage(message, raw, menu);
    Overlay::ShowOverlay(message.numfingers(), message.nodedirection(), message.leafdirection(), message.state());
    if (message.state() != QueloMessages::MenuMessage::MenuStateExecute)
        return true;
    return pipeServer->handleMenuMessage(message, raw, menu);
}

bool QueloServerPluginSketchupPipe::handleScreenshotMessage(
    QueloMessages::ScreenshotMessage& message, QueloPBStream::QueloPBStreamMessage& raw)
{
    return pipeServer != nullptr && pipeServer->handleScreenshotMessage(message, raw);
}

bool QueloServerPluginSketchupPipe::handleActionItemActivityMessage(QueloMessages::ActionItemActivityMessage& message,
    QueloPBStream::QueloPBStreamMessage& raw, QueloRingMenu* ringMenu)
{
    if (pipeServer == nullptr)
        return false;
    switch (message.activitytype()) {
    case QueloMessages::ActionItemActivityMessage::ActivityStart:
    case QueloMessages::ActionItemActivityMessage::ActivityHighlight:
        if (ringMenu != nullptr)
            ringMenu->showOverlayImage(message.actionsetuuid(), static_cast<int>(message.activityimageindex()));
        return true;
    case QueloMessages::ActionItemActivityMessage::ActivityCancel:
        hideRingImage(ringMenu);
        return true;
    case QueloMessages::ActionItemActivityMessage::ActivityExecute:
        hideRingImage(ringMenu);
        return pipeServer->handleActionItemActivityMessage(message, raw);
    default:
        return true;
    }
}

bool QueloServerPluginSketchupPipe::pluginScreenshotMessage(
    QueloMessages::ScreenshotMessage& message, QueloPBStream::QueloPBStreamMessage&)
{
    QueloMessages::ScreenshotMessage::Response* response = message.mutable_response();
    unsigned fileRef = QueloServer::sharedServer().registerFile(
        response->filename(), response->filepath(), response->compressable());
    QueloLog(LOG_TYPE::DEBUG, "FileRef: %d\n", static_cast<int>(fileRef));
    response->set_fileref(fileRef);
    QueloServer::sharedServer().sendPBMessage(
        static_cast<int>(message.deviceid()), QueloMessages::MessageScreenshotMessage, &message);
    return true;
}

bool QueloServerPluginSketchupPipe::pluginContextMessage(QueloMessages::ContextMessage&)
{
    Overlay::ShowOverlay(kNone, kNone, kNone, QueloMessages::MenuMessage::MenuStateStart);
    return true;
}

bool QueloServerPluginSketchupPipe::pluginActionItemPushMessage(QueloMessages::ActionItemPushMessage& message)
{
    QueloServer::sharedServer().broadcastPBMessage(QueloMessages::MessageActionItemPushMessage, &message);
    return true;
}

// Each context carries the menu registered by the previous provision and
// registers a fresh copy for the next; every copy stays fetchable.
bool QueloServerPluginSketchupPipe::provideCurrentContext(QueloMessages::ContextMessage& context)
{
    Overlay::ShowOverlay(kNone, kNone, kNone, QueloMessages::MenuMessage::MenuStateCancel);
    RingOverlay::ShowOverlay(nullptr);
    if (pipeServer == nullptr || pipeServer->currentActiveConnection() == nullptr)
        return false;
    context.set_menufileref(sketchupMenuFileRef);
    context.set_supportstapareas(true);
    context.set_activedomain(sketchupDomain);
    sketchupMenuFileRef = registerMenu(false);
    return true;
}
