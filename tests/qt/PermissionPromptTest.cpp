// The pairing windows driven the way a tablet connection drives them: from a
// worker thread, while the GUI loop runs on this thread.
#include "AuthenticationAllowDenyForm.h"
#include "AuthenticationCodeForm.h"
#include "PairingWindowTest.h"
#include "QueloAuthenticationCodeWindow.h"
#include "QueloConnectionPermissionWindow.h"

#include <QLabel>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using QueloQtTest::pumpUntil;

namespace {

using Clock = std::chrono::steady_clock;

AuthenticationAllowDenyForm* shownPrompt()
{
    QList<AuthenticationAllowDenyForm*> shown = QueloQtTest::visibleWindows<AuthenticationAllowDenyForm>();
    return shown.size() == 1 ? shown.front() : nullptr;
}

QLabel* labelStartingWith(QWidget* window, const QString& start)
{
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().startsWith(start))
            return label;
    }
    return nullptr;
}

} // namespace

TEST_F(PairingWindowTest, AnswerEndsTheWorkersModalShowAtOnce)
{
    struct Case {
        const char* name;
        std::function<void(AuthenticationAllowDenyForm*)> answer;
        int32_t choice;
        const char* logLine;
    };
    auto click = [](int tag) {
        return [tag](AuthenticationAllowDenyForm* form) { QTest::mouseClick(view(form, tag), Qt::LeftButton); };
    };
    const Case cases[] = {
        { "Allow", click(1021), QueloConnectionPermissionWindow::kAllow, "Allow" },
        { "Allow Always", click(1022), QueloConnectionPermissionWindow::kAllowAlways, "Allow Always" },
        { "Deny", click(1023), QueloConnectionPermissionWindow::kDeny, "Deny" },
        { "Escape", [](AuthenticationAllowDenyForm* form) { QTest::keyClick(form, Qt::Key_Escape); },
            QueloConnectionPermissionWindow::kDeny, "Deny" },
        { "close box", [](AuthenticationAllowDenyForm* form) { form->close(); }, QueloConnectionPermissionWindow::kDeny,
            "Deny" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> finished { false };
        std::atomic<int32_t> choice { 99 };
        Clock::time_point returnedAt;
        std::thread worker([&] {
            {
                QueloConnectionPermissionWindow prompt("Studio iPad");
                prompt.Show(true);
                returnedAt = Clock::now();
                choice = prompt.choice.load();
            }
            finished = true;
        });
        ASSERT_TRUE(pumpUntil([] { return shownPrompt() != nullptr; }, 5000));
        AuthenticationAllowDenyForm* form = shownPrompt();
        Clock::time_point answeredAt = Clock::now();
        c.answer(form);
        EXPECT_FALSE(form->isVisible());
        pumpUntil([&] { return finished.load(); }, 60000);
        worker.join();
        EXPECT_EQ(choice, c.choice);
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(returnedAt - answeredAt).count(), 100);
        EXPECT_EQ(QueloQtTest::existingWindows<AuthenticationAllowDenyForm>(), 0);
    }
    for (const char* line : { "Allow", "Allow Always", "Deny" })
        EXPECT_TRUE(loggedLine(line)) << line;
}

TEST_F(PairingWindowTest, OtherControlsLeaveThePromptWaiting)
{
    std::unique_ptr<QueloConnectionPermissionWindow> prompt;
    ASSERT_TRUE(QueloQtTest::runOnWorker([&] {
        prompt = std::make_unique<QueloConnectionPermissionWindow>("Tablet");
        prompt->Show(false);
    }));
    AuthenticationAllowDenyForm* form = shownPrompt();
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(view(form, 1025), Qt::LeftButton);
    prompt->onClick(1025, 0);
    prompt->onClick(0, 0);
    EXPECT_EQ(prompt->choice, QueloConnectionPermissionWindow::kNoChoice);
    EXPECT_TRUE(form->isVisible());

    // The connection deletes an unanswered prompt when it ends; that hides it.
    ASSERT_TRUE(QueloQtTest::runOnWorker([&] { prompt.reset(); }));
    EXPECT_EQ(QueloQtTest::existingWindows<AuthenticationAllowDenyForm>(), 0);
    EXPECT_FALSE(loggedLine("Deny"));
}

TEST_F(PairingWindowTest, TheTabletsNameIsShownAsPlainText)
{
    const std::string name = "<b>Eve</b> &amp; <i>Zo\u00EB's</i> iPad<br>";
    const QString shownName = QString::fromStdString(name);
    std::unique_ptr<QueloConnectionPermissionWindow> prompt;
    std::unique_ptr<QueloAuthenticationCodeWindow> code;
    ASSERT_TRUE(QueloQtTest::runOnWorker([&] {
        prompt = std::make_unique<QueloConnectionPermissionWindow>(name);
        code = std::make_unique<QueloAuthenticationCodeWindow>(name, "QWERTY");
    }));

    struct Case {
        QWidget* window;
        QString sentence;
    };
    const Case cases[] = {
        { static_cast<QWidget*>(prompt->nativeID()),
            "Please choose to allow or deny the connection request from " + shownName + "." },
        { static_cast<QWidget*>(code->nativeID()),
            "Please enter the following authentication code on " + shownName + "." },
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.window, nullptr);
        auto* nameLabel = qobject_cast<QLabel*>(view(c.window, 1025));
        ASSERT_NE(nameLabel, nullptr);
        EXPECT_EQ(nameLabel->text(), shownName);
        EXPECT_EQ(nameLabel->textFormat(), Qt::PlainText);
        EXPECT_EQ(nameLabel->font().pointSize(), 20);
        QLabel* sentence = labelStartingWith(c.window, "Please ");
        ASSERT_NE(sentence, nullptr);
        EXPECT_EQ(sentence->text(), c.sentence);
        EXPECT_EQ(sentence->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(qobject_cast<QLabel*>(view(cases[1].window, 1026))->text(), "QWERTY");

    ASSERT_TRUE(QueloQtTest::runOnWorker([&] {
        prompt.reset();
        code.reset();
    }));
}
