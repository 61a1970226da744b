#pragma once

#include "AppDelegate.h"
#include "FreshSettings.h"
#include "QLDeviceDirectory.h"
#include "QtEventLoop.h"
#include "TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QueloShellTest {

// The process's application on the offscreen platform (each test runs in a
// process of its own).
QApplication* offscreenApplication();
void deleteApplication();

// The GUI-loop helpers, shared with the other Qt tests (QtEventLoop.h).
using QueloTest::pumpFor;
using QueloTest::pumpUntil;
using QueloTest::runOnWorker;

// A device listener the test controls.
class FakeDevices : public QLDeviceDirectory {
public:
    bool listener = true;
    std::vector<Connection> list;
    std::vector<unsigned> disconnected;
    std::vector<std::string> addresses;
    unsigned boundPort = 0;

    bool hasListener() override { return listener; }
    unsigned connectionsRead = 0;   // how often a table was rebuilt from the list
    std::vector<Connection> connections() override
    {
        ++connectionsRead;
        return listener ? list : std::vector<Connection>();
    }
    bool disconnect(unsigned deviceId) override;
    std::vector<std::string> ips() override { return addresses; }
    unsigned port() override { return boundPort; }
};

// A private home (settings, credentials, autostart folder) and an offscreen
// application for tests of the delegate and its windows.
class ShellFixture : public testing::Test {
protected:
    ShellFixture();
    ~ShellFixture() override;

    // The delegate as the program makes it, over a fake listener.
    std::unique_ptr<AppDelegate> makeDelegate();
    std::string appDataFolder() const;
    std::string autostartFolder() const { return home.path() + "/.config/autostart/"; }

    // The autostart folder and the credential file live in the test's home.
    QueloTest::ClearedEnvironment noConfigHome { { "XDG_CONFIG_HOME" } };
    QueloTest::TempHome home;
    QueloTest::FreshSettings settings;
    FakeDevices* devices = nullptr;   // owned by the delegate
};

} // namespace QueloShellTest
