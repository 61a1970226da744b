// The tests share one application per process, deleted before the X server
// it may use is stopped.
#include "QtTestApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    QueloQtTest::shutdown();
    return result;
}
