#pragma once

#include "QueloMessages.pb.h"

#include <string>

// The Ruby command texts the SketchUp bridge sends, without their closing
// "%". A builder answers "" when there is nothing to send, also when the text
// would pass kMaxCommandLength.
namespace QueloSketchupCommands {

const size_t kMaxCommandLength = 255;
// Ends every command text on the wire.
const char kTerminator = '%';

// The content of a Ruby double-quoted string literal holding text byte for
// byte: backslash, double quote and "#" are escaped, "%", control bytes,
// DEL and bytes outside valid UTF-8 become "\xHH", so the literal can neither
// end early, interpolate, nor hold the terminator.
std::string rubyStringContent(const std::string& text);

// A view, zoom, orbit or pan text for a tablet gesture, or "".
std::string gestureCommand(const QueloMessages::QueloMessage& message);
// The menu opening: no fingers, node or leaf (99 each), state Start.
bool isMenuOpening(const QueloMessages::MenuMessage& message);
std::string enterMenuContextCommand();
std::string executeCommand(const std::string& menuCommand);
std::string executeActionCommand(const std::string& actionCode);
// "" when the path is empty: a relative image path would land anywhere.
std::string screenshotCommand(const std::string& imagePath, const QueloMessages::ScreenshotMessage& request);

} // namespace QueloSketchupCommands
