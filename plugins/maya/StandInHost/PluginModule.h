#pragma once

#include <string>

class StandInHost;

// One loaded plug-in, as Maya loads it: dlopen, its API version, its entry
// points called on the main thread.
class PluginModule {
public:
    explicit PluginModule(StandInHost& host);
    ~PluginModule();

    bool load(const std::string& path);
    void unload();

private:
    StandInHost& host_;
    void* library_ = nullptr;
};
