#pragma once

#include "QLDeviceDirectory.h"
#include "QLDeviceNoticeBurst.h"
#include "QueloFrontApplication.h"

#include <QObject>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;
class QLArrayController;
class QLManualConnectionWindowController;
class QLPluginManager;
class QLPreferencesWindowController;
class QueloSingleInstance;

// The application's delegate: starts the routing core when launching has
// finished and shuts it down at termination, reports the front application
// to the core, owns the status-bar item and its menu, feeds the preferences
// tables and carries out their actions, and shows notices at start and when
// a tablet connects or disconnects. GUI thread, except the two entry points
// marked otherwise.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // What the main window file would make: the status menu, both window
    // controllers and the three table controllers; then awakeFromNib runs
    // for the delegate and the preferences controller. Installs the window
    // factory of the pairing dialogs. Without a directory the routing core's
    // device listener is used.
    explicit AppDelegate(std::unique_ptr<QLDeviceDirectory> devices = nullptr);
    ~AppDelegate() override;

    // The dialog base's window factory: 142 and 143 are the pairing windows.
    static QWidget* createWindowWithResourceId(int resourceId);

    // --- outlets ---
    QMenu* statusItemMenu() const { return statusItemMenu_; }
    QAction* statusMenuDevicesItem() const { return statusMenuDevicesItem_; }
    QLPreferencesWindowController* preferencesWindowController() const { return preferencesWindowController_; }
    QLManualConnectionWindowController* manualConnectionWindowController() const
    {
        return manualConnectionWindowController_;
    }
    QLArrayController* connectedDevicesController() const { return connectedDevicesController_; }
    QLArrayController* savedConnectionsController() const { return savedConnectionsController_; }
    QLArrayController* pluginEntriesController() const { return pluginEntriesController_; }
    // The host plug-in installer, made at launch; null before.
    QLPluginManager* pluginManager() const { return pluginManager_; }
    // Launching then keeps this one (tests give one over their own files).
    void setPluginManager(QLPluginManager* manager);
    // The status-bar item while shown; null while hidden.
    QSystemTrayIcon* statusItem() const { return statusItem_; }
    QLDeviceDirectory& devices() { return *devices_; }

    // --- application life ---
    void awakeFromNib();
    // Takes the launches of the application while it runs (reopen requests).
    void applicationWillFinishLaunching(QueloSingleInstance* launches);
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    void handleOpenApplicationEvent();
    void handleReOpenApplicationEvent();
    void menuWillOpen(QMenu* menu);

    // --- menu actions ---
    void preferencesMenuClicked(QObject* sender);
    void queloWebsiteMenuClicked(QObject* sender);
    void quitQueloMenuClicked(QObject* sender);
    void manualConnectionMenuClicked(QObject* sender);

    void setMenuItemState(bool shown);

    // --- table actions, each with the clicked row ---
    void disconnectRequest(const QVariantMap& row);
    void deleteConnectionRequest(const QVariantMap& row);
    void installPluginRequest(const QVariantMap& row);

    // Any thread; other threads post the call to the GUI thread.
    void deviceConnectedOrDisconnected(const std::string& name, const std::string& object);
    void refreshSavedConnections();

    // The idle timer's tick: reports the front application when it changed.
    void idleProcessor_();

    // Launch steps on the settings: the first run opens the preferences,
    // and "InstallDirectory" records where the application is.
    void recordLaunchSettings();

    // The product's web site, opened from the status menu.
    static const char* websiteAddress();

private:
    void buildStatusMenu();
    void addMenuAction(const QString& title, void (AppDelegate::*action)(QObject*));
    void rebuildConnectedDevices();
    void observeDeviceNotifications();
    void showDeviceNoticeBurst();
    void reportMissingTray();

    QMenu* statusItemMenu_ = nullptr;
    QAction* statusMenuDevicesItem_ = nullptr;
    QLPreferencesWindowController* preferencesWindowController_ = nullptr;
    QLManualConnectionWindowController* manualConnectionWindowController_ = nullptr;
    QLArrayController* connectedDevicesController_ = nullptr;
    QLArrayController* savedConnectionsController_ = nullptr;
    QLArrayController* pluginEntriesController_ = nullptr;
    QLPluginManager* pluginManager_ = nullptr;

    QTimer* _idleTimer = nullptr;
    QSystemTrayIcon* statusItem_ = nullptr;
    std::unique_ptr<QLDeviceDirectory> devices_;
    std::unique_ptr<QueloFrontApplication> frontApplication_;
    uint64_t connectedObserver_ = 0;
    uint64_t disconnectedObserver_ = 0;
    std::shared_ptr<QLDeviceNoticeBurst> noticeBurst_ = std::make_shared<QLDeviceNoticeBurst>();
    bool terminated_ = false;
    // Cleared on the GUI thread when the delegate goes; work posted to that
    // thread checks it before it touches the delegate.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);

    // The last process id reported, one value for the process.
    static unsigned lastReportedPID_;
};
