#include "QtTestApplication.h"

#include "XvfbServer.h"

#include <QElapsedTimer>
#include <QEvent>

#include <atomic>
#include <chrono>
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

bool pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMilliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void pumpFor(int milliseconds)
{
    pumpUntil([] { return false; }, milliseconds);
}

bool runOnWorker(const std::function<void()>& work, int timeoutMilliseconds)
{
    std::atomic<bool> finished { false };
    std::thread worker([&] {
        work();
        finished = true;
    });
    bool inTime = pumpUntil([&] { return finished.load(); }, timeoutMilliseconds);
    // A worker that is stuck would hang here; its test has failed already.
    pumpUntil([&] { return finished.load(); }, 60000);
    worker.join();
    return inTime;
}

} // namespace QueloQtTest
