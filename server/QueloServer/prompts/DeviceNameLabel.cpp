#include "DeviceNameLabel.h"

DeviceNameLabel::DeviceNameLabel(QLabel* sentence, const QString& sentenceStart, QWidget* parent)
    : QLabel(parent)
    , sentence_(sentence)
    , sentenceStart_(sentenceStart)
{
    setTextFormat(Qt::PlainText);
    sentence_->setTextFormat(Qt::PlainText);
    setDeviceName(QString());
}

void DeviceNameLabel::setDeviceName(const QString& name)
{
    setText(name);
    sentence_->setText(sentenceStart_ + name + QStringLiteral("."));
}
