#include "QueloBuiltInPlugins.h"

#include "QueloServerPluginSystemInput.h"

// Each accessor constructs its plug-in once, and the constructor registers it,
// so this order is the registration order.
void QueloBuiltInPlugins::registerAll()
{
    // Named pipe: QueloServerPluginNamedPipe::sharedPlugin(); comes with the host plug-in socket server.
    // SketchUp: QueloServerPluginSketchupPipe::sharedPlugin(); comes with the SketchUp bridge.
    QueloServerPluginSystemInput::sharedPlugin();
}
