#pragma once

#include <QObject>

#include <string>
#include <vector>

class QLineEdit;
class QWidget;
class AppDelegate;

// The manual-connection window: the computer's address and the port the
// server listens on, for a tablet that cannot find the server on the
// network by itself. GUI thread only.
class QLManualConnectionWindowController : public QObject {
    Q_OBJECT

public:
    QLManualConnectionWindowController(AppDelegate* delegate, QObject* parent = nullptr);
    ~QLManualConnectionWindowController() override;

    // --- outlets ---
    QWidget* window() const { return window_; }
    QLineEdit* ipAddress() const { return ipAddress_; }
    QLineEdit* port() const { return port_; }

    // Fills both fields from the device listener, when there is one, and
    // brings the window to the front.
    void showWindow(QObject* sender);

    // The first address a tablet can reach: loopback ones are passed over.
    static std::string reachableAddress(const std::vector<std::string>& addresses);

private:
    AppDelegate* delegate_;
    QWidget* window_ = nullptr;
    QLineEdit* ipAddress_ = nullptr;
    QLineEdit* port_ = nullptr;
};
