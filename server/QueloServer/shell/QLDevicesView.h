#pragma once

#include <QWidget>

#include <functional>

class QListWidget;
class QPushButton;
class QLArrayController;

// The Devices tab: the connected tablets with a button that disconnects the
// selected one, and the remembered tablets with a button that forgets it.
// Each list shows its controller's "DeviceName" values and is redrawn when
// the controller changes.
class QLDevicesView : public QWidget {
    Q_OBJECT

public:
    using RowAction = std::function<void(const QVariantMap& row)>;

    QLDevicesView(QLArrayController* connected, QLArrayController* remembered, RowAction disconnect,
                  RowAction forget, QWidget* parent = nullptr);

    QListWidget* connectedList() const { return connectedList_; }
    QListWidget* rememberedList() const { return rememberedList_; }
    QPushButton* disconnectButton() const { return disconnectButton_; }
    QPushButton* forgetButton() const { return forgetButton_; }

private:
    static void fill(QListWidget* list, QLArrayController* controller);
    static void runOnSelected(QListWidget* list, QLArrayController* controller, const RowAction& action);

    QListWidget* connectedList_ = nullptr;
    QListWidget* rememberedList_ = nullptr;
    QPushButton* disconnectButton_ = nullptr;
    QPushButton* forgetButton_ = nullptr;
};
