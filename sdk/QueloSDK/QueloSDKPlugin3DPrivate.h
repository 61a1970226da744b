#pragma once

#include "QueloMessages.pb.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class MenuObject;
class QueloSDKPlugin;
class QueloSDKPlugin3DImpl;

// The private part of one plug-in instance: its name, menu and screenshot
// flag, and its connection. It builds the registration that opens every
// connection, turns what the server sends into calls of the 3D plug-in
// interface and builds what the host delivers.
class QueloSDKPlugin3DPrivate {
public:
    explicit QueloSDKPlugin3DPrivate(QueloSDKPlugin3DImpl* impl);
    ~QueloSDKPlugin3DPrivate();

    QueloSDKPlugin3DPrivate(const QueloSDKPlugin3DPrivate&) = delete;
    QueloSDKPlugin3DPrivate& operator=(const QueloSDKPlugin3DPrivate&) = delete;

    // Settings; read again at the next registration or message.
    void setPluginName(std::string name);
    void setMenuJSON(std::string json);
    void setWillHandleScreenshots() { willHandleScreenshots = true; }
    QueloSDKPlugin& connectionObject() { return *connection; }

    // Network thread, at each new connection.
    QueloMessages::PluginRegistrationMessage provideRegistration();
    // Execution thread: one decoded message of type 1, 8, 9 or 19.
    void processPBMessageFunction(QueloMessages::MessageType type, const google::protobuf::MessageLite& message);

    // Deliveries, from any thread.
    bool deliverScreenshot(void* request, const std::string& path, bool compressable, unsigned x, unsigned y,
        unsigned width, unsigned height);
    bool deliverDefaultActionItemSet(const std::string& title, const std::string& description,
        const std::string& itemsJSON, const std::string& domain);
    bool deliverActionItem(const std::string& title, const std::string& description, const std::string& actionCode,
        const std::string& domain, bool isDefault);

private:
    void handleQueloMessage(const QueloMessages::QueloMessage& message);
    void handleMenuMessage(const QueloMessages::MenuMessage& message);
    void sendViewportContext();
    void handleScreenshotMessage(const QueloMessages::ScreenshotMessage& message);
    void handleActionItemActivityMessage(const QueloMessages::ActionItemActivityMessage& message);
    void attachMenu(QueloMessages::PluginRegistrationMessage& registration);
    std::string domainOr(const std::string& domain);
    void send(QueloMessages::MessageType type, const google::protobuf::MessageLite& message, bool persist);

    QueloSDKPlugin3DImpl* impl;
    // lock guards menuObject, menuJSON and pluginName: the network thread
    // replaces the menu while the execution thread reads it.
    std::recursive_mutex lock;
    std::unique_ptr<MenuObject> menuObject;
    std::string menuJSON;
    std::string pluginName = "QueloSDKPlugin";
    std::atomic<bool> willHandleScreenshots { false };
    std::unique_ptr<QueloSDKPlugin> connection;
};
