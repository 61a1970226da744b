// The preferences' Advanced tab: the plug-ins sorted by name with their
// install state, and the install action through the delegate.
#include "InstallerTestSupport.h"
#include "QLArrayController.h"
#include "QLPluginManagerPlugin.h"
#include "QLPluginManagerView.h"
#include "QLPreferencesWindowController.h"

#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>

#include <filesystem>

using namespace QueloInstallerTest;
namespace fs = std::filesystem;

namespace {

QStringList column(QTableWidget* table, int index)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, index)->text());
    return texts;
}

} // namespace

class AdvancedTabTest : public InstallerFixture {
protected:
    // The delegate with the given manager, its rows sorted as launching sorts them.
    std::unique_ptr<AppDelegate> delegateWith(std::unique_ptr<QLPluginManager> manager)
    {
        auto delegate = makeDelegate();
        delegate->setPluginManager(manager.release());
        delegate->pluginEntriesController()->setSortKey("PluginName", true);
        return delegate;
    }

    static QLPluginManagerView* advancedView(AppDelegate& delegate)
    {
        return dynamic_cast<QLPluginManagerView*>(delegate.preferencesWindowController()->advancedView());
    }
};

TEST_F(AdvancedTabTest, ThePluginsAreListedByNameWithTheirStateAndCanBeInstalled)
{
    writeResource("plugins/host/Plugin.so", "plug-in");
    fs::create_directories(home.path() + "/present");
    auto entry = [&](const std::string& name, const std::string& trigger, const std::string& key) {
        Entry made;
        made.key = made.id = made.name = name;
        made.installLocation = home.path() + "/installed/" + name;
        made.triggerLocation = home.path() + "/" + trigger;
        made.resources = { { key, "" } };
        return made;
    };
    writeRepository({ entry("Zeta", "present", "plugins/host/Plugin.so"),
        entry("Alpha", "absent", "plugins/host/Plugin.so"), entry("Mid", "present", "plugins/host/Late.so") });
    auto delegate = delegateWith(makeManager());
    QLPreferencesWindowController* preferences = delegate->preferencesWindowController();
    preferences->window()->show();
    preferences->advancedToolbarItemClicked(nullptr);
    EXPECT_EQ(preferences->activeView(), preferences->advancedView());
    EXPECT_TRUE(preferences->advancedView()->isVisible());
    EXPECT_FALSE(preferences->generalView()->isVisible());

    QLPluginManagerView* view = advancedView(*delegate);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(column(view->table(), 0), QStringList({ "Alpha", "Mid", "Zeta" }));
    EXPECT_EQ(column(view->table(), 1), QStringList({ "Not Installed", "Install Failed", "Installed" }));
    const QList<QVariantMap>& rows = delegate->pluginEntriesController()->arrangedObjects();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(1).value("PluginID").toString(), "Mid");
    EXPECT_FALSE(rows.at(0).value("canInstall").toBool());
    EXPECT_TRUE(rows.at(1).value("canInstall").toBool());

    // No host application: nothing to install into.
    view->table()->setCurrentCell(0, 0);
    EXPECT_FALSE(view->installButton()->isEnabled());
    view->table()->setCurrentCell(1, 0);
    ASSERT_TRUE(view->installButton()->isEnabled());
    writeResource("plugins/host/Late.so", "late plug-in");
    view->installButton()->click();
    EXPECT_EQ(column(view->table(), 1), QStringList({ "Not Installed", "Installed", "Installed" }));
    EXPECT_EQ(QueloTest::readFile(home.path() + "/installed/Mid/Late.so"), "late plug-in");

    // A row whose plug-in is not in the repository does nothing.
    delegate->installPluginRequest(QVariantMap { { "PluginID", "Gone" } });
    EXPECT_EQ(column(view->table(), 1), QStringList({ "Not Installed", "Installed", "Installed" }));
}

TEST_F(AdvancedTabTest, TheShippedRepositoryListsQueloMayaForEachBuild)
{
    for (const char* host : { "/usr/autodesk/maya2011-x64", "/usr/autodesk/maya2012-x64" }) {
        if (fs::exists(host))
            GTEST_SKIP() << host << " exists on this machine";
    }
    auto delegate = delegateWith(makeManager(QUELO_RESOURCES_DIR));
    delegate->preferencesWindowController()->advancedToolbarItemClicked(nullptr);
    QLPluginManagerView* view = advancedView(*delegate);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(column(view->table(), 0), QStringList({ "Maya 2011", "Maya 2012" }));
    EXPECT_EQ(column(view->table(), 1), QStringList({ "Not Installed", "Not Installed" }));
    for (QLPluginManagerPlugin* plugin : delegate->pluginManager()->plugins()) {
        EXPECT_TRUE(plugin->pluginID().startsWith("com.quelo.QueloMaya.")) << plugin->pluginID().toStdString();
        EXPECT_EQ(plugin->triggerPath().rfind("/usr/autodesk/maya", 0), 0u) << plugin->triggerPath();
    }
}
