#pragma once

#include "QueloServerPluginSystemInputEvents.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>

#include <mutex>

class MenuObject;
class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class TransparentWindow;

// One overlay window over the front application: the directional menu (four
// choices around the centre, the one under the finger highlighted, a chosen
// item, or "Menu Context"), or an action item's picture. Click-through and
// never activated: an active overlay would become the front application and
// take the synthetic keys. GUI thread only.
class QLOverlayWindowController : public QObject {
public:
    // Display values of the menu messages.
    static constexpr int kNone = 99;
    static constexpr int kStateCancel = 2;
    static constexpr int kStateHighlight = 3;
    static constexpr double kShownOpacity = 0.99;
    static constexpr int kFadeMilliseconds = 500;

    // The labels come from the document, read under its lock.
    QLOverlayWindowController(MenuObject& document, std::mutex& documentLock);
    ~QLOverlayWindowController() override;

    QLOverlayWindowController(const QLOverlayWindowController&) = delete;
    QLOverlayWindowController& operator=(const QLOverlayWindowController&) = delete;

    // The directional-menu display for finger count, node, leaf and state;
    // a cancel fades the window out.
    void ShowOverlay(int finger, int node, int leaf, int state);
    // An action item's picture; a null image fades the window out.
    void ShowOverlayImage(const QImage& image);
    // Centres the window on the front application's largest window.
    void setDimensions();
    // Fades the content out over 0.5 s and closes the window then; a later
    // display cancels both.
    void fadeOut();

    TransparentWindow* window() const { return window_; }
    QWidget* contentView() const { return content; }
    double contentOpacity() const;

    static QColor normalLabelColor();
    static QColor highlightLabelColor();

    // Where the overlay's top-left corner goes so that its centre lies on the
    // centre of the front window (the screen's top-left corner without one).
    static QPoint placedTopLeft(const QueloDisplayBounds* frontWindow, const QSize& overlaySize);

    QLabel* overlayImageView = nullptr;
    QLabel* contextImageView = nullptr;
    QLabel* menuImageView = nullptr;
    QLabel* itemLabel = nullptr;
    QLabel* topLabel = nullptr;
    QLabel* rightLabel = nullptr;
    QLabel* bottomLabel = nullptr;
    QLabel* leftLabel = nullptr;

private:
    void windowDidLoad();
    void showContextDisplay();
    void showChoiceDisplay(int finger, int node);
    void showItemDisplay(int finger, int node, int leaf);
    void setDirectionLabelsVisible(bool visible);
    void bringToFront();
    void finishDisplay();
    void closeWindow();
    void cancelFade();
    void shapeWindow();

    MenuObject& document;
    std::mutex& documentLock;
    TransparentWindow* window_ = nullptr;
    QWidget* content = nullptr;
    QGraphicsOpacityEffect* opacity = nullptr;
    QPropertyAnimation* fade = nullptr;
    QTimer closeTimer;
};
