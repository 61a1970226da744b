#pragma once

class QWidget;

// The application's window factory for the dialog base: the pairing windows
// by resource id. Install it with
// QueloWindowImplQt::setWindowFactory(&QueloWindowFactoryQt::createWindowWithResourceId).
class QueloWindowFactoryQt {
public:
    // GUI thread. 142: the allow/deny window, 143: the screen-code window;
    // null for any other id. The caller owns the window.
    static QWidget* createWindowWithResourceId(int resourceId);
};
