#include "QLManualConnectionWindowController.h"

#include "AppDelegate.h"
#include "QLDeviceDirectory.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <arpa/inet.h>

namespace {

bool isLoopback(const std::string& address)
{
    in_addr v4;
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6;
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    // Not an address at all: no tablet can use it either.
    return true;
}

} // namespace

QLManualConnectionWindowController::QLManualConnectionWindowController(AppDelegate* delegate, QObject* parent)
    : QObject(parent)
    , delegate_(delegate)
{
    window_ = new QWidget();
    window_->setWindowTitle(tr("Manual Connection"));
    auto* layout = new QVBoxLayout(window_);
    auto* hint = new QLabel(tr("If your tablet does not find this computer, enter this address and port in the "
                               "tablet's manual connection settings."),
        window_);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* fields = new QFormLayout();
    ipAddress_ = new QLineEdit(window_);
    port_ = new QLineEdit(window_);
    for (QLineEdit* field : { ipAddress_, port_ })
        field->setReadOnly(true);
    fields->addRow(tr("Address:"), ipAddress_);
    fields->addRow(tr("Port:"), port_);
    layout->addLayout(fields);
}

QLManualConnectionWindowController::~QLManualConnectionWindowController()
{
    delete window_;
}

std::string QLManualConnectionWindowController::reachableAddress(const std::vector<std::string>& addresses)
{
    for (const std::string& address : addresses) {
        if (!isLoopback(address))
            return address;
    }
    return std::string();
}

void QLManualConnectionWindowController::showWindow(QObject*)
{
    QLDeviceDirectory& devices = delegate_->devices();
    if (devices.hasListener()) {
        std::string address = reachableAddress(devices.ips());
        if (!address.empty())
            ipAddress_->setText(QString::fromStdString(address));
        port_->setText(QString::asprintf("%d", static_cast<int>(devices.port())));
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}
