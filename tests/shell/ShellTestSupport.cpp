#include "ShellTestSupport.h"

#include "QueloCommon.h"
#include "RoundedView.h"
#include "TransparentWindow.h"

#include <cstdlib>

namespace QueloShellTest {

namespace {

QApplication* application = nullptr;
int argumentCount = 1;
char programName[] = "QueloShellTests";
char* arguments[] = { programName, nullptr };

// Every delegate greets with a notice. The notices wait in one queue for the
// process, so one left showing delays the next test's by its display time.
bool noticesShowing()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (dynamic_cast<TransparentWindow*>(widget) != nullptr && widget->findChild<RoundedView*>() != nullptr)
            return true;
    }
    return false;
}

} // namespace

QApplication* offscreenApplication()
{
    if (application == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        application = new QApplication(argumentCount, arguments);
    }
    return application;
}

void deleteApplication()
{
    delete application;
    application = nullptr;
}

bool FakeDevices::disconnect(unsigned deviceId)
{
    for (const Connection& connection : connections()) {
        if (connection.deviceId == deviceId) {
            disconnected.push_back(deviceId);
            return true;
        }
    }
    return false;
}

ShellFixture::ShellFixture()
{
    offscreenApplication();
}

ShellFixture::~ShellFixture()
{
    EXPECT_TRUE(pumpUntil([] { return !noticesShowing(); }, 30000)) << "notices still showing";
}

std::unique_ptr<AppDelegate> ShellFixture::makeDelegate()
{
    auto fake = std::make_unique<FakeDevices>();
    devices = fake.get();
    return std::make_unique<AppDelegate>(std::move(fake));
}

std::string ShellFixture::appDataFolder() const
{
    return QueloCommon::GetAppDataDirectory();
}

} // namespace QueloShellTest
