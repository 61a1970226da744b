// A stand-in for Maya that loads one plug-in and runs its main thread's run
// loop. Control lines on standard input set what the host answers and load
// or unload the plug-in; every command the plug-in runs is journaled.
#include "HostLoop.h"
#include "HostWindow.h"
#include "PluginModule.h"
#include "StandInHost.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

void usage()
{
    fprintf(stderr,
        "usage: MayaStandInHost [--journal FILE] [--window] PLUGIN.so\n"
        "  --journal FILE  journal to FILE instead of standard output\n"
        "  --window        open a main window on DISPLAY and take the focus, so the\n"
        "                  server sees this host as the front application\n");
}

void handleLine(
    const std::string& line, const std::string& pluginPath, StandInHost& host, PluginModule& plugin, HostLoop& loop)
{
    bool ok = true;
    if (line == "load")
        ok = plugin.load(pluginPath);
    else if (line == "unload")
        plugin.unload();
    else if (line == "quit")
        loop.quit();
    else
        ok = host.control(line);
    host.journal((ok ? "ack\t" : "refused\t") + line);
}

// Reads control lines until "quit" or the end of input and hands each to the
// main thread.
void readControl(HostLoop& loop, const std::string& pluginPath, StandInHost& host, PluginModule& plugin)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        loop.post([&, line] { handleLine(line, pluginPath, host, plugin, loop); });
        if (line == "quit")
            return;
    }
    loop.post([&loop] { loop.quit(); });
}

} // namespace

int main(int argc, char** argv)
{
    FILE* journal = stdout;
    bool window = false;
    std::string pluginPath;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--journal") == 0 && i + 1 < argc && journal == stdout)
            journal = fopen(argv[++i], "a");
        else if (strcmp(argv[i], "--window") == 0)
            window = true;
        else if (pluginPath.empty() && argv[i][0] != '-')
            pluginPath = argv[i];
        else
            journal = nullptr;
        if (journal == nullptr)
            break;
    }
    if (journal == nullptr || pluginPath.empty()) {
        usage();
        return 2;
    }
    HostWindow mainWindow;
    if (window && !mainWindow.open()) {
        fprintf(stderr, "MayaStandInHost: --window needs an X display\n");
        return 2;
    }
    HostLoop loop;
    StandInHost host(loop, journal);
    MayaStandIn::setHost(&host);
    int status = 0;
    {
        PluginModule plugin(host);
        if (plugin.load(pluginPath)) {
            std::thread reader(readControl, std::ref(loop), std::cref(pluginPath), std::ref(host), std::ref(plugin));
            loop.run();
            reader.join();
        } else {
            status = 1;
        }
    }
    MayaStandIn::setHost(nullptr);
    if (journal != stdout)
        fclose(journal);
    return status;
}
