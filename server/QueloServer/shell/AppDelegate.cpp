// The delegate's life: what the main window file makes, launching and
// termination, the front application, the status-bar item and its menu.
#include "AppDelegate.h"

#include "Linux/QueloSingleInstance.h"
#include "QLArrayController.h"
#include "QLDeviceDirectory.h"
#include "QLManualConnectionWindowController.h"
#include "QLPluginManager.h"
#include "QLPluginManagerPlugin.h"
#include "QLPreferencesWindowController.h"
#include "QLServerSettings.h"
#include "QLToast.h"
#include "QueloCommon.h"
#include "QueloFrontApplication.h"
#include "QueloLogThread.h"
#include "QueloServer.h"
#include "QueloWindowFactoryQt.h"
#include "QueloWindowImplQt.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <cstdio>

unsigned AppDelegate::lastReportedPID_ = 0;

namespace {

const unsigned kServerVersion = 0x11000001;
const char kStatusItemTitle[] = "Quelo Server";
const char kStatusIcon[] = "QueloServerStatusBarIcon.png";
const char kStatusIconAlternate[] = "QueloServerStatusBarIconAlt.png";
const int kStatusItemLength = 22;

// A plain dot stands in when the image is missing from the resources.
QPixmap statusImage(const char* name, bool alternate)
{
    QPixmap image(QString::fromStdString(QueloCommon::GetResourceDirectory() + name));
    if (!image.isNull())
        return image;
    QueloLog(LOG_TYPE::WARNING, "Status bar image %s is missing", name);
    QPixmap drawn(kStatusItemLength, kStatusItemLength);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(alternate ? Qt::white : Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(4, 4, kStatusItemLength - 8, kStatusItemLength - 8);
    return drawn;
}

} // namespace

AppDelegate::AppDelegate(std::unique_ptr<QLDeviceDirectory> devices)
    : devices_(devices ? std::move(devices) : QLDeviceDirectory::serverDirectory())
{
    QueloWindowImplQt::setWindowFactory(&AppDelegate::createWindowWithResourceId);
    connectedDevicesController_ = new QLArrayController(this);
    savedConnectionsController_ = new QLArrayController(this);
    pluginEntriesController_ = new QLArrayController(this);
    buildStatusMenu();
    preferencesWindowController_ = new QLPreferencesWindowController(this, this);
    manualConnectionWindowController_ = new QLManualConnectionWindowController(this, this);
    awakeFromNib();
    preferencesWindowController_->awakeFromNib();
}

AppDelegate::~AppDelegate()
{
    *alive_ = false;
    QueloCommon::RemoveNotificationObserver(connectedObserver_);
    QueloCommon::RemoveNotificationObserver(disconnectedObserver_);
    setMenuItemState(false);
    delete statusItemMenu_;
    QueloWindowImplQt::setWindowFactory(nullptr);
}

QWidget* AppDelegate::createWindowWithResourceId(int resourceId)
{
    return QueloWindowFactoryQt::createWindowWithResourceId(resourceId);
}

const char* AppDelegate::websiteAddress()
{
    return "https://www.quelo.com/";
}

void AppDelegate::buildStatusMenu()
{
    statusItemMenu_ = new QMenu();
    statusMenuDevicesItem_ = statusItemMenu_->addAction(QString::asprintf("%d Devices Connected", 0));
    statusMenuDevicesItem_->setEnabled(false);
    statusItemMenu_->addSeparator();
    addMenuAction(tr("Manual Connection…"), &AppDelegate::manualConnectionMenuClicked);
    addMenuAction(tr("Preferences…"), &AppDelegate::preferencesMenuClicked);
    addMenuAction(tr("Quelo Website"), &AppDelegate::queloWebsiteMenuClicked);
    statusItemMenu_->addSeparator();
    addMenuAction(tr("Quit Quelo Connect"), &AppDelegate::quitQueloMenuClicked);
    connect(statusItemMenu_, &QMenu::aboutToShow, this, [this] { menuWillOpen(statusItemMenu_); });
}

void AppDelegate::addMenuAction(const QString& title, void (AppDelegate::*action)(QObject*))
{
    QAction* item = statusItemMenu_->addAction(title);
    connect(item, &QAction::triggered, this, [this, item, action] { (this->*action)(item); });
}

void AppDelegate::awakeFromNib()
{
    refreshSavedConnections();
    QLToast::showToast("Quelo Connect Started");
}

void AppDelegate::applicationWillFinishLaunching(QueloSingleInstance* launches)
{
    // A launch while we run is the reopen event; there is no separate open.
    if (launches != nullptr)
        launches->listen([this] { handleReOpenApplicationEvent(); });
}

void AppDelegate::applicationDidFinishLaunching()
{
    QueloLog(LOG_TYPE::DEBUG, "applicationDidFinishLaunching");
    QueloServer::sharedServer().startServer();
    QueloLog(LOG_TYPE::ERROR, "The server version1 is %04x.\n", kServerVersion);

    frontApplication_ = QueloFrontApplication::create();
    _idleTimer = new QTimer(this);
    _idleTimer->setInterval(1000);
    connect(_idleTimer, &QTimer::timeout, this, &AppDelegate::idleProcessor_);
    _idleTimer->start();
    // X11 announces no activation of another application; the timer sees it.

    if (pluginManager_ == nullptr)
        pluginManager_ = new QLPluginManager(QLPluginManager::Options(), this);
    recordLaunchSettings();
    pluginEntriesController_->setSortKey("PluginName", true);
    observeDeviceNotifications();
}

void AppDelegate::recordLaunchSettings()
{
    std::unique_ptr<QueloSettingsRegistry> server = QLServerSettings::openServer();
    if (!server)
        return;
    bool firstRun = true;
    if (!server->getValue("FirstRun", firstRun))
        firstRun = true;
    if (firstRun) {
        preferencesMenuClicked(nullptr);
        server->setValue("FirstRun", false);
    }
    // Written at every launch: the Maya plug-in finds the SDK through it.
    std::string folder = QueloCommon::GetApplicationDirectory();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!folder.empty())
        server->setValue("InstallDirectory", folder);
}

void AppDelegate::setPluginManager(QLPluginManager* manager)
{
    delete pluginManager_;
    pluginManager_ = manager;
    if (manager != nullptr)
        manager->setParent(this);
}

void AppDelegate::installPluginRequest(const QVariantMap& row)
{
    if (pluginManager_ == nullptr)
        return;
    QString pluginID = row.value("PluginID").toString();
    for (QLPluginManagerPlugin* plugin : pluginManager_->plugins()) {
        if (plugin->pluginID() == pluginID) {
            plugin->install(false);
            preferencesWindowController_->advancedToolbarItemClicked(nullptr);
            return;
        }
    }
}

void AppDelegate::applicationWillTerminate()
{
    if (terminated_)
        return;
    terminated_ = true;
    if (_idleTimer != nullptr)
        _idleTimer->stop();
    QueloLog(LOG_TYPE::DEBUG, "applicationWillTerminate");
    QueloServer::sharedServer().shutdown();
    QueloLog(LOG_TYPE::INFO, "Quelo Connect stopped");
}

void AppDelegate::handleOpenApplicationEvent()
{
}

void AppDelegate::handleReOpenApplicationEvent()
{
    QMainWindow* window = preferencesWindowController_->window();
    if (window == nullptr || !window->isVisible())
        preferencesMenuClicked(nullptr);
}

void AppDelegate::idleProcessor_()
{
    if (!frontApplication_)
        return;
    unsigned pid = frontApplication_->frontProcessId();
    if (pid == 0 || pid == lastReportedPID_)
        return;
    lastReportedPID_ = pid;
    QueloServer::sharedServer().updatePID(pid);
}

void AppDelegate::menuWillOpen(QMenu*)
{
    int count = static_cast<int>(devices_->connections().size());
    statusMenuDevicesItem_->setText(QString::asprintf("%d Devices Connected", count));
}

void AppDelegate::preferencesMenuClicked(QObject*)
{
    QMainWindow* window = preferencesWindowController_->window();
    window->show();
    window->raise();
    window->activateWindow();
    refreshSavedConnections();
}

void AppDelegate::queloWebsiteMenuClicked(QObject*)
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(websiteAddress())));
}

void AppDelegate::quitQueloMenuClicked(QObject*)
{
    QCoreApplication::quit();
}

void AppDelegate::manualConnectionMenuClicked(QObject* sender)
{
    manualConnectionWindowController_->showWindow(sender);
}

void AppDelegate::setMenuItemState(bool shown)
{
    if (!shown) {
        delete statusItem_;
        statusItem_ = nullptr;
        return;
    }
    if (statusItem_ != nullptr)
        return;
    QIcon icon(statusImage(kStatusIcon, false));
    icon.addPixmap(statusImage(kStatusIconAlternate, true), QIcon::Selected);
    icon.addPixmap(statusImage(kStatusIconAlternate, true), QIcon::Active);
    statusItem_ = new QSystemTrayIcon(icon);
    statusItem_->setObjectName(kStatusItemTitle);
    statusItem_->setToolTip(kStatusItemTitle);
    statusItem_->setContextMenu(statusItemMenu_);
    statusItem_->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        reportMissingTray();
}

// Without a tray the status menu is out of reach; a second launch still
// opens the preferences.
void AppDelegate::reportMissingTray()
{
    const char text[] = "No system tray is running, so the status menu of Quelo Connect (Preferences, Manual "
                        "Connection, connected tablets) cannot be shown; start Quelo Connect again to open its "
                        "Preferences.";
    QueloLog(LOG_TYPE::WARNING, "%s", text);
    fprintf(stderr, "%s\n", text);
}
