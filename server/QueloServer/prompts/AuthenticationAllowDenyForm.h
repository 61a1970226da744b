#pragma once

#include <QWidget>

class QPushButton;

// The allow/deny window. Its controls carry the tags that the prompt
// addresses; closing it with the close box or Escape is a click on Deny.
class AuthenticationAllowDenyForm : public QWidget {
public:
    AuthenticationAllowDenyForm();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* addButton(const QString& title, int tag);

    QPushButton* denyButton;
};
