#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace QueloCommon {

// Seconds since 1 January 1970.
uint32_t timestamp();

// "$XDG_DATA_HOME/Quelo/" when XDG_DATA_HOME is set and absolute, otherwise
// "$HOME/.local/share/Quelo/"; empty when neither can be found. It does not
// create the folder.
std::string GetAppDataDirectory();

// Creates the application-data folder (mode 0700) when it is missing; true
// when it exists as a folder afterwards.
bool CreateAppDataDirectory();

// The user's private temporary folder, ending in "/": "$XDG_RUNTIME_DIR/"
// when set, else "/tmp/quelo-<uid>/", created 0700. Empty when that folder
// is not ours or is a symbolic link.
std::string GetTempDirectory();

// The application folder, ending in "/": the folder above the one holding
// the running executable (its bin/). Empty when it cannot be found.
std::string GetApplicationDirectory();

// The application's resources: "share/quelo/" inside the application folder.
std::string GetResourceDirectory();

// A file loaded whole; data belongs to the resource until FreeResource.
struct Resource {
    unsigned char* data = nullptr;
    uint64_t size = 0;
};

// Reads the named file (a plain file name, no "/" or "..") from the resources
// folder into a new copy. False, and the resource untouched, when it is
// missing, unreadable or the name is refused.
bool LoadResourceByName(const char* name, Resource& resource);

// Frees the data and sets size to 0.
void FreeResource(Resource& resource);

// In-process notifications. Observers run synchronously on the posting thread,
// outside the centre's lock, so they may post or (un)register themselves.
using NotificationObserver = std::function<void(const std::string& name, const std::string& object)>;

// Registers an observer of the notifications posted under name; the returned
// token (never 0) removes it again. 0 when the name is empty or there is no
// observer.
uint64_t AddNotificationObserver(const std::string& name, NotificationObserver observer);

// After it returns, no new delivery reaches the observer (one already running
// on another thread may still finish).
void RemoveNotificationObserver(uint64_t token);

void PostNotification(const char* name, std::string object);

// Keeps the display awake: at most once per 31 seconds resets the X screen
// saver and forces the display on. Cheap to call on every gesture.
void preventSleepOrWakeUp();

// Adds O_NONBLOCK to the descriptor's flags; previousFlags, when given,
// receives the flags it had. A failure is logged and gives false.
bool SetNonBlocking(int descriptor, int* previousFlags = nullptr);

} // namespace QueloCommon
