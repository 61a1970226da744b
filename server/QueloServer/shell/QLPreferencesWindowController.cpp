#include "QLPreferencesWindowController.h"

#include "AppDelegate.h"
#include "Linux/QueloLoginItems.h"
#include "QLArrayController.h"
#include "QLDevicesView.h"
#include "QLPluginManager.h"
#include "QLPluginManagerPlugin.h"
#include "QLPluginManagerView.h"
#include "QLServerSettings.h"
#include "QueloCommon.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QMainWindow>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Below the tab's view, as the window's own margin.
const float kBottomMargin = 22.0f;

} // namespace

QLPreferencesWindowController::QLPreferencesWindowController(AppDelegate* delegate, QObject* parent)
    : QObject(parent)
    , delegate_(delegate)
{
    buildWindow();
}

QLPreferencesWindowController::~QLPreferencesWindowController()
{
    delete window_;
}

void QLPreferencesWindowController::buildWindow()
{
    window_ = new QMainWindow();
    window_->setWindowTitle(tr("Quelo Connect Preferences"));
    mainToolbar_ = window_->addToolBar(tr("Preferences"));
    mainToolbar_->setMovable(false);
    auto* tabs = new QActionGroup(window_);
    generalItem_ = mainToolbar_->addAction(tr("General"));
    devicesItem_ = mainToolbar_->addAction(tr("Devices"));
    advancedItem_ = mainToolbar_->addAction(tr("Advanced"));
    for (QAction* item : { generalItem_, devicesItem_, advancedItem_ }) {
        item->setCheckable(true);
        tabs->addAction(item);
    }
    connect(generalItem_, &QAction::triggered, this, [this] { generalToolbarItemClicked(generalItem_); });
    connect(devicesItem_, &QAction::triggered, this, [this] { devicesToolbarItemClicked(devicesItem_); });
    connect(advancedItem_, &QAction::triggered, this, [this] { advancedToolbarItemClicked(advancedItem_); });

    auto* content = new QWidget(window_);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    generalView_ = buildGeneralView();
    devicesView_ = new QLDevicesView(delegate_->connectedDevicesController(),
        delegate_->savedConnectionsController(), [this](const QVariantMap& row) { delegate_->disconnectRequest(row); },
        [this](const QVariantMap& row) { delegate_->deleteConnectionRequest(row); });
    advancedView_ = new QLPluginManagerView(delegate_->pluginEntriesController(),
        [this](const QVariantMap& row) { delegate_->installPluginRequest(row); });
    for (QWidget* view : { generalView_, devicesView_, advancedView_ }) {
        // Aligned, so the layout keeps each view at its own size.
        layout->addWidget(view, 0, Qt::AlignLeft | Qt::AlignTop);
        view->hide();
    }
    window_->setCentralWidget(content);
}

QWidget* QLPreferencesWindowController::buildGeneralView()
{
    auto* view = new QWidget();
    auto* layout = new QVBoxLayout(view);
    startAtLogin_ = new QCheckBox(tr("Start Quelo Connect at login"), view);
    showInMenu_ = new QCheckBox(tr("Show Quelo Connect in the menu bar"), view);
    showInMenu_->setChecked(true);
    layout->addWidget(startAtLogin_);
    layout->addWidget(showInMenu_);
    layout->addStretch();
    connect(startAtLogin_, &QCheckBox::clicked, this, [this] { toggleLoginItem(startAtLogin_); });
    connect(showInMenu_, &QCheckBox::clicked, this, [this] { showInMenuToggle(showInMenu_); });
    return view;
}

std::string QLPreferencesWindowController::applicationPath()
{
    return QueloCommon::GetApplicationDirectory();
}

void QLPreferencesWindowController::awakeFromNib()
{
    generalItem_->setChecked(true);
    QTimer::singleShot(1000, this, [this] { generalToolbarItemClicked(this); });

    std::string path = applicationPath();
    std::unique_ptr<QueloLoginItems> items = QueloLoginItems::sessionLoginItems();
    if (items && _loginItemExistsWithLoginItemReference(items.get(), path))
        _openAtLogin = true;

    if (std::unique_ptr<QueloSettingsRegistry> server = QLServerSettings::openServer()) {
        bool stored = false;
        if (!server->getValue("openAtLogin", stored)) {
            server->setValue("openAtLogin", true);
            _openAtLogin = true;
            if (items)
                enableLoginItemWithLoginItemsReference(items.get(), path);
        }
        bool shown = true;
        if (server->getValue("showInMenu", shown))
            showInMenu_->setChecked(shown);
        else
            showInMenu_->setChecked(true);
        delegate_->setMenuItemState(showInMenu_->isChecked());
    }
    startAtLogin_->setChecked(_openAtLogin);
}

void QLPreferencesWindowController::generalToolbarItemClicked(QObject*)
{
    showTab(generalView_, generalItem_);
}

void QLPreferencesWindowController::devicesToolbarItemClicked(QObject*)
{
    showTab(devicesView_, devicesItem_);
}

void QLPreferencesWindowController::advancedToolbarItemClicked(QObject*)
{
    showTab(advancedView_, advancedItem_);
    rebuildPluginRows();
}

void QLPreferencesWindowController::rebuildPluginRows()
{
    QLArrayController* entries = delegate_->pluginEntriesController();
    QList<QVariantMap> rows;
    if (QLPluginManager* manager = delegate_->pluginManager()) {
        for (QLPluginManagerPlugin* plugin : manager->plugins())
            rows.append(QLPluginManagerView::rowForPlugin(*plugin));
    }
    entries->sortRows(rows);
    entries->removeAllObjects();
    if (!rows.isEmpty())
        entries->addObjects(rows);
}

void QLPreferencesWindowController::showTab(QWidget* view, QAction* item)
{
    for (QWidget* other : { generalView_, devicesView_, advancedView_ }) {
        if (other != view)
            other->hide();
    }
    view->show();
    // Its size as polished for the screen, which the window then fits.
    view->adjustSize();
    item->setChecked(true);
    activeView_ = view;
    _resizeToActiveView(view->size());
}

float QLPreferencesWindowController::toolbarHeightForWindow(QMainWindow* window)
{
    QToolBar* toolbar = window != nullptr ? window->findChild<QToolBar*>() : nullptr;
    if (toolbar == nullptr || toolbar->isHidden())
        return 0.0f;
    return static_cast<float>(toolbar->sizeHint().height());
}

void QLPreferencesWindowController::_resizeToActiveView(QSize size)
{
    float height = toolbarHeightForWindow(window_) + static_cast<float>(size.height()) + kBottomMargin;
    // The top-left corner stays where it is, so the top edge does not move.
    window_->resize(size.width(), static_cast<int>(std::lround(height)));
}

void QLPreferencesWindowController::toggleLoginItem(QAbstractButton* sender)
{
    std::string path = applicationPath();
    if (std::unique_ptr<QueloLoginItems> items = QueloLoginItems::sessionLoginItems()) {
        if (sender != nullptr && sender->isChecked()) {
            enableLoginItemWithLoginItemsReference(items.get(), path);
            _openAtLogin = true;
        } else {
            disableLoginItemWithLoginItemsReference(items.get(), path);
            _openAtLogin = false;
        }
    }
    if (std::unique_ptr<QueloSettingsRegistry> server = QLServerSettings::openServer())
        server->setValue("openAtLogin", _openAtLogin);
}

void QLPreferencesWindowController::startAtLoginToggle(QAbstractButton* sender)
{
    std::string path = applicationPath();
    std::unique_ptr<QueloLoginItems> items = QueloLoginItems::sessionLoginItems();
    if (!items)
        return;
    if (sender != nullptr && sender->isChecked())
        enableLoginItemWithLoginItemsReference(items.get(), path);
    else
        disableLoginItemWithLoginItemsReference(items.get(), path);
}

void QLPreferencesWindowController::showInMenuToggle(QAbstractButton* sender)
{
    bool shown = sender != nullptr && sender->isChecked();
    if (std::unique_ptr<QueloSettingsRegistry> server = QLServerSettings::openServer())
        server->setValue("showInMenu", shown);
    delegate_->setMenuItemState(shown);
}

void QLPreferencesWindowController::enableLoginItemWithLoginItemsReference(QueloLoginItems* items,
                                                                           const std::string& path)
{
    if (items == nullptr || path.empty())
        return;
    std::string program = QueloLoginItems::currentProgram();
    if (!program.empty())
        items->add(program);
}

void QLPreferencesWindowController::disableLoginItemWithLoginItemsReference(QueloLoginItems* items,
                                                                            const std::string& path)
{
    if (items != nullptr)
        items->removeBelongingTo(path);
}

bool QLPreferencesWindowController::_loginItemExistsWithLoginItemReference(QueloLoginItems* items,
                                                                          const std::string& path)
{
    return items != nullptr && items->containsBelongingTo(path);
}
