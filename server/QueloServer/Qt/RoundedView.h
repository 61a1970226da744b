#pragma once

#include <QWidget>

// The background of a notice: a rounded rectangle of translucent black.
class RoundedView : public QWidget {
public:
    static constexpr int kCornerRadius = 25;

    explicit RoundedView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
