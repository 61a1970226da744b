#include "ShellTestSupport.h"

#include "QueloCommon.h"

#include <cstdlib>

namespace QueloShellTest {

namespace {

QApplication* application = nullptr;
int argumentCount = 1;
char programName[] = "QueloShellTests";
char* arguments[] = { programName, nullptr };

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
    // The autostart folder and the credential file live in the test's home.
    unsetenv("XDG_CONFIG_HOME");
    offscreenApplication();
}

ShellFixture::~ShellFixture() = default;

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
