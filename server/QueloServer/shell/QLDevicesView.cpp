#include "QLDevicesView.h"

#include "QLArrayController.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

QLDevicesView::QLDevicesView(QLArrayController* connected, QLArrayController* remembered, RowAction disconnect,
                             RowAction forget, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Connected tablets"), this));
    connectedList_ = new QListWidget(this);
    layout->addWidget(connectedList_);
    disconnectButton_ = new QPushButton(tr("Disconnect"), this);
    layout->addWidget(disconnectButton_, 0, Qt::AlignRight);
    layout->addWidget(new QLabel(tr("Remembered tablets"), this));
    rememberedList_ = new QListWidget(this);
    layout->addWidget(rememberedList_);
    forgetButton_ = new QPushButton(tr("Forget"), this);
    layout->addWidget(forgetButton_, 0, Qt::AlignRight);

    connect(connected, &QLArrayController::changed, this, [this, connected] { fill(connectedList_, connected); });
    connect(remembered, &QLArrayController::changed, this,
        [this, remembered] { fill(rememberedList_, remembered); });
    connect(disconnectButton_, &QPushButton::clicked, this,
        [this, connected, disconnect] { runOnSelected(connectedList_, connected, disconnect); });
    connect(forgetButton_, &QPushButton::clicked, this,
        [this, remembered, forget] { runOnSelected(rememberedList_, remembered, forget); });
    fill(connectedList_, connected);
    fill(rememberedList_, remembered);
}

void QLDevicesView::fill(QListWidget* list, QLArrayController* controller)
{
    list->clear();
    for (const QVariantMap& row : controller->arrangedObjects())
        list->addItem(row.value("DeviceName").toString());
}

void QLDevicesView::runOnSelected(QListWidget* list, QLArrayController* controller, const RowAction& action)
{
    int index = list->currentRow();
    // The list may be redrawn while the action runs, so the row is copied.
    if (index < 0 || index >= controller->arrangedObjects().size())
        return;
    QVariantMap row = controller->arrangedObjects().at(index);
    action(row);
}
