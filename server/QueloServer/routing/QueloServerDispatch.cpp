// The plug-in list and the dispatch of tablet messages.
#include "QueloServer.h"

#include "QueloAnalyticsThread.h"
#include "QueloCommon.h"
#include "QueloServerPlugin.h"

#include <algorithm>

namespace {

using Entries = std::vector<QueloServer::QueloServerPluginEntry>;

// The first plug-in, in list order, whose offer returns true. Walks by index
// so a plug-in that changes the list from inside its handler cannot leave the
// loop on a stale iterator.
template <typename Offer>
QueloServerPlugin* firstHandler(const Entries& list, Offer offer)
{
    for (size_t i = 0; i < list.size(); ++i) {
        QueloServerPlugin* plugin = list[i].plugin;
        if (offer(plugin))
            return plugin;
    }
    return nullptr;
}

bool countHandled(QueloServerPlugin* handler, const std::string& counter, int clientId)
{
    if (handler == nullptr)
        return false;
    QueloAnalyticsThread::CountAction(counter, handler->pluginName(), clientId);
    return true;
}

} // namespace

void QueloServer::registerPlugin(QueloServerPlugin* plugin, int priority)
{
    if (plugin == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(pluginLock);
    pluginList.push_back(QueloServerPluginEntry{priority, plugin});
    sortPlugins();
}

// The plug-in is unlisted first, under the lock, so no dispatch reaches it
// any more; its shutdown then runs without the lock, because stopping its
// threads may wait for one that is about to take the lock (a context rebuild).
void QueloServer::deRegisterPlugin(QueloServerPlugin* plugin)
{
    {
        std::lock_guard<std::recursive_mutex> guard(pluginLock);
        auto listed = [plugin](const QueloServerPluginEntry& entry) { return entry.plugin == plugin; };
        bool wasListed = std::any_of(pluginList.begin(), pluginList.end(), listed);
        removeEntry(plugin);
        sortPlugins();
        if (!wasListed)
            return;
    }
    plugin->shutdown();
    plugin->pluginUnloaded();
}

void QueloServer::pluginDestroyed(QueloServerPlugin* plugin)
{
    if (QueloServer* live = liveServer_)
        live->removeEntry(plugin);
}

// Every entry of the plug-in goes, so none is left pointing at it.
void QueloServer::removeEntry(QueloServerPlugin* plugin)
{
    std::lock_guard<std::recursive_mutex> guard(pluginLock);
    std::erase_if(pluginList, [plugin](const QueloServerPluginEntry& entry) { return entry.plugin == plugin; });
}

void QueloServer::sortPlugins()
{
    std::stable_sort(pluginList.begin(), pluginList.end(),
                     [](const QueloServerPluginEntry& a, const QueloServerPluginEntry& b) {
                         return a.priority < b.priority;
                     });
}

QueloServerPlugin* QueloServer::firstPlugin()
{
    std::lock_guard<std::recursive_mutex> guard(pluginLock);
    return pluginList.empty() ? nullptr : pluginList.front().plugin;
}

std::vector<QueloServer::QueloServerPluginEntry> QueloServer::pluginEntries()
{
    std::lock_guard<std::recursive_mutex> guard(pluginLock);
    return pluginList;
}

bool QueloServer::willConsumePanCommand(QueloServerPlugin* plugin)
{
    std::lock_guard<std::recursive_mutex> guard(pluginLock);
    return firstHandler(pluginList, [plugin](QueloServerPlugin* other) {
               return other != plugin && other->willConsumePanCommand();
           }) != nullptr;
}

bool QueloServer::handleQueloMessage(QueloMessages::QueloMessage& message, QueloPBStream::QueloPBStreamMessage& raw,
                                     unsigned deviceId)
{
    QueloCommon::preventSleepOrWakeUp();
    std::lock_guard<std::recursive_mutex> guard(pluginLock);
    QueloServerPlugin* handler = firstHandler(
        pluginList, [&](QueloServerPlugin* plugin) { return plugin->handleQueloMessage(message, raw); });
    return countHandled(handler, "quelo_messages_" + QueloMessages::GestureType_Name(message.gesture()),
                        static_cast<int>(deviceId));
}

bool QueloServer::handleMenuMessage(QueloMessages::MenuMessage& message, QueloPBStream::QueloPBStreamMessage& raw,
                                    unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(pluginLock);
    QueloServerPlugin* handler = firstHandler(
        pluginList, [&](QueloServerPlugin* plugin) { return plugin->handleMenuMessage(message, raw); });
    return countHandled(handler, "menu_messages", static_cast<int>(deviceId));
}

bool QueloServer::handleKeyboardMessage(QueloMessages::KeyboardMessage& message,
                                        QueloPBStream::QueloPBStreamMessage& raw, unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(pluginLock);
    QueloServerPlugin* handler = firstHandler(
        pluginList, [&](QueloServerPlugin* plugin) { return plugin->handleKeyboardMessage(message, raw); });
    return countHandled(handler, "keyboard_messages", static_cast<int>(deviceId));
}

bool QueloServer::handleOpcodeMessage(QueloMessages::OpcodeMessage& message, QueloPBStream::QueloPBStreamMessage& raw,
                                      unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(pluginLock);
    QueloServerPlugin* handler = firstHandler(
        pluginList, [&](QueloServerPlugin* plugin) { return plugin->handleOpcodeMessage(message, raw); });
    return countHandled(handler, "opcode_messages", static_cast<int>(deviceId));
}

bool QueloServer::handleScreenshotMessage(QueloMessages::ScreenshotMessage& message,
                                          QueloPBStream::QueloPBStreamMessage& raw, unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(pluginLock);
    QueloServerPlugin* handler = firstHandler(
        pluginList, [&](QueloServerPlugin* plugin) { return plugin->handleScreenshotMessage(message, raw); });
    return countHandled(handler, "screenshot_messages", static_cast<int>(deviceId));
}

bool QueloServer::handleActionItemActivityMessage(QueloMessages::ActionItemActivityMessage& message,
                                                  QueloPBStream::QueloPBStreamMessage& raw, QueloRingMenu* ringMenu)
{
    std::lock_guard<std::recursive_mutex> guard(pluginLock);
    QueloServerPlugin* handler = firstHandler(pluginList, [&](QueloServerPlugin* plugin) {
        return plugin->handleActionItemActivityMessage(message, raw, ringMenu);
    });
    return countHandled(handler, "actionItemActivity_messages", 0);
}

bool QueloServer::handleActionItemPushMessage(QueloMessages::ActionItemPushMessage& message,
                                              QueloPBStream::QueloPBStreamMessage& raw)
{
    std::lock_guard<std::recursive_mutex> guard(pluginLock);
    return firstHandler(pluginList, [&](QueloServerPlugin* plugin) {
               return plugin->handleActionItemPushMessage(message, raw);
           }) != nullptr;
}

bool QueloServer::handleUnknownMessage(int type, QueloPBStream::QueloPBStreamMessage& raw, unsigned deviceId)
{
    QueloAnalyticsThread::CountAction("unknown_messages", "system", static_cast<int>(deviceId));
    std::lock_guard<std::recursive_mutex> guard(pluginLock);
    return firstHandler(pluginList, [&](QueloServerPlugin* plugin) {
               return plugin->handleUnknownMessage(type, raw);
           }) != nullptr;
}
