#include "QtTestApplication.h"

#include "XvfbServer.h"

#include <cstdlib>
#include <memory>

namespace QueloQtTest {

namespace {

    enum class Platform { None, Offscreen, Xvfb };

    Platform platform = Platform::None;
    QApplication* application = nullptr;
    std::unique_ptr<QueloTest::XvfbServer> xvfb;
    int argumentCount = 1;
    char programName[] = "QueloQtTests";
    char* arguments[] = { programName, nullptr };

    QApplication* applicationOn(Platform wanted, const char* qpaPlatform)
    {
        if (platform != Platform::None)
            return platform == wanted ? application : nullptr;
        setenv("QT_QPA_PLATFORM", qpaPlatform, 1);
        application = new QApplication(argumentCount, arguments);
        platform = wanted;
        return application;
    }

} // namespace

QApplication* offscreenApplication() { return applicationOn(Platform::Offscreen, "offscreen"); }

QApplication* xvfbApplication()
{
    if (platform == Platform::None) {
        xvfb = std::make_unique<QueloTest::XvfbServer>();
        if (!xvfb->start())
            return nullptr;
    }
    return applicationOn(Platform::Xvfb, "xcb");
}

void shutdown()
{
    delete application;
    application = nullptr;
    xvfb.reset();
}

} // namespace QueloQtTest
