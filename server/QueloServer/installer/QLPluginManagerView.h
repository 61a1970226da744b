#pragma once

#include <QVariantMap>
#include <QWidget>

#include <functional>

class QPushButton;
class QTableWidget;
class QLArrayController;
class QLPluginManagerPlugin;

// The Advanced tab: the host plug-ins with their install state, and a
// button that installs the selected one while its host application is
// present. Shows its controller's rows and is redrawn when they change.
class QLPluginManagerView : public QWidget {
    Q_OBJECT

public:
    using RowAction = std::function<void(const QVariantMap& row)>;

    QLPluginManagerView(QLArrayController* entries, RowAction install, QWidget* parent = nullptr);

    // A plug-in's row: "PluginID", "PluginName", "canInstall" and
    // "installState".
    static QVariantMap rowForPlugin(const QLPluginManagerPlugin& plugin);

    QTableWidget* table() const { return table_; }
    QPushButton* installButton() const { return installButton_; }

private:
    void fill();
    void updateButton();

    QLArrayController* entries_;
    QTableWidget* table_ = nullptr;
    QPushButton* installButton_ = nullptr;
};
