#pragma once

#include <atomic>
#include <functional>

// Hands work to the application's GUI thread. A waiting call never waits
// forever: it gives up when the application is quitting or when the caller's
// stop flag is raised, so a worker being stopped while it waits on a window
// cannot deadlock against a GUI thread that is joining it.
class QueloGuiThread {
public:
    // Called once on the GUI thread after the application object exists:
    // waits give up from the moment its event loop is about to end.
    static void attach();

    static bool isGuiThread();
    // True when there is no application, it is closing down, or its event
    // loop has ended.
    static bool isQuitting();

    // Runs work on the GUI thread and waits for it; on the GUI thread it runs
    // at once. False when it did not run: no application, quitting, or
    // stopFlag (may be null) raised. Work that has not started by then never
    // runs, so it may safely refer to the caller's objects.
    static bool runAndWait(std::function<void()> work, const std::atomic<bool>* stopFlag);

    // Queues work for the GUI thread without waiting; posts run in the order
    // made. False when there is no application.
    static bool post(std::function<void()> work);

    // True when the caller should stop waiting for the GUI thread.
    static bool shouldGiveUp(const std::atomic<bool>* stopFlag);
};
