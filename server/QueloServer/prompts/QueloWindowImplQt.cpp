#include "QueloWindowImplQt.h"

#include "QueloGuiThread.h"
#include "QueloLogThread.h"
#include "QueloStringUtils.h"
#include "QueloWindowImplQtController.h"

#include <QFont>
#include <QLabel>
#include <QMetaProperty>
#include <QVariant>
#include <QWidget>

#include <chrono>

namespace {

std::atomic<QueloWindowImplQt::WindowFactory> windowFactory { nullptr };

// How often a modal Show looks at the stop and quit flags while it waits.
const auto kModalPoll = std::chrono::milliseconds(10);

// Units looked at for the ending zero; without one the text is empty.
const size_t kMaxTextUnits = size_t(1) << 26;

QString fromZeroEndedUtf16(const unsigned short* text)
{
    size_t length = 0;
    while (length < kMaxTextUnits && text[length] != 0)
        ++length;
    if (length == kMaxTextUnits)
        return QString();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), static_cast<qsizetype>(length));
}

// A view takes text through a writable "text" property. Labels always show it
// as plain text: names that come from a tablet must never become markup.
void setViewText(QWidget* view, const QString& text)
{
    const QMetaObject* meta = view->metaObject();
    int index = meta->indexOfProperty("text");
    if (index < 0 || !meta->property(index).isWritable())
        return;
    if (auto* label = qobject_cast<QLabel*>(view))
        label->setTextFormat(Qt::PlainText);
    view->setProperty("text", text);
}

void setViewFontSize(QWidget* view, int fontSize)
{
    QFont font = view->font();
    font.setPointSize(fontSize);
    view->setFont(font);
}

} // namespace

void QueloWindowImplQt::setWindowFactory(WindowFactory factory) { windowFactory = factory; }

QueloWindowImplQt::QueloWindowImplQt(int resourceId, QueloWindow* /*parent*/, const std::atomic<bool>* stopFlag)
    : resourceId(0)
    , stopFlag(stopFlag)
{
    WindowFactory factory = windowFactory;
    if (factory == nullptr)
        return;
    QWidget* window = nullptr;
    if (!onGuiThread([&window, factory, resourceId] { window = factory(resourceId); }))
        return;
    if (window == nullptr) {
        QueloLog(LOG_TYPE::ERROR, "Failed to initialize window with id: %d", resourceId);
        return;
    }
    nativeWindow = window;
    this->resourceId = resourceId;
    SetUp();
}

QueloWindowImplQt::~QueloWindowImplQt()
{
    markClosed();
    releaseWindow();
}

void QueloWindowImplQt::stopClicks()
{
    if (controller)
        controller->detachOwner();
}

void QueloWindowImplQt::releaseWindow()
{
    if (nativeWindow == nullptr)
        return;
    stopClicks();
    QWidget* window = nativeWindow;
    nativeWindow = nullptr;
    bool deleted = onGuiThread([window] {
        window->hide();
        delete window;
    });
    // Deleting a widget hides it; deleteLater may be called from any thread.
    if (!deleted && !QueloGuiThread::isQuitting())
        window->deleteLater();
}

bool QueloWindowImplQt::onGuiThread(const std::function<void()>& work)
{
    return QueloGuiThread::runAndWait(work, stopFlag);
}

void QueloWindowImplQt::markClosed()
{
    {
        std::lock_guard<std::mutex> guard(closedMutex);
        closed = true;
    }
    closedCondition.notify_all();
}

void QueloWindowImplQt::waitUntilClosed()
{
    std::unique_lock<std::mutex> lock(closedMutex);
    while (!closed && !QueloGuiThread::shouldGiveUp(stopFlag))
        closedCondition.wait_for(lock, kModalPoll);
}

void* QueloWindowImplQt::nativeID() { return nativeWindow; }

void QueloWindowImplQt::SetUp()
{
    if (nativeWindow == nullptr || controller)
        return;
    controller = std::make_shared<QueloWindowImplQtController>(nativeWindow, this);
    std::shared_ptr<QueloWindowImplQtController> wiring = controller;
    QWidget* window = nativeWindow;
    onGuiThread([wiring, window] { wiring->initView(window); });
}

void QueloWindowImplQt::TearDown() { markClosed(); }

void QueloWindowImplQt::Show(bool modal)
{
    // Nothing could ever close a window that does not exist.
    if (nativeWindow == nullptr)
        return;
    closed = false;
    UpdateData();
    std::shared_ptr<QueloWindowImplQtController> shown = controller;
    onGuiThread([shown] { shown->show(); });
    BringToFront();
    if (!modal)
        return;
    if (QueloGuiThread::isGuiThread()) {
        QueloLog(LOG_TYPE::ERROR, "A modal window cannot wait on the GUI thread");
        return;
    }
    waitUntilClosed();
}

void QueloWindowImplQt::Hide()
{
    if (controller) {
        std::shared_ptr<QueloWindowImplQtController> hidden = controller;
        onGuiThread([hidden] { hidden->hide(); });
    }
    markClosed();
}

void QueloWindowImplQt::BringToFront()
{
    if (!controller)
        return;
    std::shared_ptr<QueloWindowImplQtController> raised = controller;
    onGuiThread([raised] { raised->bringToFront(); });
}

void QueloWindowImplQt::SetText(int controlId, std::string text, int fontSize, int /*fontWeight*/)
{
    unsigned short* wide = QueloStringUtils::toWideChar(std::move(text));
    SetText(controlId, wide, fontSize, 0);
    delete[] wide;
}

void QueloWindowImplQt::SetText(int controlId, unsigned short* text, int fontSize, int /*fontWeight*/)
{
    if (!controller || text == nullptr)
        return;
    if (fontSize < 0) {
        QueloLog(LOG_TYPE::WARNING, "Ignoring font size %d for control %d", fontSize, controlId);
        fontSize = 0;
    }
    QString value = fromZeroEndedUtf16(text);
    std::shared_ptr<QueloWindowImplQtController> target = controller;
    onGuiThread([target, controlId, value, fontSize] {
        QWidget* view = target->findViewWithId(controlId);
        if (view == nullptr)
            return;
        setViewText(view, value);
        if (fontSize != 0)
            setViewFontSize(view, fontSize);
    });
}

// The operations below have no counterpart in these dialogs.
void QueloWindowImplQt::Enable(int) { }
void QueloWindowImplQt::Disable(int) { }
void QueloWindowImplQt::UpdateData() { }
void QueloWindowImplQt::SetChecked(int, bool) { }
void QueloWindowImplQt::SetIcon(int, unsigned short) { }
void QueloWindowImplQt::SetImage(int, std::string) { }
void QueloWindowImplQt::AddColumn(int, wchar_t*, int, int) { }
void QueloWindowImplQt::AddItem(int, std::vector<std::string>) { }
void QueloWindowImplQt::ClearItems(int) { }
void QueloWindowImplQt::AddTab(wchar_t*, int, int, QueloWindow*) { }
void QueloWindowImplQt::onClick(int, int) { }
void QueloWindowImplQt::SetProgressRange(int, int, int) { }
void QueloWindowImplQt::SetProgressPosition(int, int) { }

bool QueloWindowImplQt::ProcessWithoutBlocking()
{
    // The application's own event loop handles the window's events.
    return false;
}
