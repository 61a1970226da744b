#include "QueloSketchupCommands.h"

#include "QueloStringUtils.h"

#include <google/protobuf/unknown_field_set.h>

#include <cmath>
#include <iterator>

namespace {

using QueloMessages::DoubleTapMessage;

const char* const kDefaultQuality = "1.000000";

bool continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence of two or more bytes at position,
// or 0 when there is none there.
size_t multiByteLength(const std::string& text, size_t position)
{
    auto at = [&](size_t offset) -> unsigned char {
        return position + offset < text.size() ? static_cast<unsigned char>(text[position + offset]) : 0;
    };
    unsigned char lead = at(0);
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(at(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(at(1), low, high) && continuation(at(2)) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(at(1), low, high) && continuation(at(2)) && continuation(at(3)) ? 4 : 0;
    }
    return 0;
}

void appendHexEscape(std::string& out, unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

std::string bounded(std::string text)
{
    return text.size() <= QueloSketchupCommands::kMaxCommandLength ? text : std::string();
}

std::string quotedCall(const char* function, const std::string& argument)
{
    return bounded(std::string(function) + "(\"" + QueloSketchupCommands::rubyStringContent(argument) + "\");");
}

// A tap area this schema does not know is kept among the unknown fields,
// and the field then reads as its default; it must not become that view.
bool hasUnknownTapArea(const DoubleTapMessage& doubleTap)
{
    const google::protobuf::UnknownFieldSet& unknown = doubleTap.GetReflection()->GetUnknownFields(doubleTap);
    for (int i = 0; i < unknown.field_count(); ++i) {
        if (unknown.field(i).number() == DoubleTapMessage::kTapAreaFieldNumber)
            return true;
    }
    return false;
}

std::string viewCommand(const DoubleTapMessage& doubleTap)
{
    if (doubleTap.numberoftouches() != 2 || hasUnknownTapArea(doubleTap))
        return "";
    // Indexed by tap area: none, top, right, bottom, left, centre, zoom extents.
    static const char* const views[]
        = { "_PerspectiveView", "_BackView", "_RightView", "_FrontView", "_LeftView", "_TopView", "_ZoomExtView" };
    size_t area = static_cast<size_t>(doubleTap.taparea());
    return area < std::size(views) ? views[area] : "";
}

std::string panCommand(const QueloMessages::PanMessage& pan)
{
    const char* function = nullptr;
    if (pan.numberoftouches() == 3)
        function = "_orbit";
    else if (pan.numberoftouches() == 2)
        function = "_pan";
    if (function == nullptr)
        return "";
    return QueloStringUtils::format(
        "%s(%d,%d,%d,%d,0);", function, pan.start() ? 1 : 0, pan.end() ? 1 : 0, pan.translationx(), pan.translationy());
}

std::string zoomCommand(const QueloMessages::PinchMessage& pinch)
{
    return QueloStringUtils::format("_zoom(%d,%d,%u,0);", pinch.start() ? 1 : 0, pinch.end() ? 1 : 0, pinch.scale());
}

} // namespace

namespace QueloSketchupCommands {

std::string rubyStringContent(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t position = 0; position < text.size();) {
        unsigned char byte = static_cast<unsigned char>(text[position]);
        size_t sequence = byte >= 0x80 ? multiByteLength(text, position) : 0;
        if (sequence > 0) {
            out.append(text, position, sequence);
            position += sequence;
            continue;
        }
        if (byte == '\\' || byte == '"' || byte == '#') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte == kTerminator || byte < 0x20 || byte >= 0x7F) {
            appendHexEscape(out, byte);
        } else {
            out += static_cast<char>(byte);
        }
        ++position;
    }
    return out;
}

std::string gestureCommand(const QueloMessages::QueloMessage& message)
{
    switch (message.gesture()) {
    case QueloMessages::DoubleTapGesture:
        return viewCommand(message.doubletap());
    case QueloMessages::PinchGesture:
        return zoomCommand(message.pinch());
    case QueloMessages::PanGesture:
        return panCommand(message.pan());
    default:
        return "";
    }
}

bool isMenuOpening(const QueloMessages::MenuMessage& message)
{
    const int none = 99;
    return message.numfingers() == none && message.nodedirection() == none && message.leafdirection() == none
        && message.state() == QueloMessages::MenuMessage::MenuStateStart;
}

std::string enterMenuContextCommand() { return "_EnterMenuContext();"; }

std::string executeCommand(const std::string& menuCommand) { return quotedCall("_ExecuteCommand", menuCommand); }

std::string executeActionCommand(const std::string& actionCode) { return quotedCall("_ExecuteAction", actionCode); }

std::string screenshotCommand(const std::string& imagePath, const QueloMessages::ScreenshotMessage& request)
{
    if (imagePath.empty())
        return "";
    const QueloMessages::ScreenshotMessage::Request& size = request.request();
    float quality = size.imagequality();
    std::string qualityText
        = std::isfinite(quality) ? QueloStringUtils::format("%f", static_cast<double>(quality)) : kDefaultQuality;
    return bounded(QueloStringUtils::format("_ScreenShot(\"%s\",%u,%u,%s);", rubyStringContent(imagePath).c_str(),
        size.imagewidth(), size.imageheight(), qualityText.c_str()));
}

} // namespace QueloSketchupCommands
