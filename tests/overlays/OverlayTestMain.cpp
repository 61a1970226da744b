// Every test process runs under a home of its own; the application goes
// before the X server it may use.
#include "QtTestApplication.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QueloTest::TempHome home;
        result = RUN_ALL_TESTS();
        QueloQtTest::shutdown();
    }
    return result;
}
