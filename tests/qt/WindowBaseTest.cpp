// The dialog base: the window factory, finding controls by tag, text and fonts
// set from a worker thread, and waits that give up instead of deadlocking.
#include "AuthenticationAllowDenyForm.h"
#include "AuthenticationCodeForm.h"
#include "PairingWindowTest.h"
#include "QueloAuthenticationCodeWindow.h"
#include "QueloConnectionPermissionWindow.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using QueloQtTest::pumpUntil;
using QueloQtTest::runOnWorker;

TEST_F(PairingWindowTest, FactoryAnswersThePairingWindowsOnly)
{
    struct Case {
        int resourceId;
        std::vector<int> tags;
    };
    for (const Case& c : { Case { 142, { 1021, 1022, 1023, 1025, 1040 } }, Case { 143, { 1025, 1026, 1040 } } }) {
        std::unique_ptr<QWidget> window(QueloWindowFactoryQt::createWindowWithResourceId(c.resourceId));
        ASSERT_NE(window, nullptr) << c.resourceId;
        for (int tag : c.tags)
            EXPECT_NE(view(window.get(), tag), nullptr) << c.resourceId << " tag " << tag;
    }
    std::unique_ptr<QWidget> prompt(QueloWindowFactoryQt::createWindowWithResourceId(142));
    const std::vector<std::pair<int, QString>> buttons
        = { { 1021, "Allow" }, { 1022, "Allow Always" }, { 1023, "Deny" } };
    for (const auto& [tag, title] : buttons) {
        auto* button = qobject_cast<QAbstractButton*>(view(prompt.get(), tag));
        ASSERT_NE(button, nullptr) << tag;
        EXPECT_EQ(button->text(), title);
    }
    for (int resourceId : { 0, -1, 141, 144 })
        EXPECT_EQ(QueloWindowFactoryQt::createWindowWithResourceId(resourceId), nullptr) << resourceId;
}

TEST_F(PairingWindowTest, UnknownIdGivesAWindowlessDialogThatNeverBlocks)
{
    bool ran = runOnWorker(
        [] {
            QueloWindowImplQt dialog(144, nullptr);
            EXPECT_EQ(dialog.nativeID(), nullptr);
            dialog.SetText(1025, "nobody", 20, 0);
            // Nothing could ever close it, so a modal Show must not wait.
            dialog.Show(true);
        },
        2000);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(loggedLine("Failed to initialize window with id: 144"));
}

TEST_F(PairingWindowTest, WithoutAFactoryThereIsNoWindowAndNoComplaint)
{
    QueloWindowImplQt::setWindowFactory(nullptr);
    EXPECT_TRUE(runOnWorker([] {
        QueloWindowImplQt dialog(142, nullptr);
        EXPECT_EQ(dialog.nativeID(), nullptr);
    }));
    EXPECT_EQ(loggedText().find("Failed to initialize"), std::string::npos);
}

TEST_F(PairingWindowTest, ControlsAreFoundRootFirstThenDepthFirst)
{
    QWidget root;
    auto tagged = [](QWidget* parent, int tag) {
        auto* widget = new QWidget(parent);
        widget->setProperty("tag", tag);
        return widget;
    };
    root.setProperty("tag", 5);
    QWidget* first = tagged(&root, 7);
    QWidget* nested = tagged(first, 9);
    tagged(first, 0);
    tagged(first, -1);
    QWidget* second = tagged(&root, 9);
    tagged(second, 5);
    new QWidget(second); // no tag at all

    const std::vector<std::pair<int, QWidget*>> cases
        = { { 5, &root }, { 7, first }, { 9, nested }, { 0, nullptr }, { -1, nullptr }, { 42, nullptr } };
    for (const auto& [tag, expected] : cases)
        EXPECT_EQ(QueloWindowImplQtController::findViewWithId(tag, &root), expected) << tag;
}

TEST_F(PairingWindowTest, TextFromAWorkerKeepsOrResizesTheFont)
{
    std::unique_ptr<QueloAuthenticationCodeWindow> dialog;
    ASSERT_TRUE(runOnWorker([&] { dialog = std::make_unique<QueloAuthenticationCodeWindow>("Pad", "ABCDEF"); }));
    auto* window = static_cast<QWidget*>(dialog->nativeID());
    ASSERT_NE(window, nullptr);
    auto* code = qobject_cast<QLabel*>(view(window, 1026));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->text(), "ABCDEF");
    EXPECT_EQ(code->font().pointSize(), 21);
    QFont before = code->font();

    ASSERT_TRUE(runOnWorker([&] { dialog->SetText(1026, "QRSTUV", 0, 0); }));
    EXPECT_EQ(code->text(), "QRSTUV");
    EXPECT_EQ(code->font(), before);

    ASSERT_TRUE(runOnWorker([&] { dialog->SetText(1026, "WXYZAB", 24, 700); }));
    EXPECT_EQ(code->font().pointSize(), 24);
    EXPECT_EQ(code->font().family(), before.family());
    EXPECT_EQ(code->font().bold(), before.bold());

    unsigned short wide[] = { 0x00DC, 0x0062, 0xD83D, 0xDE00, 0 };
    ASSERT_TRUE(runOnWorker([&] {
        dialog->SetText(1025, wide, 0, 0);
        dialog->SetText(999, "no such control", 12, 0);
        dialog->SetText(0, "ids below 1 find nothing", 12, 0);
    }));
    EXPECT_EQ(qobject_cast<QLabel*>(view(window, 1025))->text(), QString::fromUtf8("\u00DCb\U0001F600"));

    ASSERT_TRUE(runOnWorker([&] { dialog.reset(); }));
    EXPECT_EQ(QueloQtTest::existingWindows<AuthenticationCodeForm>(), 0);
}

TEST_F(PairingWindowTest, AStoppedCallerGivesUpWhileTheGuiThreadIsBusy)
{
    // The GUI thread stops the worker and joins it without running its event
    // loop: the worker's wait for the GUI thread must give up.
    std::atomic<bool> stop { false };
    std::atomic<bool> hadWindow { true };
    std::thread worker([&] {
        QueloConnectionPermissionWindow prompt("Tablet", &stop);
        hadWindow = prompt.nativeID() != nullptr;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    worker.join();
    EXPECT_FALSE(hadWindow);
    // The cancelled request is dropped when the loop runs again.
    QueloQtTest::pumpFor(50);
    EXPECT_EQ(QueloQtTest::existingWindows<AuthenticationAllowDenyForm>(), 0);
}

TEST_F(PairingWindowTest, AStoppedCallerLeavesAModalShow)
{
    std::atomic<bool> stop { false };
    std::atomic<bool> returned { false };
    std::atomic<int32_t> choice { 99 };
    std::thread worker([&] {
        QueloConnectionPermissionWindow prompt("Tablet", &stop);
        prompt.Show(true);
        returned = true;
        choice = prompt.choice.load();
    });
    ASSERT_TRUE(pumpUntil([] { return !QueloQtTest::visibleWindows<AuthenticationAllowDenyForm>().empty(); }, 5000));
    QueloQtTest::pumpFor(100);
    EXPECT_FALSE(returned);
    stop = true;
    EXPECT_TRUE(pumpUntil([&] { return returned.load(); }, 1000));
    pumpUntil([&] { return returned.load(); }, 60000);
    worker.join();
    EXPECT_EQ(choice, QueloConnectionPermissionWindow::kNoChoice);
    // The stopped worker could not wait to delete its window; it goes later.
    EXPECT_TRUE(pumpUntil([] { return QueloQtTest::existingWindows<AuthenticationAllowDenyForm>() == 0; }, 1000));
}

TEST_F(PairingWindowTest, WaitsGiveUpOnceTheEventLoopHasEnded)
{
    QTimer::singleShot(0, application, &QCoreApplication::quit);
    application->exec();
    EXPECT_TRUE(QueloGuiThread::isQuitting());
    std::atomic<bool> hadWindow { true };
    std::thread worker([&] {
        QueloConnectionPermissionWindow prompt("Tablet");
        hadWindow = prompt.nativeID() != nullptr;
    });
    worker.join();
    EXPECT_FALSE(hadWindow);
    QueloGuiThread::attach();
    EXPECT_FALSE(QueloGuiThread::isQuitting());
}
