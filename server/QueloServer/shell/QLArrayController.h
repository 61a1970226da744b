#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

// The rows of one preferences table, each a dictionary, kept in the order
// they were added or, once a sort key is set, sorted by it. Views redraw on
// changed(). GUI thread only.
class QLArrayController : public QObject {
    Q_OBJECT

public:
    explicit QLArrayController(QObject* parent = nullptr);

    const QList<QVariantMap>& arrangedObjects() const { return rows; }
    void removeAllObjects();
    void addObject(const QVariantMap& row);
    void addObjects(const QList<QVariantMap>& newRows);

    // One key, compared as text; an empty key keeps the order of adding.
    void setSortKey(const QString& key, bool ascending);
    const QString& sortKey() const { return sortKey_; }
    bool sortAscending() const { return sortAscending_; }
    // Sorts rows by this controller's key (stable).
    void sortRows(QList<QVariantMap>& rowsToSort) const;

signals:
    void changed();

private:
    QList<QVariantMap> rows;
    QString sortKey_;
    bool sortAscending_ = true;
};
