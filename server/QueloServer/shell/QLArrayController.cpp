#include "QLArrayController.h"

#include <algorithm>

QLArrayController::QLArrayController(QObject* parent)
    : QObject(parent)
{
}

void QLArrayController::removeAllObjects()
{
    rows.clear();
    emit changed();
}

void QLArrayController::addObject(const QVariantMap& row)
{
    addObjects({ row });
}

void QLArrayController::addObjects(const QList<QVariantMap>& newRows)
{
    rows.append(newRows);
    sortRows(rows);
    emit changed();
}

void QLArrayController::setSortKey(const QString& key, bool ascending)
{
    sortKey_ = key;
    sortAscending_ = ascending;
    sortRows(rows);
    emit changed();
}

void QLArrayController::sortRows(QList<QVariantMap>& rowsToSort) const
{
    if (sortKey_.isEmpty())
        return;
    const QString key = sortKey_;
    const bool ascending = sortAscending_;
    std::stable_sort(rowsToSort.begin(), rowsToSort.end(), [&](const QVariantMap& left, const QVariantMap& right) {
        int order = QString::compare(left.value(key).toString(), right.value(key).toString());
        return ascending ? order < 0 : order > 0;
    });
}
