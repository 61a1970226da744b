#pragma once

#include <QWidget>

// The window that shows the screen code of a tablet being paired. Escape
// closes it like its close box.
class AuthenticationCodeForm : public QWidget {
public:
    AuthenticationCodeForm();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
