#pragma once

#include "QueloWindow.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QWidget;
class QueloWindowImplQtController;

// A dialog on a Qt window. The window comes from the application's window
// factory and lives on the GUI thread; every operation on it runs there while
// the caller waits. A caller may hand in a stop flag: once it is raised every
// wait, a modal Show's included, gives up, so a worker that is being stopped
// never blocks on a window.
class QueloWindowImplQt : public QueloWindow {
public:
    // Called on the GUI thread; answers the window of a resource id, or null.
    using WindowFactory = QWidget* (*)(int resourceId);
    // Without a factory no dialog gets a window (and nothing is logged).
    static void setWindowFactory(WindowFactory factory);

    QueloWindowImplQt(int resourceId, QueloWindow* parent, const std::atomic<bool>* stopFlag = nullptr);
    virtual ~QueloWindowImplQt();

    QueloWindowImplQt(const QueloWindowImplQt&) = delete;
    QueloWindowImplQt& operator=(const QueloWindowImplQt&) = delete;

    void* nativeID() override;
    void SetUp() override;
    void TearDown() override;
    void Show(bool modal) override;
    void Hide() override;
    void BringToFront() override;
    void Enable(int controlId) override;
    void Disable(int controlId) override;
    void UpdateData() override;
    void SetText(int controlId, std::string text, int fontSize, int fontWeight) override;
    void SetText(int controlId, unsigned short* text, int fontSize, int fontWeight) override;
    void SetChecked(int controlId, bool checked) override;
    void SetIcon(int controlId, unsigned short iconId) override;
    void SetImage(int controlId, std::string imagePath) override;
    void AddColumn(int controlId, wchar_t* title, int width, int format) override;
    void AddItem(int controlId, std::vector<std::string> columns) override;
    void ClearItems(int controlId) override;
    void AddTab(wchar_t* title, int controlId, int pageIndex, QueloWindow* page) override;
    void onClick(int controlId, int notification) override;
    void SetProgressRange(int controlId, int low, int high) override;
    void SetProgressPosition(int controlId, int position) override;
    bool ProcessWithoutBlocking() override;

protected:
    // After it returns no click reaches onClick. A subclass that handles
    // clicks calls it first in its destructor, before its own part is gone.
    void stopClicks();

    int resourceId;

private:
    bool onGuiThread(const std::function<void()>& work);
    void markClosed();
    void waitUntilClosed();
    void createWindow();
    void releaseWindow();

    std::atomic<bool> closed { false };
    QWidget* nativeWindow = nullptr;
    std::shared_ptr<QueloWindowImplQtController> controller;
    const std::atomic<bool>* stopFlag;
    std::mutex closedMutex;
    std::condition_variable closedCondition;
};
