#include "QueloBuiltInPlugins.h"

#include "QueloServer.h"
#include "QueloServerPluginNamedPipe.h"
#include "QueloServerPluginSketchupPipe.h"
#include "QueloServerPluginSystemInput.h"

// Each accessor constructs its plug-in once, and the constructor registers it,
// so this order is the registration order.
void QueloBuiltInPlugins::registerAll()
{
    // The core (and with it the logger) first, so what the plug-ins log while
    // they are constructed, such as the input back end chosen, is not lost.
    QueloServer::sharedServer();
    QueloServerPluginNamedPipe::sharedPlugin();
    QueloServerPluginSketchupPipe::sharedPlugin();
    QueloServerPluginSystemInput::sharedPlugin();
}
