#pragma once

#include "QtTestApplication.h"
#include "QueloGuiThread.h"
#include "QueloLogThread.h"
#include "QueloWindowFactoryQt.h"
#include "QueloWindowImplQt.h"
#include "QueloWindowImplQtController.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

// Pairing windows on the offscreen platform, with the application's window
// factory installed and a logger whose lines the test can read.
class PairingWindowTest : public QueloQtTest::OffscreenTest {
protected:
    void SetUp() override
    {
        OffscreenTest::SetUp();
        if (IsSkipped())
            return;
        application = QueloQtTest::offscreenApplication();
        QueloGuiThread::attach();
        QueloWindowImplQt::setWindowFactory(&QueloWindowFactoryQt::createWindowWithResourceId);
        logger = new QueloLogThread;
        testing::internal::CaptureStdout();
        capturing = true;
    }

    void TearDown() override
    {
        QueloWindowImplQt::setWindowFactory(nullptr);
        loggedText();
        delete logger;
    }

    // Everything logged so far; the capture ends with the first call.
    const std::string& loggedText()
    {
        if (capturing)
            logged = testing::internal::GetCapturedStdout();
        capturing = false;
        return logged;
    }

    bool loggedLine(const std::string& line)
    {
        return ("\n" + loggedText()).find("\n" + line + "\n") != std::string::npos;
    }

    static QWidget* view(QWidget* window, int tag) { return QueloWindowImplQtController::findViewWithId(tag, window); }

    QueloTest::TempHome home;
    QApplication* application = nullptr;
    QueloLogThread* logger = nullptr;
    bool capturing = false;
    std::string logged;
};
