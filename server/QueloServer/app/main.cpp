// Quelo Connect: one instance per user, on the GUI thread of a Qt
// application, ended in order by the menu or by SIGTERM, SIGINT or SIGHUP.
#include "AppDelegate.h"
#include "Linux/QueloSingleInstance.h"
#include "Linux/QueloTerminationSignals.h"
#include "Linux/QueloX11Display.h"
#include "QueloBuiltInPlugins.h"
#include "QueloCommon.h"
#include "QueloGuiThread.h"
#include "QueloLogThread.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// How long a second launch waits for the running one to answer.
const int kReopenWaitMilliseconds = 5000;

std::string environment(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

// Says why the program cannot show itself; true when it can.
bool checkDisplay()
{
    std::string platform = environment("QT_QPA_PLATFORM");
    if (!platform.empty() && platform != "xcb")
        return true;
    std::string display = environment("DISPLAY");
    if (display.empty()) {
        fprintf(stderr, "Quelo Connect needs an X display, and DISPLAY is not set.\n");
        return false;
    }
    if (!QueloX11Display::canOpen(display)) {
        fprintf(stderr, "Quelo Connect cannot open the X display \"%s\" (DISPLAY).\n", display.c_str());
        return false;
    }
    return true;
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

int runApplication(int argc, char** argv, QueloSingleInstance& instance)
{
    QApplication application(argc, argv);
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
    if (!QueloCommon::CreateAppDataDirectory()) {
        fprintf(stderr, "Quelo Connect cannot create its data folder %s.\n",
            QueloCommon::GetAppDataDirectory().c_str());
        return EXIT_FAILURE;
    }
    QueloSingleInstance instance(QueloCommon::GetAppDataDirectory());
    switch (instance.acquire()) {
    case QueloSingleInstance::Role::Secondary:
        return reopenRunningInstance(instance);
    case QueloSingleInstance::Role::Failed:
        fprintf(stderr, "Quelo Connect cannot take its instance lock in %s.\n",
            QueloCommon::GetAppDataDirectory().c_str());
        return EXIT_FAILURE;
    case QueloSingleInstance::Role::Primary:
        break;
    }
    if (!checkDisplay())
        return EXIT_FAILURE;
    return runApplication(argc, argv, instance);
}
