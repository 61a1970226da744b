#pragma once

#include <QRegion>
#include <QWidget>

// The background of a notice: a rounded rectangle of translucent black.
class RoundedView : public QWidget {
public:
    static constexpr int kCornerRadius = 25;

    explicit RoundedView(QWidget* parent = nullptr);

    // The rounded rectangle of the given size, as a region: the shape of a
    // window that holds only this view, where no compositor draws the clear
    // corners.
    static QRegion roundedRegion(const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
};
