#pragma once

#include <memory>
#include <mutex>

class QWidget;
class QueloWindowImplQt;

// Joins a native window to the dialog object that owns it. The window's
// buttons keep it alive through their click connections, so a click that is
// already queued when the owner goes away finds it and is dropped.
class QueloWindowImplQtController : public std::enable_shared_from_this<QueloWindowImplQtController> {
public:
    QueloWindowImplQtController(QWidget* window, QueloWindowImplQt* owner);

    // GUI thread: every button in view and below it reports its clicks.
    void initView(QWidget* view);
    // GUI thread: passes a click to the owner, if it still exists.
    void onClick(int tag);
    // After it returns no click reaches the owner.
    void detachOwner();

    // GUI thread.
    QWidget* findViewWithId(int id) const;
    void show();
    void bringToFront();
    void hide();

    // The widget whose "tag" property equals id: root first, then its
    // children depth-first in their order. Null for ids below 1.
    static QWidget* findViewWithId(int id, QWidget* root);

private:
    QWidget* window_;
    std::recursive_mutex ownerLock;
    QueloWindowImplQt* cppImplementation_;
};
