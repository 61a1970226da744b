#pragma once

#include <QObject>
#include <QSize>

#include <string>

class QAbstractButton;
class QAction;
class QCheckBox;
class QMainWindow;
class QToolBar;
class QWidget;
class AppDelegate;
class QueloLoginItems;

// The preferences window: a toolbar of tabs, General (start at login, show
// the status-bar item), Devices (connected tablets with disconnect,
// remembered tablets with forget) and Advanced (host plug-ins with install). Keeps the login item and the settings
// "openAtLogin" and "showInMenu". GUI thread only.
class QLPreferencesWindowController : public QObject {
    Q_OBJECT

public:
    // The delegate owns the table rows and carries out their actions.
    QLPreferencesWindowController(AppDelegate* delegate, QObject* parent = nullptr);
    ~QLPreferencesWindowController() override;

    // --- outlets ---
    QMainWindow* window() const { return window_; }
    QToolBar* mainToolbar() const { return mainToolbar_; }
    QWidget* generalView() const { return generalView_; }
    QWidget* devicesView() const { return devicesView_; }
    QWidget* advancedView() const { return advancedView_; }
    QCheckBox* startAtLogin() const { return startAtLogin_; }
    QCheckBox* showInMenu() const { return showInMenu_; }
    // The tab shown now; null before the first.
    QWidget* activeView() const { return activeView_; }
    bool openAtLogin() const { return _openAtLogin; }

    void awakeFromNib();

    void generalToolbarItemClicked(QObject* sender);
    void devicesToolbarItemClicked(QObject* sender);
    // Also rebuilds the plug-in rows from the delegate's plug-in manager.
    void advancedToolbarItemClicked(QObject* sender);

    void toggleLoginItem(QAbstractButton* sender);
    void startAtLoginToggle(QAbstractButton* sender);
    void showInMenuToggle(QAbstractButton* sender);

    float toolbarHeightForWindow(QMainWindow* window);
    void _resizeToActiveView(QSize size);

    // The login items of the list that belong to the application folder.
    void enableLoginItemWithLoginItemsReference(QueloLoginItems* items, const std::string& path);
    void disableLoginItemWithLoginItemsReference(QueloLoginItems* items, const std::string& path);
    bool _loginItemExistsWithLoginItemReference(QueloLoginItems* items, const std::string& path);

private:
    void buildWindow();
    QWidget* buildGeneralView();
    void showTab(QWidget* view, QAction* item);
    void rebuildPluginRows();
    static std::string applicationPath();

    AppDelegate* delegate_;
    QMainWindow* window_ = nullptr;
    QToolBar* mainToolbar_ = nullptr;
    QAction* generalItem_ = nullptr;
    QAction* devicesItem_ = nullptr;
    QAction* advancedItem_ = nullptr;
    QWidget* generalView_ = nullptr;
    QWidget* devicesView_ = nullptr;
    QWidget* advancedView_ = nullptr;
    QWidget* activeView_ = nullptr;
    QCheckBox* startAtLogin_ = nullptr;
    QCheckBox* showInMenu_ = nullptr;

    bool _openAtLogin = false;
};
