#include "PluginModule.h"

#include "StandInHost.h"

#include <MObject.h>
#include <MStatus.h>

#include <dlfcn.h>

#include <cstdio>

namespace {

typedef MStatus (*EntryPoint)(MObject);

// Stands for the plug-in's node in the host.
int pluginNode = 0;

bool callEntryPoint(void* library, const char* name)
{
    EntryPoint entry = reinterpret_cast<EntryPoint>(dlsym(library, name));
    return entry != nullptr && entry(MObject(&pluginNode)) == MStatus::kSuccess;
}

} // namespace

PluginModule::PluginModule(StandInHost& host)
    : host_(host)
{
}

PluginModule::~PluginModule() { unload(); }

bool PluginModule::load(const std::string& path)
{
    if (library_ != nullptr)
        return true;
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* error = dlerror();
        host_.journal(std::string("error\t") + (error != nullptr ? error : "cannot load"));
        return false;
    }
    const char* version = static_cast<const char*>(dlsym(library_, "MApiVersion"));
    host_.journal(std::string("api\t") + (version != nullptr ? version : ""));
    bool ok = callEntryPoint(library_, "initializePlugin");
    // What the plug-in and QueloSDK printed shows now, not at exit.
    fflush(stdout);
    host_.journal(ok ? "loaded" : "error\tinitializePlugin failed");
    return ok;
}

void PluginModule::unload()
{
    if (library_ == nullptr)
        return;
    bool ok = callEntryPoint(library_, "uninitializePlugin");
    dlclose(library_);
    library_ = nullptr;
    host_.journal(ok ? "unloaded" : "error\tuninitializePlugin failed");
}
