// The preferences window through its check boxes and tabs, and the
// manual-connection window.
#include "Linux/QueloLoginItems.h"
#include "Linux/QueloSettingsRegistryImplPlist.h"
#include "QLManualConnectionWindowController.h"
#include "QLPreferencesWindowController.h"
#include "QueloCommon.h"
#include "ShellTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QToolBar>

#include <filesystem>

using namespace QueloShellTest;

namespace {

std::unique_ptr<QueloSettingsRegistry> serverSettings()
{
    QueloSettingsRegistryImplPlist root("Quelo", true);
    return std::unique_ptr<QueloSettingsRegistry>(root.createSubkey("Server"));
}

bool storedBool(const char* name, bool& value)
{
    return serverSettings()->getValue(name, value);
}

} // namespace

class PreferencesTest : public ShellFixture {
protected:
    std::string ownEntry() const { return autostartFolder() + QueloLoginItems::entryFileName(); }
};

TEST_F(PreferencesTest, TheFirstLaunchAddsTheLoginItemAndTheCheckBoxTurnsItOff)
{
    auto delegate = makeDelegate();
    QLPreferencesWindowController* preferences = delegate->preferencesWindowController();
    bool openAtLogin = false;
    ASSERT_TRUE(storedBool("openAtLogin", openAtLogin));
    EXPECT_TRUE(openAtLogin);
    EXPECT_TRUE(preferences->startAtLogin()->isChecked());
    std::string entry = QueloTest::readFile(ownEntry());
    EXPECT_NE(entry.find("Exec=\"" + QueloLoginItems::currentProgram() + "\""), std::string::npos) << entry;

    preferences->startAtLogin()->click();
    EXPECT_FALSE(std::filesystem::exists(ownEntry()));
    ASSERT_TRUE(storedBool("openAtLogin", openAtLogin));
    EXPECT_FALSE(openAtLogin);
    EXPECT_FALSE(preferences->openAtLogin());

    preferences->startAtLogin()->click();
    EXPECT_TRUE(std::filesystem::exists(ownEntry()));
    ASSERT_TRUE(storedBool("openAtLogin", openAtLogin));
    EXPECT_TRUE(openAtLogin);

    // The other action changes the login item only.
    preferences->startAtLogin()->setChecked(false);
    preferences->startAtLoginToggle(preferences->startAtLogin());
    EXPECT_FALSE(std::filesystem::exists(ownEntry()));
    ASSERT_TRUE(storedBool("openAtLogin", openAtLogin));
    EXPECT_TRUE(openAtLogin);
    EXPECT_TRUE(preferences->openAtLogin());
}

TEST_F(PreferencesTest, TheLoginItemsDecideOverAStoredFalse)
{
    ASSERT_TRUE(serverSettings()->setValue("openAtLogin", false));
    {
        auto delegate = makeDelegate();
        EXPECT_FALSE(delegate->preferencesWindowController()->startAtLogin()->isChecked());
        EXPECT_FALSE(std::filesystem::exists(ownEntry()));
    }
    // Added by other means.
    ASSERT_TRUE(QueloLoginItems::sessionLoginItems()->add(QueloLoginItems::currentProgram()));
    auto delegate = makeDelegate();
    EXPECT_TRUE(delegate->preferencesWindowController()->startAtLogin()->isChecked());
    bool openAtLogin = true;
    ASSERT_TRUE(storedBool("openAtLogin", openAtLogin));
    EXPECT_FALSE(openAtLogin);
}

TEST_F(PreferencesTest, ShowInMenuDrivesTheStatusItem)
{
    auto delegate = makeDelegate();
    QLPreferencesWindowController* preferences = delegate->preferencesWindowController();
    bool shown = false;
    // Absent counts as shown and is not written.
    EXPECT_FALSE(storedBool("showInMenu", shown));
    EXPECT_TRUE(preferences->showInMenu()->isChecked());
    ASSERT_NE(delegate->statusItem(), nullptr);

    preferences->showInMenu()->click();
    EXPECT_EQ(delegate->statusItem(), nullptr);
    ASSERT_TRUE(storedBool("showInMenu", shown));
    EXPECT_FALSE(shown);

    preferences->showInMenu()->click();
    ASSERT_TRUE(storedBool("showInMenu", shown));
    EXPECT_TRUE(shown);
    QSystemTrayIcon* item = delegate->statusItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->toolTip(), "Quelo Server");
    EXPECT_EQ(item->contextMenu(), delegate->statusItemMenu());
    EXPECT_FALSE(item->icon().isNull());
    delegate->setMenuItemState(true);
    EXPECT_EQ(delegate->statusItem(), item);

    delegate.reset();
    ASSERT_TRUE(serverSettings()->setValue("showInMenu", false));
    delegate = makeDelegate();
    EXPECT_FALSE(delegate->preferencesWindowController()->showInMenu()->isChecked());
    EXPECT_EQ(delegate->statusItem(), nullptr);
}

TEST_F(PreferencesTest, TabsShowOneViewAndSizeTheWindowToIt)
{
    auto delegate = makeDelegate();
    QLPreferencesWindowController* preferences = delegate->preferencesWindowController();
    QMainWindow* window = preferences->window();
    window->show();
    ASSERT_TRUE(pumpUntil([&] { return preferences->activeView() == preferences->generalView(); }, 3000));

    preferences->devicesToolbarItemClicked(nullptr);
    EXPECT_TRUE(preferences->devicesView()->isVisible());
    EXPECT_FALSE(preferences->generalView()->isVisible());
    float toolbar = preferences->toolbarHeightForWindow(window);
    EXPECT_GT(toolbar, 0.0f);
    QSize view = preferences->devicesView()->size();
    EXPECT_EQ(window->height(), static_cast<int>(toolbar) + view.height() + 22);

    preferences->mainToolbar()->hide();
    EXPECT_EQ(preferences->toolbarHeightForWindow(window), 0.0f);
    preferences->generalToolbarItemClicked(nullptr);
    EXPECT_TRUE(preferences->generalView()->isVisible());
    EXPECT_FALSE(preferences->devicesView()->isVisible());
    EXPECT_EQ(window->height(), preferences->generalView()->height() + 22);
}

TEST_F(PreferencesTest, ManualConnectionShowsAReachableAddressAndTheBoundPort)
{
    auto delegate = makeDelegate();
    QLManualConnectionWindowController* manual = delegate->manualConnectionWindowController();
    devices->listener = false;
    manual->showWindow(nullptr);
    EXPECT_TRUE(manual->window()->isVisible());
    EXPECT_EQ(manual->ipAddress()->text(), "");
    EXPECT_EQ(manual->port()->text(), "");

    devices->listener = true;
    devices->addresses = { "127.0.0.1", "192.168.20.7", "10.0.0.3" };
    devices->boundPort = 41237;
    manual->showWindow(nullptr);
    EXPECT_EQ(manual->ipAddress()->text(), "192.168.20.7");
    EXPECT_EQ(manual->port()->text(), "41237");

    struct Case {
        std::vector<std::string> addresses;
        std::string shown;
    };
    for (const Case& c : { Case { { "127.0.1.1", "::1", "::ffff:127.0.0.1", "fe80::1" }, "fe80::1" },
             Case { { "127.0.0.1" }, "" }, Case { { "not an address", "172.16.0.9" }, "172.16.0.9" },
             Case { {}, "" } })
        EXPECT_EQ(QLManualConnectionWindowController::reachableAddress(c.addresses), c.shown);
}
