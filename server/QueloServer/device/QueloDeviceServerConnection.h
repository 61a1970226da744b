#pragma once

#include "Posix/QueloThreadImplPosix.h"
#include "QueloDevicePairing.h"
#include "QueloDevicePenalties.h"
#include "QueloMessages.pb.h"
#include "QueloPBFileOOBStream.h"
#include "QueloPBStream.h"
#include "QueloRingMenu.h"

#include <openssl/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class QueloAuthenticationCodeWindow;
class QueloConnectionPermissionWindow;

// One tablet's connection: a worker thread that completes the TLS handshake,
// pairs and authenticates the tablet, then reads its frames, hands them to the
// routing core and writes what is queued for it. The device listener creates
// it with an accepted socket and deletes it once isStopped() is true.
//
// Only this connection's own thread closes the TLS object and the socket;
// other threads ask for the close through disconnect().
class QueloDeviceServerConnection : public QueloThreadImplPosix, private QueloDevicePairingHost {
public:
    // Takes over the socket and starts the thread. When the tablet does not
    // authenticate for a reason of its own, its address is charged in the
    // penalties, if given; when it does, the address is forgiven.
    QueloDeviceServerConnection(int socket, unsigned deviceId,
                                std::shared_ptr<QueloDevicePenalties> penalties = nullptr);
    ~QueloDeviceServerConnection() override;

    unsigned deviceId();
    // The tablet has passed the full authentication.
    bool isAuthenticated() const { return _authenticated; }
    // A pairing prompt of this connection is on screen.
    bool promptShown() const { return _prompt_on_screen; }
    // It waits in line for a pairing prompt place.
    bool waitingForPrompt() const { return _waiting_for_prompt; }
    // disconnect() or the connection itself asked for the close.
    bool closeRequested() const { return stopRequested; }
    // The peer's IPv4 address as text; empty when unknown.
    const std::string& peerAddress() const { return _peer_address; }
    // "Device: " and the tablet's name (empty before its hello).
    std::string description();
    // Any thread: asks the connection's thread to close and end; returns at once.
    void disconnect();
    // Any thread: queues one message for this tablet. Before authentication
    // only the server hello and authentication answers are queued.
    void sendPBMessage(QueloMessages::MessageType type, const google::protobuf::Message* message);

    // Also wakes the thread out of its socket wait.
    void _ResumeThread() override;

    // How long a new connection may take to authenticate, not counting the
    // time a pairing prompt of it is on screen or it waits in line for one.
    static constexpr std::chrono::milliseconds kDefaultHelloTimeLimit { 30000 };
    // Tests shorten the limit; it applies to connections made afterwards.
    static void setHelloTimeLimit(std::chrono::milliseconds limit);

    // How long a pairing window (the prompt, then the screen code) may stay
    // on screen unanswered; then the connection closes and its place goes
    // to the next tablet in line.
    static constexpr std::chrono::milliseconds kDefaultPromptTimeLimit { 60000 };
    // Tests shorten the limit; a window already shown keeps the one it got.
    static void setPromptTimeLimit(std::chrono::milliseconds limit);

    // Bytes queued for a tablet that does not read; past it the connection
    // closes. Tests lower it.
    static constexpr size_t kDefaultSendQueueLimit = 32u * 1024 * 1024;
    static void setSendQueueLimit(size_t bytes);

protected:
    void _threadEntryPoint() override;

private:
    struct queueItem {
        QueloPBStream::QueloPBStreamMessage frame; // owned
        uint32_t cursor = 0;
    };
    struct streamQueueItem {
        std::unique_ptr<QueloPBFileOOBStream> stream;
    };

    // Connection set-up and waiting (QueloDeviceServerConnectionTLS.cpp).
    bool _ssl_connect_loop();
    bool _openWakePipe();
    // Until input, a wake-up, room on the socket for a queued frame, or the
    // time-out.
    int _socketWait(unsigned milliseconds);
    bool _sendPending();
    void _drainWakePipe();
    bool _pairingOverdue();
    bool _closeWanted();
    bool _readIntoStream(const char* failedStreamLog);
    // What the peer did that ends the pairing, unless the close was asked
    // for from outside (another's room, the server's stop).
    void _chargePeer(QueloDevicePenalties::Offence offence);

    // Pairing (QueloDeviceServerConnectionAuth.cpp).
    int _authentication_loop();
    bool _readPairingBytes();
    bool _takePromptChoice();
    bool _pairingPassEnds();
    QueloDevicePairing::Result _handlePairingFrames();
    QueloDevicePairing::Result _onAuthRequest();
    void _onDeviceHello(const QueloMessages::DeviceHelloMessage& hello);
    void _displayUserAllowDeny(const std::string& deviceName);
    void _displayAuthenticationCode(const std::string& deviceName, const std::string& code);
    void _hideAuthenticationCode();
    void _closeUserAllowDeny();
    void _deletePermissionWindow();
    void _pumpAuthenticationWindow();
    bool _takePromptSlot();
    bool _takeWaitingPlace();
    void _showPermissionWindow(const std::string& deviceName);
    void _leavePromptLine();
    void _releasePromptSlot();
    void _notePromptState();
    void _startPromptClock();
    bool _promptOverdue();

    // QueloDevicePairingHost
    bool loadRememberedKeys(const std::string& deviceUUID, std::string& screenCode, std::string& fullKey) override;
    void rememberDevice(const std::string& name, const std::string& deviceUUID, const std::string& screenCode,
                        const std::string& fullKey) override;
    void showPermissionPrompt(const std::string& deviceName) override;
    void showScreenCode(const std::string& deviceName, const std::string& code) override;
    void hideScreenCode() override;
    void fillServerHello(QueloMessages::ServerHelloMessage& hello) override;
    void sendPairingMessage(QueloMessages::MessageType type, const google::protobuf::Message& message) override;
    uint32_t timestamp() override;
    std::string serverKeyFingerprint() override;
    std::string newUUID() override;

    // The authenticated loop and the send queue (QueloDeviceServerConnectionLoop.cpp).
    void _main_loop();
    void _announceAuthenticated();
    bool _readFrames();
    void _dispatchFrames();
    void _dispatchFrame(int type);
    void _handleQueloMessage();
    void _handleFileRequest();
    void _handleScreenshot();
    void _handleActionItemActivity();
    void _storeActionSetImages(const QueloMessages::ActionItemActivityMessage& message);
    void _handleUnknown(int type);
    void _queueStreamChunks();
    bool _queuesBusy();
    unsigned _loopWaitMs();
    bool _drainSendQueue();

    // Closing (QueloDeviceServerConnectionClose.cpp).
    void _disconnect();
    void _releaseQueues();
    void _releaseWindows();

    // The tablet's action-item images; released after everything else.
    QueloRingMenu _ring_menu;

    // The socket, -1 once closed; the TLS object, null until made and once
    // closed. Both are touched only by the connection's own thread, and by the
    // destructor after that thread has ended.
    int _socket = -1;
    SSL* _ssl = nullptr;
    const unsigned _device_id;
    bool _tls_accepted = false;
    std::string connectionUUID;
    std::chrono::steady_clock::time_point _pairing_deadline;
    std::string _peer_address;
    bool _holds_prompt_slot = false;
    // In line for a prompt place, with the name the prompt is to show.
    std::atomic<bool> _waiting_for_prompt { false };
    std::string _waiting_device_name;
    std::chrono::steady_clock::time_point _prompt_deadline;
    std::atomic<bool> _prompt_on_screen { false };
    int _wake_pipe[2] = { -1, -1 };
    std::shared_ptr<QueloDevicePenalties> _penalties;

    // The pairing state; its device hello serves the rest of the connection.
    QueloDevicePairing _pairing;
    // Read by other threads (description); written under objectLock.
    std::string _device_name;
    std::atomic<bool> _authenticated { false };
    QueloConnectionPermissionWindow* _permission_window = nullptr;
    QueloAuthenticationCodeWindow* _code_window = nullptr;

    // Frames received so far: the pairing's stream goes on into the main
    // loop, so frames that arrived with the last proof are not lost.
    QueloPBStream _stream;

    // Guarded by objectLock.
    std::deque<queueItem> _send_queue;
    size_t _send_queue_bytes = 0;
    std::deque<streamQueueItem> _stream_queue;

    static std::atomic<int64_t> helloTimeLimitMs;
    static std::atomic<int64_t> promptTimeLimitMs;
    static std::atomic<size_t> sendQueueLimit;
};
