#include "QueloServerPluginSystemInputPlatform.h"

#include "Linux/QueloInputEventsXTest.h"
#include "Linux/QueloScreenCaptureX11.h"

namespace QueloSystemInputPlatform {

std::unique_ptr<QueloServerPluginSystemInputEvents> createEvents()
{
    return std::make_unique<QueloInputEventsXTest>();
}

std::unique_ptr<QueloServerPluginSystemInputCapture> createCapture()
{
    return std::make_unique<QueloScreenCaptureX11>();
}

} // namespace QueloSystemInputPlatform
