#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <string>

class TransparentWindow;

// Short notices in the middle of the screen, shown one after another: each
// stays 0.7 s, fades out over 1.0 s and is removed 1.8 s after it appeared,
// when the next one shows. The queue lives on the GUI thread.
class QLToast : public QObject {
public:
    // Any thread; other threads post the notice to the GUI thread without
    // waiting. The text is shown as plain text.
    static void showToast(const std::string& text);

    // GUI thread: shows the first notice, or ends the queue when it is empty.
    static void showToast_processQueue();

    // The four numbers of a frame rounded to whole points, halves away from zero.
    static QRect adjustFrameToRemoveFractions(const QRectF& frame);

    // The smaller of 0.8 of the screen and the larger of text + 30 and 300.
    static double boxWidth(double textWidth, double screenWidth);

private:
    static void enqueue(const QString& text);
    void _beginAnimatingOut(TransparentWindow* window);
    void _completeAnimatingOut(TransparentWindow* window);
};
