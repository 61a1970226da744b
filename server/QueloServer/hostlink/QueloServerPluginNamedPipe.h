#pragma once

#include "QueloServerPlugin.h"

#include <cstdint>
#include <memory>
#include <string>

class QueloPipeServer;

// The built-in plug-in that joins tablets to the plug-ins inside host
// applications. While a host plug-in's application is in front, the tablet's
// gestures, menu choices, opcodes, screenshot requests, executed items,
// pushes and unknown frames go to it as the tablet's own frames, byte for
// byte; it draws the menu and action-item overlays; and it turns what host
// plug-ins send into tablet traffic. Priority 100.
class QueloServerPluginNamedPipe : public QueloServerPlugin {
public:
    // The built-in instance, constructed and registered on the first call.
    static QueloServerPluginNamedPipe& sharedPlugin();

    // Registers itself with the routing core; the socket server waits for start().
    QueloServerPluginNamedPipe();
    ~QueloServerPluginNamedPipe() override;

    void start() override;
    int priority() override;
    // The active host plug-in's registered name; "" when none is in front.
    std::string pluginName() override;
    bool recognizePID(unsigned pid) override;
    bool willConsumePanCommand() override;

    bool handleQueloMessage(QueloMessages::QueloMessage& message, QueloPBStream::QueloPBStreamMessage& raw) override;
    bool handleMenuMessage(QueloMessages::MenuMessage& message, QueloPBStream::QueloPBStreamMessage& raw) override;
    bool handleOpcodeMessage(QueloMessages::OpcodeMessage& message, QueloPBStream::QueloPBStreamMessage& raw) override;
    bool handleScreenshotMessage(QueloMessages::ScreenshotMessage& message,
                                 QueloPBStream::QueloPBStreamMessage& raw) override;
    bool handleActionItemActivityMessage(QueloMessages::ActionItemActivityMessage& message,
                                         QueloPBStream::QueloPBStreamMessage& raw, QueloRingMenu* ringMenu) override;
    bool handleActionItemPushMessage(QueloMessages::ActionItemPushMessage& message,
                                     QueloPBStream::QueloPBStreamMessage& raw) override;
    bool handleUnknownMessage(int type, QueloPBStream::QueloPBStreamMessage& raw) override;

    // From the host plug-ins' connections; each answers true.
    bool pluginScreenshotMessage(QueloMessages::ScreenshotMessage& message,
                                 QueloPBStream::QueloPBStreamMessage& raw) override;
    bool pluginContextMessage(QueloMessages::ContextMessage& message) override;
    bool pluginActionItemSetPushMessage(QueloMessages::ActionItemSetPushMessage& message) override;
    bool pluginActionItemPushMessage(QueloMessages::ActionItemPushMessage& message) override;

    bool provideCurrentContext(QueloMessages::ContextMessage& context) override;
    // Stops the socket server; the object stays until the plug-in goes.
    void shutdown() override;

private:
    // Queues the raw frame on the active host plug-in; false when none is in front.
    bool forward(QueloPBStream::QueloPBStreamMessage& raw);
    void loadMenu(uint32_t menuFileRef);

    std::unique_ptr<QueloPipeServer> pipeServer;
    // Touched only under the core's plug-in list lock.
    uint32_t lastMenuFileRef = 0;
};
