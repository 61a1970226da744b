#pragma once

#include <functional>
#include <string>

class QSocketNotifier;

// One Quelo Connect per user. The first launch holds a lock file and listens
// on a local socket in the application-data folder (both private to the
// user); a later launch finds the lock taken, asks the running instance over
// the socket to come to the front, and ends.
class QueloSingleInstance {
public:
    enum class Role { Primary, Secondary, Failed };

    // The files in the folder (which must exist and be private):
    // "QueloConnect.lock" and "QueloConnect.socket".
    explicit QueloSingleInstance(std::string folder);
    ~QueloSingleInstance();
    QueloSingleInstance(const QueloSingleInstance&) = delete;
    QueloSingleInstance& operator=(const QueloSingleInstance&) = delete;

    // Takes the lock: Primary when this process now runs the application,
    // Secondary when another one does, Failed when the lock file cannot be had.
    Role acquire();

    // Secondary: asks the running instance to reopen; true once it answered.
    // Tries for up to timeoutMilliseconds, as it may still be starting.
    bool askRunningInstanceToReopen(int timeoutMilliseconds);

    // Primary, with a Qt application: listens and calls onReopen on the GUI
    // thread for every request of the same user. False when it cannot listen.
    bool listen(std::function<void()> onReopen);
    // Stops listening and removes the socket; call it before the Qt
    // application goes. The lock stays until destruction.
    void stopListening();

    const std::string& socketPath() const { return socketPath_; }
    // Why the last acquire failed, with the system's reason, as in
    // "cannot open QueloConnect.lock: Read-only file system"; empty otherwise.
    const std::string& failure() const { return failure_; }

private:
    void acceptRequest();

    std::string lockPath_;
    std::string socketPath_;
    std::string failure_;
    int lockDescriptor_ = -1;
    int listenDescriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void()> onReopen_;
};
