// The delegate through its status menu, its table actions and its launch
// steps, over a fake device listener.
#include "AuthenticationAllowDenyForm.h"
#include "AuthenticationCodeForm.h"
#include "Linux/QueloSettingsRegistryImplPlist.h"
#include "QLArrayController.h"
#include "QLDevicesView.h"
#include "QLPreferencesWindowController.h"
#include "QueloCommon.h"
#include "QueloCredentialStore.h"
#include "QueloDeviceLink.h"
#include "QueloDevicePairingStore.h"
#include "QueloServer.h"
#include "QueloWindowImplQt.h"
#include "ShellTestSupport.h"
#include "TransparentWindow.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>

#include <thread>

using namespace QueloShellTest;

namespace {

std::unique_ptr<QueloSettingsRegistry> serverSettings()
{
    QueloSettingsRegistryImplPlist root("Quelo", true);
    return std::unique_ptr<QueloSettingsRegistry>(root.createSubkey("Server"));
}

void rememberTablet(const std::string& subkey, const std::string* name)
{
    std::unique_ptr<QueloSettingsRegistry> server = serverSettings();
    std::unique_ptr<QueloSettingsRegistry> devices(server->createSubkey("AuthenticatedDevices"));
    std::unique_ptr<QueloSettingsRegistry> device(devices->createSubkey(subkey));
    if (name != nullptr)
        device->setValue("name", *name);
}

bool hasRemembered(const std::string& subkey)
{
    std::unique_ptr<QueloSettingsRegistry> server = serverSettings();
    std::unique_ptr<QueloSettingsRegistry> devices(server->getSubkey("AuthenticatedDevices", false));
    return devices && std::unique_ptr<QueloSettingsRegistry>(devices->getSubkey(subkey, false)) != nullptr;
}

QStringList column(QLArrayController* controller, const char* key)
{
    QStringList values;
    for (const QVariantMap& row : controller->arrangedObjects())
        values.append(row.value(key).toString());
    return values;
}

bool noticeShown(const QString& text)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (dynamic_cast<TransparentWindow*>(widget) == nullptr || !widget->isVisible())
            continue;
        for (QLabel* label : widget->findChildren<QLabel*>()) {
            if (label->text() == text)
                return true;
        }
    }
    return false;
}

// Stands in for the device listener, so starting the core opens no port.
class SilentLink : public QueloDeviceLink {
public:
    void sendPBMessage(int, QueloMessages::MessageType, const google::protobuf::Message*) override { }
    void broadcastPBMessage(QueloMessages::MessageType, const google::protobuf::Message*) override { }
    void stop() override { }
};

QLDevicesView* devicesViewOf(AppDelegate& delegate)
{
    return dynamic_cast<QLDevicesView*>(delegate.preferencesWindowController()->devicesView());
}

} // namespace

class AppDelegateTest : public ShellFixture {
};

TEST_F(AppDelegateTest, TheStatusMenuCountsTheListenersConnectionsWhenItOpens)
{
    auto delegate = makeDelegate();
    struct Case {
        bool listener;
        size_t connections;
        const char* title;
    };
    for (const Case& c : { Case { true, 0, "0 Devices Connected" }, Case { true, 1, "1 Devices Connected" },
             Case { true, 3, "3 Devices Connected" }, Case { false, 2, "0 Devices Connected" } }) {
        devices->listener = c.listener;
        devices->list.clear();
        for (unsigned id = 1; id <= c.connections; ++id)
            devices->list.push_back({ id, "Device: tablet" });
        emit delegate->statusItemMenu()->aboutToShow();
        EXPECT_EQ(delegate->statusMenuDevicesItem()->text(), c.title);
    }
}

TEST_F(AppDelegateTest, NotificationsFromAnyThreadRebuildTheRowsAndShowANotice)
{
    QueloServer::sharedServer().installDeviceLink(std::make_unique<SilentLink>());
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    devices->list = { { 4, "Device: Anna's iPad" }, { 2, "Device: Studio" } };
    std::thread poster([] { QueloCommon::PostNotification("QueloNotificationDeviceConnected", "Anna's iPad"); });
    poster.join();
    QLArrayController* connected = delegate->connectedDevicesController();
    ASSERT_TRUE(pumpUntil([&] { return connected->arrangedObjects().size() == 2; }, 3000));
    // Listener order, not sorted.
    EXPECT_EQ(column(connected, "DeviceName"), QStringList({ "Device: Anna's iPad", "Device: Studio" }));
    EXPECT_EQ(connected->arrangedObjects().at(0).value("DeviceID").toUInt(), 4u);
    EXPECT_TRUE(pumpUntil([] { return noticeShown("Anna's iPad Connected"); }, 3000));
    EXPECT_EQ(devicesViewOf(*delegate)->connectedList()->count(), 2);

    devices->list = { { 2, "Device: Studio" } };
    QueloCommon::PostNotification("QueloNotificationDeviceDisconnected", "");
    EXPECT_EQ(column(connected, "DeviceName"), QStringList({ "Device: Studio" }));
    // The empty name still makes a notice, after the one before it.
    EXPECT_TRUE(pumpUntil([] { return noticeShown(" Disconnected"); }, 6000));
    delegate->applicationWillTerminate();
}

TEST_F(AppDelegateTest, ABurstOfTabletsMakesOneNoticeAndOneRebuild)
{
    QueloServer::sharedServer().installDeviceLink(std::make_unique<SilentLink>());
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    for (unsigned id = 1; id <= 20; ++id)
        devices->list.push_back({ id, "Device: tablet" });
    unsigned readBefore = devices->connectionsRead;
    // Posted before the GUI thread runs again, as tablets of a burst are.
    std::thread poster([] {
        for (int i = 0; i < 20; ++i)
            QueloCommon::PostNotification("QueloNotificationDeviceConnected", "Tablet " + std::to_string(i));
        QueloCommon::PostNotification("QueloNotificationDeviceDisconnected", "Old");
    });
    poster.join();
    QLArrayController* connected = delegate->connectedDevicesController();
    ASSERT_TRUE(pumpUntil([&] { return connected->arrangedObjects().size() == 20; }, 3000));
    pumpFor(200);
    EXPECT_EQ(devices->connectionsRead - readBefore, 1u);
    EXPECT_TRUE(pumpUntil([] { return noticeShown("Tablet 0 and 19 more Connected"); }, 3000));
    EXPECT_FALSE(noticeShown("Tablet 1 Connected"));
    EXPECT_TRUE(pumpUntil([] { return noticeShown("Old Disconnected"); }, 6000));
    delegate->applicationWillTerminate();
}

TEST_F(AppDelegateTest, DisconnectActsOnTheSelectedTabletOnly)
{
    auto delegate = makeDelegate();
    devices->list = { { 4, "Device: A" }, { 7, "Device: B" } };
    delegate->deviceConnectedOrDisconnected("QueloNotificationDeviceConnected", "B");
    QLDevicesView* view = devicesViewOf(*delegate);
    view->connectedList()->setCurrentRow(1);
    view->disconnectButton()->click();
    EXPECT_EQ(devices->disconnected, std::vector<unsigned>({ 7 }));

    // A row whose tablet went meanwhile, or that is not a number: nothing.
    devices->list = { { 4, "Device: A" } };
    delegate->disconnectRequest(QVariantMap { { "DeviceID", 7u } });
    delegate->disconnectRequest(QVariantMap { { "DeviceID", "four" } });
    EXPECT_EQ(devices->disconnected, std::vector<unsigned>({ 7 }));
}

TEST_F(AppDelegateTest, ForgettingATabletThePairingStoreSavedLeavesNoKeys)
{
    const std::string uuid = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    ASSERT_TRUE(QueloDevicePairingStore::save("Anna's iPad", uuid, "ABCDEF", "full-key"));
    std::string code;
    std::string key;
    ASSERT_TRUE(QueloDevicePairingStore::load(uuid, code, key));

    auto delegate = makeDelegate();
    QLArrayController* remembered = delegate->savedConnectionsController();
    ASSERT_EQ(column(remembered, "DeviceName"), QStringList({ "Anna's iPad" }));
    QLDevicesView* view = devicesViewOf(*delegate);
    view->rememberedList()->setCurrentRow(0);
    view->forgetButton()->click();

    EXPECT_FALSE(hasRemembered(QueloDevicePairingStore::entryName(uuid)));
    std::string secret;
    const std::string item = QueloDevicePairingStore::credentialName(QueloDevicePairingStore::entryName(uuid));
    EXPECT_FALSE(QueloCredentialStore::shared().get(item, secret));
    EXPECT_FALSE(QueloDevicePairingStore::load(uuid, code, key));
}

TEST_F(AppDelegateTest, ForgettingRemovesTheSubkeyAndItsCredentialOnly)
{
    const std::string kept = "1111111111111111111111111111111111111111";
    const std::string forgotten = "2222222222222222222222222222222222222222";
    const std::string nameless = "3333333333333333333333333333333333333333";
    const std::string keptName = "Studio";
    const std::string forgottenName = "Anna's iPad";
    rememberTablet(kept, &keptName);
    rememberTablet(forgotten, &forgottenName);
    rememberTablet(nameless, nullptr);
    const std::string keptItem = QueloDevicePairingStore::credentialName(kept);
    const std::string forgottenItem = QueloDevicePairingStore::credentialName(forgotten);
    ASSERT_TRUE(QueloCredentialStore::shared().put(keptItem, "kept-keys"));
    ASSERT_TRUE(QueloCredentialStore::shared().put(forgottenItem, "forgotten-keys"));

    auto delegate = makeDelegate();
    QLArrayController* remembered = delegate->savedConnectionsController();
    EXPECT_EQ(column(remembered, "DeviceName"), QStringList({ "Studio", "Anna's iPad" }));
    EXPECT_EQ(column(remembered, "DeviceID"), QStringList({ QString::fromStdString(kept), QString::fromStdString(forgotten) }));

    QLDevicesView* view = devicesViewOf(*delegate);
    view->rememberedList()->setCurrentRow(1);
    view->forgetButton()->click();

    EXPECT_FALSE(hasRemembered(forgotten));
    std::string secret;
    EXPECT_FALSE(QueloCredentialStore::shared().get(forgottenItem, secret));
    EXPECT_TRUE(hasRemembered(kept));
    ASSERT_TRUE(QueloCredentialStore::shared().get(keptItem, secret));
    EXPECT_EQ(secret, "kept-keys");
    EXPECT_EQ(column(remembered, "DeviceName"), QStringList({ "Studio" }));
    EXPECT_EQ(view->rememberedList()->count(), 1);

    // Before the listener exists the table stays empty.
    devices->listener = false;
    delegate->refreshSavedConnections();
    EXPECT_TRUE(remembered->arrangedObjects().isEmpty());
}

TEST_F(AppDelegateTest, TheFirstLaunchOpensThePreferencesOnceAndEveryLaunchRecordsTheFolder)
{
    std::string folder = QueloCommon::GetApplicationDirectory();
    folder.pop_back();
    {
        auto delegate = makeDelegate();
        QMainWindow* window = delegate->preferencesWindowController()->window();
        EXPECT_FALSE(window->isVisible());
        delegate->recordLaunchSettings();
        EXPECT_TRUE(window->isVisible());
    }
    std::unique_ptr<QueloSettingsRegistry> server = serverSettings();
    bool firstRun = true;
    ASSERT_TRUE(server->getValue("FirstRun", firstRun));
    EXPECT_FALSE(firstRun);
    std::string installed;
    ASSERT_TRUE(server->getValue("InstallDirectory", installed));
    EXPECT_EQ(installed, folder);

    ASSERT_TRUE(server->setValue("InstallDirectory", std::string("/moved/elsewhere")));
    auto delegate = makeDelegate();
    delegate->recordLaunchSettings();
    EXPECT_FALSE(delegate->preferencesWindowController()->window()->isVisible());
    ASSERT_TRUE(server->getValue("InstallDirectory", installed));
    EXPECT_EQ(installed, folder);
}

TEST_F(AppDelegateTest, ReopeningBringsHiddenPreferencesAndLeavesShownOnes)
{
    auto delegate = makeDelegate();
    QMainWindow* window = delegate->preferencesWindowController()->window();
    delegate->handleReOpenApplicationEvent();
    EXPECT_TRUE(window->isVisible());
    window->move(40, 50);
    QPoint where = window->pos();
    delegate->handleReOpenApplicationEvent();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), where);
}

TEST_F(AppDelegateTest, ThePairingDialogsGetTheirWindowsFromTheDelegate)
{
    auto delegate = makeDelegate();
    bool allowDeny = false;
    bool code = false;
    bool unknown = true;
    EXPECT_TRUE(runOnWorker([&] {
        QueloWindowImplQt prompt(142, nullptr);
        allowDeny = dynamic_cast<AuthenticationAllowDenyForm*>(static_cast<QWidget*>(prompt.nativeID())) != nullptr;
        QueloWindowImplQt screenCode(143, nullptr);
        code = dynamic_cast<AuthenticationCodeForm*>(static_cast<QWidget*>(screenCode.nativeID())) != nullptr;
        QueloWindowImplQt other(144, nullptr);
        unknown = other.nativeID() != nullptr;
    }));
    EXPECT_TRUE(allowDeny);
    EXPECT_TRUE(code);
    EXPECT_FALSE(unknown);
}
