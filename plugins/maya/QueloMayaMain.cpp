// Maya's entry points: load, unload, and the timer that offers each new
// repeatable command to the tablet.
#include "QueloMayaDefaults.h"
#include "QueloMayaPlugin.h"

#include <MFnPlugin.h>
#include <MGlobal.h>
#include <MTimerMessage.h>

#define QUELO_EXPORT extern "C" __attribute__((visibility("default")))

#define QUELO_TEXT(value) #value
#define QUELO_VERSION_TEXT(value) QUELO_TEXT(value)

QUELO_EXPORT const char MApiVersion[] = QUELO_VERSION_TEXT(QUELO_MAYA_API_VERSION);

namespace {

QueloMayaPlugin* thePlugin = nullptr;
MCallbackId callbackID = 0;
MString lastCommandResult;

const float kPollingPeriod = 0.2f;

// The camera moves and the timer's query would otherwise fill the echo.
const char* const kEchoFilter = "commandEcho -filter {\"track\", \"dolly\", \"tumble\", \"repeatLast\"};";

void QueloCommandTimerCallBack(float, float, void*)
{
    MCommandResult result;
    if (!MGlobal::executeCommand("repeatLast -q", result, false, false))
        return;
    MString text;
    result.getResult(text);
    if (text == lastCommandResult)
        return;
    lastCommandResult = text;
    if (thePlugin != nullptr)
        thePlugin->deliverActionItem(
            QueloMayaDefaults::titleOfCommand(text.asChar()), "", text.asChar(), thePlugin->mayaDomain, false);
}

void unload()
{
    if (callbackID != 0)
        MMessage::removeCallback(callbackID);
    callbackID = 0;
    delete thePlugin;
    thePlugin = nullptr;
}

} // namespace

QUELO_EXPORT MStatus initializePlugin(MObject plugin)
{
    unload();
    {
        MFnPlugin registration(plugin, "Quelo Inc", "1.0", "Any");
    }
    MGlobal::executeCommand(kEchoFilter, false, false);
    thePlugin = new QueloMayaPlugin();
    thePlugin->setPluginName(thePlugin->mayaDomain);
    thePlugin->setExecutionThreadToCaller();
    thePlugin->setWillHandleScreenshots();
    thePlugin->registerMenuJSON(std::string(temp_menu_json, temp_menu_json_len));
    thePlugin->startPlugin();
    thePlugin->deliverDefaultActionItemSet(
        QueloMayaDefaults::kSetTitle, QueloMayaDefaults::kSetDescription, thePlugin->CreateDefaultMenuString(), "");
    thePlugin->SendDefaultItemList();
    lastCommandResult = "";
    callbackID = MTimerMessage::addTimerCallback(kPollingPeriod, QueloCommandTimerCallBack, nullptr);
    return MStatus::kSuccess;
}

QUELO_EXPORT MStatus uninitializePlugin(MObject)
{
    unload();
    return MStatus::kSuccess;
}
