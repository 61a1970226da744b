#pragma once

#include <string>

namespace QueloX11Display {

// Whether an X server answers on the named display; a short connection of
// its own, closed again. Lets the program say which display failed instead of
// the toolkit aborting with generic advice.
bool canOpen(const std::string& name);

} // namespace QueloX11Display
