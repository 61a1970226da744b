#include "PromptLineFixture.h"

#include "ConnectionTestSupport.h"
#include "QueloDeviceServerConnection.h"
#include "QueloGuiThread.h"
#include "QueloWindowFactoryQt.h"
#include "QueloWindowImplQt.h"
#include "QtEventLoop.h"

#include <QCoreApplication>
#include <QWidget>

#include <filesystem>
#include <thread>

namespace PromptLine {

namespace {

using namespace std::chrono_literals;
using ConnectionTest::kAllowButton;
using ConnectionTest::kCodeText;
using ConnectionTest::kNameText;
using ConnectionTest::labelText;

// Visible windows that have the control, by the device name they show.
std::map<std::string, QWidget*> windowsWith(int tag)
{
    std::map<std::string, QWidget*> found;
    for (QWidget* widget : ConnectionTest::visibleWindowsWith(tag))
        found[labelText(widget, kNameText)] = widget;
    return found;
}

} // namespace

void Fixture::SetUp()
{
    QueloGuiThread::attach();
    QueloWindowImplQt::setWindowFactory(&QueloWindowFactoryQt::createWindowWithResourceId);
    folder = QueloTest::makeTempFolder("qline");
    ASSERT_FALSE(folder.empty());
    listener = std::make_unique<QueloDeviceServer>(0);
    ASSERT_TRUE(pumpUntil([&] { return listener->listening(); }, 30s));
}

void Fixture::TearDown()
{
    stopListener();
    tablets.clear();
    QueloDeviceServerConnection::setPromptTimeLimit(QueloDeviceServerConnection::kDefaultPromptTimeLimit);
    QueloWindowImplQt::setWindowFactory(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

Tablet& Fixture::startTablet(const std::string& name, const std::string& source,
                             const std::vector<std::string>& steps, const std::string& timeoutSeconds,
                             const std::vector<std::string>& extraOptions)
{
    auto tablet = std::make_unique<Tablet>();
    tablet->name = name;
    tablet->out = folder + "/out-" + std::to_string(tablets.size());
    std::vector<std::string> options = { "--source", source, "--name", name, "--uuid", "uuid-" + source,
        "--timeout", timeoutSeconds };
    options.insert(options.end(), extraOptions.begin(), extraOptions.end());
    EXPECT_TRUE(tablet->process.start(
        ConnectionTest::tabletCommand(tablet->out, listener->port(), options, steps, codePath(name)),
        ConnectionTest::tabletEnvironment()));
    tablets.push_back(std::move(tablet));
    return *tablets.back();
}

bool Fixture::pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds within)
{
    auto deadline = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        pumpOnce();
    }
    return true;
}

bool Fixture::finished(Tablet& tablet)
{
    tablet.process.wait(0);
    return tablet.process.pid() <= 0;
}

std::set<std::string> Fixture::openPrompts()
{
    std::set<std::string> names;
    for (auto& [name, window] : windowsWith(kAllowButton))
        names.insert(name);
    return names;
}

void Fixture::pumpOnce()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto& [name, window] : windowsWith(kAllowButton)) {
        prompted.insert(name);
        auto answer = answers.find(name);
        if (answer != answers.end() && ConnectionTest::click(window, answer->second))
            answers.erase(answer);
    }
    for (auto& [name, window] : windowsWith(kCodeText)) {
        std::string path = codePath(name);
        std::string code = labelText(window, kCodeText);
        if (code.empty() || std::filesystem::exists(path))
            continue;
        ConnectionTest::handOverCode(path, code);
    }
    std::this_thread::sleep_for(2ms);
}

void Fixture::stopListener()
{
    if (listener == nullptr)
        return;
    QueloTest::runOnWorker([&] { listener->stop(); });
    listener.reset();
}

} // namespace PromptLine
