// One application per test process, deleted before the process ends; no
// session bus, so secrets go to the private file of the test's home.
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    QueloShellTest::deleteApplication();
    return result;
}
