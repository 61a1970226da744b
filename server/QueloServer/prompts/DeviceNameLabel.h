#pragma once

#include <QLabel>
#include <QString>

// The label that shows a tablet's name in the pairing windows. The dialog base
// writes a control's text through its "text" property, so this label takes
// over that property to complete, as well, the sentence that names the device.
// Both show plain text only: the name comes from the tablet.
class DeviceNameLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setDeviceName)

public:
    // sentence is a label of the same window; the name and a full stop follow
    // sentenceStart in it.
    DeviceNameLabel(QLabel* sentence, const QString& sentenceStart, QWidget* parent = nullptr);

    void setDeviceName(const QString& name);

private:
    QLabel* sentence_;
    QString sentenceStart_;
};
