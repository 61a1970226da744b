// Quelo Connect: one instance per user, on the GUI thread of a Qt
// application, ended in order by the menu or by SIGTERM, SIGINT or SIGHUP.
#include "AppDelegate.h"
#include "Linux/QueloQtConnectionGuard.h"
#include "Linux/QueloSingleInstance.h"
#include "Linux/QueloTerminationSignals.h"
#include "Linux/QueloX11Display.h"
#include "QueloBuiltInPlugins.h"
#include "QueloCommon.h"
#include "QueloGuiThread.h"
#include "QueloLogThread.h"

#include <QApplication>
#include <QTimer>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// How long a second launch waits for the running one to answer.
const int kReopenWaitMilliseconds = 5000;

std::string environment(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

// The Qt platform asked for, as Qt reads it: the command line's "-platform"
// (or "--platform") wins over QT_QPA_PLATFORM. Empty when neither asks.
struct PlatformRequest {
    std::string value;
    const char* source = "";
};

PlatformRequest askedPlatform(int argc, char** argv)
{
    PlatformRequest request;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "-platform" || argument == "--platform") {
            request.value = argv[i + 1];
            request.source = "-platform";
        }
    }
    if (request.source[0] == '\0') {
        request.value = environment("QT_QPA_PLATFORM");
        request.source = "QT_QPA_PLATFORM";
    }
    return request;
}

// The plug-in names of a platform value: entries separated by ";", each a
// name with options after ":".
std::vector<std::string> platformNames(const std::string& value)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos)
            end = value.size();
        std::string entry = value.substr(start, end - start);
        names.push_back(entry.substr(0, entry.find(':')));
        start = end + 1;
    }
    return names;
}

// The server drives X11 itself, so only X11 (xcb) will do; offscreen draws
// nowhere and serves tests.
bool onlyX11(const std::string& value)
{
    if (value.empty())
        return true;
    for (const std::string& name : platformNames(value))
        if (name != "xcb" && name != "offscreen")
            return false;
    return true;
}

void refusePlatform(const PlatformRequest& request)
{
    fprintf(stderr, "Quelo Connect needs X11 (the Qt platform \"xcb\"), but %s asks for the platform \"%s\".\n",
        request.source, request.value.c_str());
}

// Why DISPLAY cannot be used, in one line; empty when it can.
std::string displayProblem()
{
    std::string display = environment("DISPLAY");
    if (display.empty())
        return "Quelo Connect needs an X display, and DISPLAY is not set.";
    if (!QueloX11Display::canOpen(display))
        return "Quelo Connect cannot open the X display \"" + display + "\" (DISPLAY).";
    return "";
}

// Says why the program cannot show itself on X11; true when it can.
bool checkX11Display()
{
    std::string problem = displayProblem();
    if (!problem.empty())
        fprintf(stderr, "%s\n", problem.c_str());
    return problem.empty();
}

// What the program runs on: what was asked for when that is X11 or
// offscreen, else X11, which it then asks Qt for itself.
struct PlatformChoice {
    bool usable = false;
    bool askForX11 = false;
    // The line that says what was set aside; empty when nothing was.
    std::string setAside;
};

// A session (Wayland's above all) exports QT_QPA_PLATFORM to every program
// it starts; a program that needs X11 runs on it whatever that says, when
// X11 is there. A platform asked for on the command line is the user's.
PlatformChoice choosePlatform(const PlatformRequest& request)
{
    PlatformChoice choice;
    if (onlyX11(request.value)) {
        choice.askForX11 = request.value.empty();
        choice.usable = platformNames(request.value).front() == "offscreen" || checkX11Display();
        return choice;
    }
    if (request.source != std::string("QT_QPA_PLATFORM") || !displayProblem().empty()) {
        refusePlatform(request);
        return choice;
    }
    choice.usable = true;
    choice.askForX11 = true;
    choice.setAside = "Quelo Connect runs on X11 (the Qt platform \"xcb\") and sets aside QT_QPA_PLATFORM \"" +
        request.value + "\" from its environment.";
    fprintf(stderr, "%s\n", choice.setAside.c_str());
    return choice;
}

// The first part of the path that exists but is not a folder.
std::string blockingPath(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        struct stat info {};
        if (stat(part.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            return part;
    }
    return path;
}

// Makes the data folder; says why when it cannot.
bool prepareDataFolder(const std::string& folder)
{
    if (folder.empty()) {
        fprintf(stderr, "Quelo Connect cannot name its data folder: neither XDG_DATA_HOME nor HOME is set.\n");
        return false;
    }
    errno = 0;
    if (QueloCommon::CreateAppDataDirectory())
        return true;
    int error = errno;
    // A name that exists already but is no folder leaves only "File exists".
    std::string reason = error == 0 || error == EEXIST ? blockingPath(folder) + " is not a folder" : strerror(error);
    fprintf(stderr, "Quelo Connect cannot create its data folder %s: %s.\n", folder.c_str(), reason.c_str());
    return false;
}

// Hands the launch to the running instance; the exit status of this process.
int reopenRunningInstance(QueloSingleInstance& instance)
{
    if (instance.askRunningInstanceToReopen(kReopenWaitMilliseconds)) {
        printf("Quelo Connect is already running; it was asked to come to the front.\n");
        return EXIT_SUCCESS;
    }
    fprintf(stderr, "Quelo Connect is already running but does not answer on %s.\n",
        instance.socketPath().c_str());
    return EXIT_FAILURE;
}

int runApplication(int argc, char** argv, const PlatformChoice& platform, QueloSingleInstance& instance)
{
    // Left to itself Qt picks Wayland in a Wayland session; ask for X11.
    // The command line wins over QT_QPA_PLATFORM in Qt.
    std::vector<char*> arguments(argv, argv + argc);
    char platformOption[] = "-platform";
    char platformName[] = "xcb";
    if (platform.askForX11) {
        arguments.push_back(platformOption);
        arguments.push_back(platformName);
    }
    int argumentCount = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    QApplication application(argumentCount, arguments.data());
    // A lost X server ends the program the same way whichever connection,
    // Qt's or ours, notices first.
    QueloQtConnectionGuard qtConnectionGuard;
    application.setApplicationName("Quelo Connect");
    // A menu-bar application: closing its windows does not end it.
    application.setQuitOnLastWindowClosed(false);
    QueloGuiThread::attach();

    QueloTerminationSignals terminationSignals;
    terminationSignals.install([](int signalNumber) {
        QueloLog(LOG_TYPE::INFO, "Signal %d received; Quelo Connect terminates", signalNumber);
        QCoreApplication::quit();
    });

    QueloBuiltInPlugins::registerAll();
    if (!platform.setAside.empty())
        QueloLog(LOG_TYPE::INFO, "%s", platform.setAside.c_str());
    auto delegate = std::make_unique<AppDelegate>();
    delegate->applicationWillFinishLaunching(&instance);
    QTimer::singleShot(0, delegate.get(), [&delegate] { delegate->applicationDidFinishLaunching(); });
    int status = application.exec();
    delegate->applicationWillTerminate();
    delegate.reset();
    instance.stopListening();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Nothing is made on disk before the display is known to work.
    PlatformChoice platform = choosePlatform(askedPlatform(argc, argv));
    if (!platform.usable)
        return EXIT_FAILURE;
    std::string folder = QueloCommon::GetAppDataDirectory();
    if (!prepareDataFolder(folder))
        return EXIT_FAILURE;
    QueloSingleInstance instance(folder);
    switch (instance.acquire()) {
    case QueloSingleInstance::Role::Secondary:
        return reopenRunningInstance(instance);
    case QueloSingleInstance::Role::Failed:
        fprintf(stderr, "Quelo Connect cannot take its instance lock in %s: %s.\n", folder.c_str(),
            instance.failure().c_str());
        return EXIT_FAILURE;
    case QueloSingleInstance::Role::Primary:
        break;
    }
    return runApplication(argc, argv, platform, instance);
}
