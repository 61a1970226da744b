#pragma once

#include <QString>
#include <QStyle>

class QBoxLayout;
class QLabel;
class QWidget;

// Pieces shared by the two pairing windows.
namespace PairingFormParts {

const int kDeviceNameTag = 1025;
const int kIconTag = 1040;

// Window title and flags of a pairing window.
void setUpWindow(QWidget* window);

// The icon and device name row, with the sentence that names the device below
// it; returns the layout for the window's further rows.
QBoxLayout* addHeader(QWidget* window, QStyle::StandardPixmap icon, const QString& sentenceStart);

} // namespace PairingFormParts
