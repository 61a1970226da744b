#include "QueloWindowImplQtController.h"

#include "QueloWindowImplQt.h"

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

namespace {

int tagOf(const QWidget* view)
{
    bool isNumber = false;
    int tag = view->property("tag").toInt(&isNumber);
    return isNumber ? tag : 0;
}

} // namespace

QueloWindowImplQtController::QueloWindowImplQtController(QWidget* window, QueloWindowImplQt* owner)
    : window_(window)
    , cppImplementation_(owner)
{
}

void QueloWindowImplQtController::initView(QWidget* view)
{
    if (view == nullptr)
        return;
    QList<QAbstractButton*> buttons = view->findChildren<QAbstractButton*>();
    if (auto* button = qobject_cast<QAbstractButton*>(view))
        buttons.prepend(button);
    std::shared_ptr<QueloWindowImplQtController> self = shared_from_this();
    for (QAbstractButton* button : buttons) {
        QObject::connect(button, &QAbstractButton::clicked, button, [self, button] { self->onClick(tagOf(button)); });
    }
}

void QueloWindowImplQtController::onClick(int tag)
{
    std::lock_guard<std::recursive_mutex> guard(ownerLock);
    if (cppImplementation_ != nullptr)
        cppImplementation_->onClick(tag, 0);
}

void QueloWindowImplQtController::detachOwner()
{
    std::lock_guard<std::recursive_mutex> guard(ownerLock);
    cppImplementation_ = nullptr;
}

QWidget* QueloWindowImplQtController::findViewWithId(int id) const { return findViewWithId(id, window_); }

QWidget* QueloWindowImplQtController::findViewWithId(int id, QWidget* root)
{
    if (id < 1 || root == nullptr)
        return nullptr;
    if (tagOf(root) == id)
        return root;
    for (QObject* child : root->children()) {
        auto* view = qobject_cast<QWidget*>(child);
        if (view == nullptr)
            continue;
        if (QWidget* found = findViewWithId(id, view))
            return found;
    }
    return nullptr;
}

void QueloWindowImplQtController::show()
{
    window_->show();
    bringToFront();
}

void QueloWindowImplQtController::bringToFront()
{
    window_->raise();
    window_->activateWindow();
}

void QueloWindowImplQtController::hide() { window_->hide(); }
