// The delegate's tablets: the connected and remembered tables, their
// disconnect and forget actions, and the connect/disconnect notices.
#include "AppDelegate.h"

#include "QLArrayController.h"
#include "QLDeviceDirectory.h"
#include "QLServerSettings.h"
#include "QLToast.h"
#include "QueloCommon.h"
#include "QueloCredentialStore.h"
#include "QueloDevicePairingStore.h"
#include "QueloGuiThread.h"
#include "QueloLogThread.h"

namespace {

const char kDeviceConnected[] = "QueloNotificationDeviceConnected";
const char kDeviceDisconnected[] = "QueloNotificationDeviceDisconnected";

} // namespace

void AppDelegate::observeDeviceNotifications()
{
    if (connectedObserver_ != 0)
        return;
    auto observer = [this](const std::string& name, const std::string& object) {
        deviceConnectedOrDisconnected(name, object);
    };
    connectedObserver_ = QueloCommon::AddNotificationObserver(kDeviceConnected, observer);
    disconnectedObserver_ = QueloCommon::AddNotificationObserver(kDeviceDisconnected, observer);
}

void AppDelegate::deviceConnectedOrDisconnected(const std::string& name, const std::string& object)
{
    if (!QueloGuiThread::isGuiThread()) {
        // Only the first notice of a burst posts; the call takes them all.
        if (!noticeBurst_->add(name, object))
            return;
        std::shared_ptr<std::atomic<bool>> alive = alive_;
        QueloGuiThread::post([this, alive] {
            if (*alive)
                showDeviceNoticeBurst();
        });
        return;
    }
    if (name == kDeviceConnected)
        QLToast::showToast(object + " Connected");
    else if (name == kDeviceDisconnected)
        QLToast::showToast(object + " Disconnected");
    rebuildConnectedDevices();
    refreshSavedConnections();
}

void AppDelegate::showDeviceNoticeBurst()
{
    for (const std::string& text : QLDeviceNoticeBurst::texts(noticeBurst_->take(), kDeviceConnected))
        QLToast::showToast(text);
    rebuildConnectedDevices();
    refreshSavedConnections();
}

void AppDelegate::rebuildConnectedDevices()
{
    connectedDevicesController_->removeAllObjects();
    QList<QVariantMap> rows;
    for (const QLDeviceDirectory::Connection& connection : devices_->connections()) {
        rows.append(QVariantMap { { "DeviceID", QVariant::fromValue<uint>(connection.deviceId) },
            { "DeviceName", QString::fromStdString(connection.description) } });
    }
    if (!rows.isEmpty())
        connectedDevicesController_->addObjects(rows);
}

void AppDelegate::refreshSavedConnections()
{
    if (!QueloGuiThread::isGuiThread()) {
        std::shared_ptr<std::atomic<bool>> alive = alive_;
        QueloGuiThread::post([this, alive] {
            if (*alive)
                refreshSavedConnections();
        });
        return;
    }
    savedConnectionsController_->removeAllObjects();
    if (!devices_->hasListener())
        return;
    std::unique_ptr<QueloSettingsRegistry> remembered = QLServerSettings::openAuthenticatedDevices();
    if (!remembered)
        return;
    QList<QVariantMap> rows;
    for (const std::string& subkeyName : remembered->enumSubkeys()) {
        std::unique_ptr<QueloSettingsRegistry> device(remembered->getSubkey(subkeyName, false));
        std::string deviceName;
        if (!device || !device->getValue("name", deviceName))
            continue;
        rows.append(QVariantMap { { "DeviceID", QString::fromStdString(subkeyName) },
            { "DeviceName", QString::fromStdString(deviceName) } });
    }
    if (!rows.isEmpty())
        savedConnectionsController_->addObjects(rows);
}

void AppDelegate::disconnectRequest(const QVariantMap& row)
{
    bool isNumber = false;
    uint deviceId = row.value("DeviceID").toUInt(&isNumber);
    if (isNumber)
        devices_->disconnect(deviceId);
}

void AppDelegate::deleteConnectionRequest(const QVariantMap& row)
{
    std::string subkeyName = row.value("DeviceID").toString().toStdString();
    std::unique_ptr<QueloSettingsRegistry> remembered = QLServerSettings::openAuthenticatedDevices();
    // An empty name would name no tablet; the store refuses it as well.
    if (remembered && !subkeyName.empty()) {
        remembered->deleteSubkey(subkeyName);
        // The item's name as the pairing store saved it.
        if (!QueloCredentialStore::shared().remove(QueloDevicePairingStore::credentialName(subkeyName)))
            QueloLog(LOG_TYPE::ERROR, "Could not remove the keys of a forgotten tablet");
    }
    refreshSavedConnections();
}
