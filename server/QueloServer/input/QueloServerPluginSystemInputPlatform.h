#pragma once

#include "QueloServerPluginSystemInputCapture.h"
#include "QueloServerPluginSystemInputEvents.h"

#include <memory>

// The window system's implementations of the system-input plug-in's event
// poster and screen capture (X11 here). Each opens its own connection to the
// window system; when that fails it logs once and does nothing afterwards.
namespace QueloSystemInputPlatform {
std::unique_ptr<QueloServerPluginSystemInputEvents> createEvents();
std::unique_ptr<QueloServerPluginSystemInputCapture> createCapture();
} // namespace QueloSystemInputPlatform
