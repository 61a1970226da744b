#include "StandInHost.h"

#include "HostLoop.h"

#include <dlfcn.h>

#include <cstdio>
#include <sstream>

namespace {

// "verb rest of the line"
void split(const std::string& line, std::string& verb, std::string& rest)
{
    size_t blank = line.find(' ');
    verb = line.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

} // namespace

StandInHost::StandInHost(HostLoop& loop, FILE* journal)
    : loop_(loop)
    , journal_(journal)
    , mainThread_(std::this_thread::get_id())
{
    // A perspective camera looking at the origin from 10 units away.
    view_ = { 100, 50, 800, 600, true, { false, 0.0, 10.0, 0.0, 0.0, 0.0 } };
}

void StandInHost::journal(const std::string& line)
{
    std::lock_guard<std::mutex> hold(lock_);
    fprintf(journal_, "%s\n", line.c_str());
    fflush(journal_);
}

bool StandInHost::executeCommand(const std::string& text, bool display, bool undo, MCommandResult* result)
{
    const char* thread = std::this_thread::get_id() == mainThread_ ? "main" : "other";
    journal(std::string("command\t") + (display ? "1" : "0") + "\t" + (undo ? "1" : "0") + "\t" + thread + "\t" + text);
    if (text.rfind("repeatLast -q", 0) == 0)
        return answer(repeatLast_, result);
    if (text.find("render -x") != std::string::npos)
        return answer(render_, result);
    return true;
}

bool StandInHost::answer(const Answer& answer, MCommandResult* result)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (result != nullptr && answer.ok && answer.isText)
        result->setString(answer.text);
    else if (result != nullptr && answer.ok)
        result->setInt(0);
    return answer.ok;
}

bool StandInHost::activeView(MayaStandIn::View& view)
{
    std::lock_guard<std::mutex> hold(lock_);
    view = view_;
    return hasView_;
}

MCallbackId StandInHost::addTimer(float period, MMessage::MElapsedTimeFunction callback, void* clientData)
{
    // The period as asked, with digits enough to read back the same float,
    // and the library whose callback it is.
    char asked[32];
    snprintf(asked, sizeof(asked), "%.9g", static_cast<double>(period));
    Dl_info owner {};
    const char* library = dladdr(reinterpret_cast<void*>(callback), &owner) != 0 && owner.dli_fname != nullptr
        ? owner.dli_fname
        : "";
    journal(std::string("timer\t") + asked + "\t" + library);
    return loop_.addTimer(period, callback, clientData);
}

bool StandInHost::removeTimer(MCallbackId id) { return loop_.removeTimer(id); }

bool StandInHost::control(const std::string& line)
{
    std::string verb;
    std::string rest;
    split(line, verb, rest);
    if (verb.rfind("repeatLast", 0) == 0)
        return setAnswer(repeatLast_, verb.substr(10), rest);
    if (verb.rfind("render", 0) == 0)
        return setAnswer(render_, verb.substr(6), rest);
    return setView(verb, rest);
}

// "" with the text, "-fail", or "-number" for an answer that is no text.
bool StandInHost::setAnswer(Answer& answer, const std::string& variant, const std::string& argument)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (variant.empty())
        answer = { true, true, argument };
    else if (variant == "-fail")
        answer = { false, false, "" };
    else if (variant == "-number")
        answer = { true, false, "" };
    else
        return false;
    return true;
}

// "view x y width height", "view-none", "camera persp|ortho width x y z",
// "camera-none".
bool StandInHost::setView(const std::string& verb, const std::string& arguments)
{
    std::lock_guard<std::mutex> hold(lock_);
    std::istringstream in(arguments);
    if (verb == "view-none" || verb == "camera-none") {
        (verb == "view-none" ? hasView_ : view_.hasCamera) = false;
        return true;
    }
    if (verb == "view") {
        MayaStandIn::View view = view_;
        if (!(in >> view.x >> view.y >> view.width >> view.height))
            return false;
        view_ = view;
        hasView_ = true;
        return true;
    }
    if (verb != "camera")
        return false;
    std::string kind;
    double width = 0.0;
    MayaStandIn::Camera camera;
    if (!(in >> kind >> width >> camera.pointX >> camera.pointY >> camera.pointZ)
        || (kind != "persp" && kind != "ortho"))
        return false;
    camera.ortho = kind == "ortho";
    (camera.ortho ? camera.orthoWidth : camera.centerOfInterest) = width;
    view_.camera = camera;
    view_.hasCamera = true;
    return true;
}
