#include "PairingFormParts.h"

#include "DeviceNameLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

namespace PairingFormParts {

namespace {
    const int kIconSize = 48;
    const int kWindowWidth = 440;
} // namespace

void setUpWindow(QWidget* window)
{
    window->setWindowTitle(QStringLiteral("Quelo Connect"));
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setFixedWidth(kWindowWidth);
}

QBoxLayout* addHeader(QWidget* window, QStyle::StandardPixmap icon, const QString& sentenceStart)
{
    auto* iconLabel = new QLabel(window);
    iconLabel->setProperty("tag", kIconTag);
    iconLabel->setPixmap(window->style()->standardIcon(icon).pixmap(kIconSize, kIconSize));

    auto* sentence = new QLabel(window);
    sentence->setWordWrap(true);
    auto* name = new DeviceNameLabel(sentence, sentenceStart, window);
    name->setProperty("tag", kDeviceNameTag);

    auto* header = new QHBoxLayout;
    header->addWidget(iconLabel);
    header->addWidget(name, 1);
    auto* rows = new QVBoxLayout(window);
    rows->addLayout(header);
    rows->addWidget(sentence);
    return rows;
}

} // namespace PairingFormParts
