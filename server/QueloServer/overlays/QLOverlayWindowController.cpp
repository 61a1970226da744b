#include "QLOverlayWindowController.h"

#include "Linux/QueloCompositorX11.h"
#include "Linux/QueloWindowListX11.h"
#include "MenuObject.h"
#include "QueloLogThread.h"
#include "QueloServer.h"
#include "TransparentWindow.h"

#include <QBitmap>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>

#include <cmath>
#include <string>

namespace {

// The window's look before its first display.
const int kOverlaySide = 320;
const int kLabelPixels = 20;
const int kItemPixels = 24;
const QColor kPictureColor(0, 0, 0, 150);

QPixmap menuPicture()
{
    QPixmap picture(kOverlaySide, kOverlaySide);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPictureColor);
    painter.drawEllipse(QRect(4, 4, kOverlaySide - 8, kOverlaySide - 8));
    return picture;
}

QPixmap contextPicture()
{
    QPixmap picture(kOverlaySide - 40, 100);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPictureColor);
    painter.drawRoundedRect(picture.rect(), 25, 25);
    return picture;
}

QLabel* makeLabel(QWidget* parent, const QRect& frame, Qt::Alignment alignment, int pixels)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAlignment(alignment);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(pixels);
    label->setFont(font);
    label->setGeometry(frame);
    return label;
}

QLabel* makePictureView(QWidget* parent, const QPixmap& picture, const QPoint& origin)
{
    auto* view = new QLabel(parent);
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->setPixmap(picture);
    view->setGeometry(QRect(origin, picture.size()));
    return view;
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void setText(QLabel* label, const std::string& text)
{
    label->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace

QLOverlayWindowController::QLOverlayWindowController(MenuObject& document, std::mutex& documentLock)
    : document(document), documentLock(documentLock)
{
    window_ = new TransparentWindow(QRect(0, 0, kOverlaySide, kOverlaySide));
    content = new QWidget(window_);
    content->setGeometry(0, 0, kOverlaySide, kOverlaySide);
    content->setAttribute(Qt::WA_TranslucentBackground);
    opacity = new QGraphicsOpacityEffect(content);
    opacity->setOpacity(kShownOpacity);
    content->setGraphicsEffect(opacity);

    menuImageView = makePictureView(content, menuPicture(), QPoint(0, 0));
    contextImageView = makePictureView(content, contextPicture(), QPoint(20, 110));
    overlayImageView = makePictureView(content, QPixmap(), QPoint(0, 0));
    const int row = kLabelPixels + 16;
    itemLabel = makeLabel(content, QRect(20, 140, kOverlaySide - 40, 40), Qt::AlignCenter, kItemPixels);
    topLabel = makeLabel(content, QRect(10, 30, kOverlaySide - 20, row), Qt::AlignCenter, kLabelPixels);
    rightLabel = makeLabel(content, QRect(kOverlaySide / 2 + 10, 142, kOverlaySide / 2 - 30, row),
        Qt::AlignRight | Qt::AlignVCenter, kLabelPixels);
    bottomLabel = makeLabel(content, QRect(10, kOverlaySide - 30 - row, kOverlaySide - 20, row), Qt::AlignCenter,
        kLabelPixels);
    leftLabel = makeLabel(content, QRect(20, 142, kOverlaySide / 2 - 30, row), Qt::AlignLeft | Qt::AlignVCenter,
        kLabelPixels);
    for (QLabel* label : {itemLabel, topLabel, rightLabel, bottomLabel, leftLabel})
        setTextColor(label, normalLabelColor());

    closeTimer.setSingleShot(true);
    closeTimer.setInterval(kFadeMilliseconds);
    connect(&closeTimer, &QTimer::timeout, this, [this] { closeWindow(); });
    windowDidLoad();
}

QLOverlayWindowController::~QLOverlayWindowController()
{
    cancelFade();
    delete window_;
}

void QLOverlayWindowController::windowDidLoad()
{
    window_->setIgnoresMouseEvents(true);
}

QColor QLOverlayWindowController::normalLabelColor()
{
    return QColor::fromRgbF(1.0f, 250 / 255.0f, 0.0f, 1.0f);
}

QColor QLOverlayWindowController::highlightLabelColor()
{
    return QColor::fromRgbF(1.0f, 100 / 255.0f, 0.0f, 1.0f);
}

double QLOverlayWindowController::contentOpacity() const
{
    return opacity->opacity();
}

void QLOverlayWindowController::ShowOverlay(int finger, int node, int leaf, int state)
{
    QueloLog(LOG_TYPE::DEBUG, "%d,%d,%d,%d", finger, node, leaf, state);
    for (QLabel* label : {topLabel, rightLabel, bottomLabel, leftLabel})
        setTextColor(label, normalLabelColor());
    overlayImageView->hide();
    if (state == kStateCancel) {
        fadeOut();
        return;
    }
    cancelFade();
    bringToFront();
    QLabel* directions[] = {topLabel, rightLabel, bottomLabel, leftLabel};
    if (state == kStateHighlight && leaf >= 0 && leaf <= 3)
        setTextColor(directions[leaf], highlightLabelColor());
    if (finger == kNone)
        showContextDisplay();
    else if (node == kNone || leaf == kNone || state == kStateHighlight)
        showChoiceDisplay(finger, node);
    else
        showItemDisplay(finger, node, leaf);
    finishDisplay();
}

void QLOverlayWindowController::showContextDisplay()
{
    contextImageView->show();
    menuImageView->hide();
    itemLabel->setText(QStringLiteral("Menu Context"));
    setTextColor(itemLabel, normalLabelColor());
    itemLabel->show();
    setDirectionLabelsVisible(false);
}

void QLOverlayWindowController::showChoiceDisplay(int finger, int node)
{
    contextImageView->hide();
    menuImageView->show();
    std::string labels[4];
    {
        std::lock_guard<std::mutex> guard(documentLock);
        if (node == kNone)
            document.GetNodes(finger, labels);
        else
            document.GetLeafs(finger, node, labels);
    }
    QLabel* directions[] = {topLabel, rightLabel, bottomLabel, leftLabel};
    for (int i = 0; i < 4; ++i)
        setText(directions[i], labels[i]);
    itemLabel->hide();
    setDirectionLabelsVisible(true);
}

void QLOverlayWindowController::showItemDisplay(int finger, int node, int leaf)
{
    contextImageView->show();
    menuImageView->hide();
    std::string label;
    {
        std::lock_guard<std::mutex> guard(documentLock);
        document.GetLabel(finger, node, leaf, label);
    }
    setText(itemLabel, label);
    itemLabel->show();
    setDirectionLabelsVisible(false);
}

void QLOverlayWindowController::setDirectionLabelsVisible(bool visible)
{
    for (QLabel* label : {topLabel, rightLabel, bottomLabel, leftLabel})
        label->setVisible(visible);
}

void QLOverlayWindowController::ShowOverlayImage(const QImage& image)
{
    if (image.isNull()) {
        fadeOut();
        return;
    }
    cancelFade();
    overlayImageView->setPixmap(QPixmap::fromImage(image));
    overlayImageView->show();
    QRect frame(window_->geometry().topLeft(), image.size());
    window_->setGeometry(frame);
    content->setGeometry(0, 0, image.width(), image.height());
    overlayImageView->setGeometry(0, 0, image.width(), image.height());
    for (QLabel* view : {contextImageView, menuImageView, itemLabel, topLabel, rightLabel, bottomLabel, leftLabel})
        view->hide();
    finishDisplay();
}

void QLOverlayWindowController::bringToFront()
{
    // Shown and raised, never activated.
    window_->show();
    window_->raise();
    content->show();
}

void QLOverlayWindowController::finishDisplay()
{
    bringToFront();
    setDimensions();
    opacity->setOpacity(kShownOpacity);
    shapeWindow();
}

void QLOverlayWindowController::setDimensions()
{
    QueloDisplayBounds front;
    bool found = QueloWindowListX11::largestWindowOf(QueloServer::foregroundPID(), front);
    window_->move(placedTopLeft(found ? &front : nullptr, window_->size()));
}

QPoint QLOverlayWindowController::placedTopLeft(const QueloDisplayBounds* frontWindow, const QSize& overlaySize)
{
    QueloDisplayBounds bounds = frontWindow != nullptr ? *frontWindow : QueloDisplayBounds{};
    double x = bounds.x + bounds.width / 2 - overlaySize.width() / 2.0;
    double y = bounds.y + bounds.height / 2 - overlaySize.height() / 2.0;
    return QPoint(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

void QLOverlayWindowController::fadeOut()
{
    if (fade == nullptr) {
        fade = new QPropertyAnimation(opacity, "opacity", this);
        fade->setDuration(kFadeMilliseconds);
        fade->setEndValue(0.0);
    }
    fade->stop();
    fade->setStartValue(opacity->opacity());
    fade->start();
    closeTimer.start();
}

// The fade's end, wherever a slow event loop left the animation.
void QLOverlayWindowController::closeWindow()
{
    if (fade != nullptr)
        fade->stop();
    opacity->setOpacity(0.0);
    window_->hide();
}

void QLOverlayWindowController::cancelFade()
{
    if (fade != nullptr)
        fade->stop();
    closeTimer.stop();
}

// Without a compositing manager the clear parts of the window would show
// black: the window is shaped to what it draws.
void QLOverlayWindowController::shapeWindow()
{
    if (QueloCompositorX11::isActive()) {
        window_->clearMask();
        return;
    }
    QImage drawn(window_->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    // Drawn without the fade's effect, which renders nothing off screen.
    opacity->setEnabled(false);
    content->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    opacity->setEnabled(true);
    window_->setMask(QBitmap::fromImage(drawn.createAlphaMask()));
}
