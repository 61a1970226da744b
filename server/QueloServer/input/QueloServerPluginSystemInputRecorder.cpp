#include "QueloServerPluginSystemInputRecorder.h"

#include "QueloStringUtils.h"


namespace {

std::string number(double value)
{
    std::string text = QueloStringUtils::format("%.2f", value);
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text == "-0" ? "0" : text;
}

} // namespace

QueloServerPluginSystemInputRecorder::QueloServerPluginSystemInputRecorder()
{
    displays.push_back(QueloDisplayBounds{0, 0, 1920, 1080});
}

void QueloServerPluginSystemInputRecorder::setPointerLocation(QueloInputPoint point)
{
    std::lock_guard<std::mutex> guard(lock);
    pointer = point;
}

void QueloServerPluginSystemInputRecorder::setDisplays(std::vector<QueloDisplayBounds> newDisplays)
{
    std::lock_guard<std::mutex> guard(lock);
    displays = std::move(newDisplays);
}

std::vector<std::string> QueloServerPluginSystemInputRecorder::takeEvents()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> taken;
    taken.swap(events);
    return taken;
}

int QueloServerPluginSystemInputRecorder::flushCount()
{
    std::lock_guard<std::mutex> guard(lock);
    return flushes;
}

QueloInputPoint QueloServerPluginSystemInputRecorder::pointerLocation()
{
    std::lock_guard<std::mutex> guard(lock);
    return pointer;
}

std::vector<QueloDisplayBounds> QueloServerPluginSystemInputRecorder::displayBounds()
{
    std::lock_guard<std::mutex> guard(lock);
    return displays;
}

void QueloServerPluginSystemInputRecorder::moveMouse(QueloInputPoint target, bool leftDragged)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        pointer = target;
    }
    record(std::string(leftDragged ? "drag " : "move ") + number(target.x) + "," + number(target.y));
}

void QueloServerPluginSystemInputRecorder::mouseButton(QueloMouseButton button, bool down, int clickState)
{
    record(QueloStringUtils::format("%s %s %d", button == QueloMouseButton::Left ? "left" : "right",
                                    down ? "down" : "up", clickState));
}

void QueloServerPluginSystemInputRecorder::scrollWheel(int clicks)
{
    record(QueloStringUtils::format("scroll %d", clicks));
}

void QueloServerPluginSystemInputRecorder::key(QueloSystemKey key, bool down)
{
    record(QueloStringUtils::format("key %s %s", keyName(key), down ? "down" : "up"));
}

void QueloServerPluginSystemInputRecorder::character(char16_t unit, bool down)
{
    record(QueloStringUtils::format("char %u %s", static_cast<unsigned>(unit), down ? "down" : "up"));
}

void QueloServerPluginSystemInputRecorder::flush()
{
    std::lock_guard<std::mutex> guard(lock);
    ++flushes;
}

const char* QueloServerPluginSystemInputRecorder::keyName(QueloSystemKey key)
{
    switch (key) {
    case QueloSystemKey::Shift: return "Shift";
    case QueloSystemKey::Control: return "Control";
    case QueloSystemKey::Option: return "Option";
    case QueloSystemKey::Delete: return "Delete";
    case QueloSystemKey::Return: return "Return";
    case QueloSystemKey::Escape: return "Escape";
    case QueloSystemKey::Space: return "Space";
    }
    return "?";
}

void QueloServerPluginSystemInputRecorder::record(std::string line)
{
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(std::move(line));
}
