#include "QLPluginManagerView.h"

#include "QLArrayController.h"
#include "QLPluginManagerPlugin.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString installState(const QLPluginManagerPlugin& plugin)
{
    if (plugin.isInstalled())
        return plugin.isOutdated() ? "Outdated" : "Installed";
    return plugin.canInstall() ? "Install Failed" : "Not Installed";
}

} // namespace

QLPluginManagerView::QLPluginManagerView(QLArrayController* entries, RowAction install, QWidget* parent)
    : QWidget(parent)
    , entries_(entries)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Host application plug-ins"), this));
    table_ = new QTableWidget(0, 2, this);
    table_->setHorizontalHeaderLabels({ tr("Plug-in"), tr("State") });
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setMinimumWidth(360);
    layout->addWidget(table_);
    installButton_ = new QPushButton(tr("Install"), this);
    layout->addWidget(installButton_, 0, Qt::AlignRight);

    connect(entries_, &QLArrayController::changed, this, &QLPluginManagerView::fill);
    connect(table_, &QTableWidget::currentCellChanged, this, &QLPluginManagerView::updateButton);
    connect(installButton_, &QPushButton::clicked, this, [this, install] {
        int index = table_->currentRow();
        // The rows are rebuilt by the install, so the row is copied.
        if (index >= 0 && index < entries_->arrangedObjects().size()) {
            QVariantMap row = entries_->arrangedObjects().at(index);
            install(row);
        }
    });
    fill();
}

QVariantMap QLPluginManagerView::rowForPlugin(const QLPluginManagerPlugin& plugin)
{
    return QVariantMap { { "PluginID", plugin.pluginID() }, { "PluginName", plugin.name() },
        { "canInstall", plugin.canInstall() }, { "installState", installState(plugin) } };
}

void QLPluginManagerView::fill()
{
    const QList<QVariantMap>& rows = entries_->arrangedObjects();
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        table_->setItem(i, 0, new QTableWidgetItem(rows.at(i).value("PluginName").toString()));
        table_->setItem(i, 1, new QTableWidgetItem(rows.at(i).value("installState").toString()));
    }
    updateButton();
}

void QLPluginManagerView::updateButton()
{
    int index = table_->currentRow();
    bool enabled = index >= 0 && index < entries_->arrangedObjects().size()
        && entries_->arrangedObjects().at(index).value("canInstall").toBool();
    installButton_->setEnabled(enabled);
}
