// One offscreen application and one home folder for the whole process; the
// pairing windows need a running GUI loop on this thread.
#include "QueloWindowImplQt.h"
#include "TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Secrets go to the credential file of the test's home, never to a desktop keyring.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto home = std::make_unique<QueloTest::TempHome>();
    int result = 0;
    {
        int qtArgc = 1;
        char name[] = "QueloConnectionTests";
        char* qtArgv[] = { name, nullptr };
        QApplication application(qtArgc, qtArgv);
        result = RUN_ALL_TESTS();
        QueloWindowImplQt::setWindowFactory(nullptr);
    }
    return result;
}
