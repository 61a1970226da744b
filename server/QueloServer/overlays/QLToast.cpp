#include "QLToast.h"

#include "Linux/QueloCompositorX11.h"
#include "QueloGuiThread.h"
#include "RoundedView.h"
#include "TransparentWindow.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

const double kBoxHeight = 200;
const double kMinBoxWidth = 300;
const double kTextMargin = 30;
const double kMaxScreenShare = 0.8;
// The notice's font is sized in logical pixels, as points are on a Mac.
const int kFontPixels = 36;
const qreal kShownOpacity = 0.99;
const int kFullDisplayMs = 700;
const int kFadeMs = 1000;
const int kRemovalAfterFadeMs = 1100;
// Far beyond any screen, and safely inside int.
const float kMaxCoordinate = 1.0e9f;

// Notices waiting or showing, first to last; absent while none is queued.
std::deque<QString>* toastQueue = nullptr;
// Target of the delayed steps of the notice on screen.
QLToast* sharedToast = nullptr;

QFont noticeFont()
{
    QFont font(QStringLiteral("Futura"));
    font.setWeight(QFont::Medium);
    font.setPixelSize(kFontPixels);
    return font;
}

QRect mainScreenFrame()
{
    QScreen* screen = nullptr;
    if (QWidget* active = QApplication::activeWindow())
        screen = active->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect();
}

QLabel* makeNoticeLabel(const QString& text, const QFont& font, const QRect& frame, QWidget* box)
{
    auto* label = new QLabel(box);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAlignment(Qt::AlignCenter);
    label->setText(text);
    label->setGeometry(frame);
    return label;
}

TransparentWindow* makeNoticeWindow(const QString& text, const QRect& screen)
{
    QFont font = noticeFont();
    QFontMetricsF metrics(font);
    double textWidth = metrics.horizontalAdvance(text);
    double textHeight = metrics.height();
    double width = QLToast::boxWidth(textWidth, screen.width());

    auto* window = new TransparentWindow;
    window->setIgnoresMouseEvents(true);
    auto* box = new RoundedView(window);
    QRect boxFrame = QLToast::adjustFrameToRemoveFractions(QRectF(0, 0, width, kBoxHeight));
    box->setGeometry(boxFrame);
    QRectF textFrame(0, boxFrame.height() / 2.0 - textHeight / 2, boxFrame.width(), textHeight);
    makeNoticeLabel(text, font, QLToast::adjustFrameToRemoveFractions(textFrame), box);
    auto* opacity = new QGraphicsOpacityEffect(box);
    opacity->setOpacity(kShownOpacity);
    box->setGraphicsEffect(opacity);

    window->resize(boxFrame.size());
    // Without a compositor the clear corners would show as black.
    if (!QueloCompositorX11::isActive())
        window->setMask(RoundedView::roundedRegion(boxFrame.size()));
    window->move(screen.x() + screen.width() / 2 - boxFrame.width() / 2,
        screen.y() + screen.height() / 2 - boxFrame.height() / 2);
    return window;
}

} // namespace

void QLToast::showToast(const std::string& text)
{
    QString notice = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (QueloGuiThread::isGuiThread())
        enqueue(notice);
    else
        QueloGuiThread::post([notice] { enqueue(notice); });
}

void QLToast::enqueue(const QString& text)
{
    if (toastQueue == nullptr)
        toastQueue = new std::deque<QString>;
    toastQueue->push_back(text);
    if (toastQueue->size() == 1)
        showToast_processQueue();
}

void QLToast::showToast_processQueue()
{
    if (sharedToast != nullptr)
        sharedToast->deleteLater();
    sharedToast = nullptr;
    if (toastQueue == nullptr || toastQueue->empty()) {
        delete toastQueue;
        toastQueue = nullptr;
        return;
    }
    sharedToast = new QLToast;
    TransparentWindow* window = makeNoticeWindow(toastQueue->front(), mainScreenFrame());
    window->show();
    window->raise();
    QLToast* toast = sharedToast;
    QTimer::singleShot(kFullDisplayMs, toast, [toast, window] { toast->_beginAnimatingOut(window); });
}

void QLToast::_beginAnimatingOut(TransparentWindow* window)
{
    QWidget* box = window->findChild<RoundedView*>();
    auto* opacity = box != nullptr ? qobject_cast<QGraphicsOpacityEffect*>(box->graphicsEffect()) : nullptr;
    if (opacity != nullptr) {
        auto* fade = new QPropertyAnimation(opacity, "opacity", opacity);
        fade->setDuration(kFadeMs);
        fade->setEndValue(0.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    QTimer::singleShot(kRemovalAfterFadeMs, this, [this, window] { _completeAnimatingOut(window); });
}

void QLToast::_completeAnimatingOut(TransparentWindow* window)
{
    delete window;
    if (toastQueue != nullptr && !toastQueue->empty())
        toastQueue->pop_front();
    showToast_processQueue();
}

QRect QLToast::adjustFrameToRemoveFractions(const QRectF& frame)
{
    auto snap = [](qreal value) {
        float rounded = std::round(static_cast<float>(value));
        return static_cast<int>(std::clamp(rounded, -kMaxCoordinate, kMaxCoordinate));
    };
    return QRect(snap(frame.x()), snap(frame.y()), snap(frame.width()), snap(frame.height()));
}

double QLToast::boxWidth(double textWidth, double screenWidth)
{
    return std::min(kMaxScreenShare * screenWidth, std::max(textWidth + kTextMargin, kMinBoxWidth));
}
