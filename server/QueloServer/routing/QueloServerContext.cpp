// The context every tablet receives: the front application's process id and
// what the plug-in in charge of it adds.
#include "QueloServer.h"

#include "QueloCommon.h"
#include "QueloLogThread.h"
#include "QueloServerPlugin.h"

void QueloServer::updateContext()
{
    // Held from reading the front process id until the broadcast, so
    // concurrent rebuilds go out one after the other and the last one out
    // carries the latest process id.
    std::lock_guard<std::recursive_mutex> guard(pluginLock);
    QueloMessages::ContextMessage context;
    context.set_timestamp(QueloCommon::timestamp());
    context.set_activeprocessid(foregroundPID());
    context.set_activeprocessname("");
    context.set_menufileref(0);
    offerContext(context);
    QueloLog(LOG_TYPE::DEBUG, "Updating context, pid: %lu", static_cast<unsigned long>(context.activeprocessid()));
    currentContext.CopyFrom(context);
    if (QueloDeviceLink* link = deviceServer_)
        link->broadcastPBMessage(QueloMessages::MessageContextMessage, &currentContext);
}

// The plug-in whose client is in front fills in its context; when none does,
// the first plug-in that offers a default context.
void QueloServer::offerContext(QueloMessages::ContextMessage& context)
{
    for (size_t i = 0; i < pluginList.size(); ++i) {
        if (pluginList[i].plugin->provideCurrentContext(context))
            return;
    }
    for (size_t i = 0; i < pluginList.size(); ++i) {
        if (pluginList[i].plugin->provideDefaultContext(context))
            return;
    }
}
