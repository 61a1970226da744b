#pragma once

#include "MenuObject.h"
#include "QueloServerPlugin.h"

#include <string>

class QueloPipeServerSketchup;

// The built-in plug-in that drives SketchUp (priority 100, "sketchup"). While
// a relay of the front application is connected it takes the tablet's
// gestures, menu choices, screenshot requests and executed action items and
// hands them to the bridge, supplies SketchUp's context and menu document,
// and answers or broadcasts what SketchUp reports. Its default ring set and
// action items go into the action-item database when it is constructed.
class QueloServerPluginSketchupPipe : public QueloServerPlugin {
public:
    // The built-in instance, constructed and registered on the first call.
    static QueloServerPluginSketchupPipe& sharedPlugin();

    QueloServerPluginSketchupPipe();
    ~QueloServerPluginSketchupPipe() override;

    void start() override;
    int priority() override;
    std::string pluginName() override;
    bool recognizePID(unsigned pid) override;
    bool willConsumePanCommand() override;

    bool handleQueloMessage(QueloMessages::QueloMessage& message, QueloPBStream::QueloPBStreamMessage& raw) override;
    bool handleMenuMessage(QueloMessages::MenuMessage& message, QueloPBStream::QueloPBStreamMessage& raw) override;
    bool handleScreenshotMessage(
        QueloMessages::ScreenshotMessage& message, QueloPBStream::QueloPBStreamMessage& raw) override;
    bool handleActionItemActivityMessage(QueloMessages::ActionItemActivityMessage& message,
        QueloPBStream::QueloPBStreamMessage& raw, QueloRingMenu* ringMenu) override;

    bool pluginScreenshotMessage(
        QueloMessages::ScreenshotMessage& message, QueloPBStream::QueloPBStreamMessage& raw) override;
    bool pluginContextMessage(QueloMessages::ContextMessage& message) override;
    bool pluginActionItemPushMessage(QueloMessages::ActionItemPushMessage& message) override;

    bool provideCurrentContext(QueloMessages::ContextMessage& context) override;
    void shutdown() override;

    // The resource tablets fetch as "menu.json".
    static const char* const kMenuResource;

private:
    // Registers the menu resource as "menu.json"; 0 when it is missing.
    // Its bytes also go to menu (loadMenu) or to the menu overlay.
    unsigned registerMenu(bool loadMenu);
    void provideDefaultRingMenu();

    QueloPipeServerSketchup* pipeServer = nullptr;
    unsigned sketchupMenuFileRef = 0;
    MenuObject menu;
    const std::string sketchupDomain = "sketchup";
    const std::string systemDomain = "system";
};
