// The pairing loop of a connection: reads the tablet's pairing frames, drives
// the prompts and hands the decisions to QueloDevicePairing.
#include "QueloDeviceServerConnection.h"

#include "QueloAuthenticationCodeWindow.h"
#include "QueloConnectionPermissionWindow.h"
#include "QueloDevicePairingStore.h"
#include "QueloDevicePromptSlots.h"
#include "QueloLogThread.h"
#include "QueloSSL.h"
#include "QueloServer.h"

#include <cstdio>

std::atomic<int64_t> QueloDeviceServerConnection::promptTimeLimitMs { kDefaultPromptTimeLimit.count() };

void QueloDeviceServerConnection::setPromptTimeLimit(std::chrono::milliseconds limit)
{
    promptTimeLimitMs = limit.count();
}

namespace {
using Offence = QueloDevicePenalties::Offence;
const unsigned kPairingWaitMs = 20;
const unsigned kBusyWaitMs = 1;
// Before authentication a tablet has no reason to send large frames.
const uint64_t kPairingPayloadCap = 64 * 1024;
} // namespace

int QueloDeviceServerConnection::_authentication_loop()
{
    _pairing.start();
    _stream.setPayloadCap(kPairingPayloadCap);
    for (;;) {
        _socketWait(_queuesBusy() ? kBusyWaitMs : kPairingWaitMs);
        _pumpAuthenticationWindow();
        if (!_readPairingBytes()) {
            _chargePeer(_stream.failed() ? Offence::BadInput : Offence::Dropped);
            return 0;
        }
        if (!_takePromptChoice() || !_takeWaitingPlace())
            return 0;
        _pairing.sendHelloIfDue();
        QueloDevicePairing::Result result = _handlePairingFrames();
        if (result == QueloDevicePairing::Result::Authenticated)
            return 1;
        if (result == QueloDevicePairing::Result::Close) {
            _chargePeer(Offence::BadInput);
            return 0;
        }
        _drainSendQueue();
        if (_pairingPassEnds())
            return 0;
    }
}

// After each pass: true once the connection is to close.
bool QueloDeviceServerConnection::_pairingPassEnds()
{
    if (_closeWanted())
        return true;
    if (_pairingOverdue()) {
        _chargePeer(Offence::Overdue);
        return true;
    }
    if (_promptOverdue()) {
        _chargePeer(Offence::Unanswered);
        return true;
    }
    return false;
}

bool QueloDeviceServerConnection::_readPairingBytes()
{
    return _readIntoStream("Closing a connection that sent an oversized frame before authenticating");
}

bool QueloDeviceServerConnection::_takePromptChoice()
{
    if (_permission_window == nullptr)
        return true;
    int choice = _permission_window->choice;
    if (choice == QueloConnectionPermissionWindow::kNoChoice)
        return true;
    _closeUserAllowDeny();
    if (_pairing.onChoice(choice) == QueloDevicePairing::Result::Close) {
        _chargePeer(Offence::Denied);
        stopRequested = true;
        return false;
    }
    return true;
}

QueloDevicePairing::Result QueloDeviceServerConnection::_handlePairingFrames()
{
    while (_stream.hasMessage()) {
        int type = _stream.messageType();
        switch (type) {
        case QueloMessages::MessagePingMessage:
            _stream.popPingMessage();
            break;
        case QueloMessages::MessageDeviceHelloMessage: {
            QueloMessages::DeviceHelloMessage hello = _stream.popDeviceHelloMessage();
            _onDeviceHello(hello);
            if (_pairing.onHello(hello) == QueloDevicePairing::Result::Close)
                return QueloDevicePairing::Result::Close;
            // A tablet taken as remembered needs no prompt place any more.
            if (!_pairing.promptOpen())
                _leavePromptLine();
            break;
        }
        case QueloMessages::MessageAuthRequestMessage:
            if (_onAuthRequest() == QueloDevicePairing::Result::Authenticated)
                return QueloDevicePairing::Result::Authenticated;
            break;
        default:
            _stream.popUnknownMessage();
            printf("Got an unknown PB message: %d\n", type);
            fflush(stdout);
            break;
        }
    }
    return QueloDevicePairing::Result::Continue;
}

QueloDevicePairing::Result QueloDeviceServerConnection::_onAuthRequest()
{
    unsigned wrongBefore = _pairing.wrongProofs();
    QueloDevicePairing::Result result = _pairing.onAuthRequest(_stream.popAuthRequestMessage());
    if (result == QueloDevicePairing::Result::Authenticated) {
        _authenticated = true;
        _releaseWindows();
        if (_penalties != nullptr)
            _penalties->forgive(_peer_address);
    } else if (_pairing.wrongProofs() != wrongBefore) {
        _chargePeer(Offence::BadInput);
    }
    return result;
}

void QueloDeviceServerConnection::_chargePeer(Offence offence)
{
    // A close asked for from outside is charged by whoever asked, if at all.
    if (_penalties == nullptr || _authenticated || stopRequested)
        return;
    _penalties->record(_peer_address, offence);
}

void QueloDeviceServerConnection::_onDeviceHello(const QueloMessages::DeviceHelloMessage& hello)
{
    // A new hello closes an open prompt and the pairing opens a new one; a
    // connection in line for a prompt place keeps its place.
    _deletePermissionWindow();
    if (hello.devicename().size() > QueloDevicePairing::kMaxDeviceNameBytes)
        return;
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    _device_name = hello.devicename();
}

// --- the windows ----------------------------------------------------------

// A connection holds its prompt place from its first prompt until it has
// authenticated or ends. With every place taken it waits in line; when its
// address already has one, or the line is full, it closes.
bool QueloDeviceServerConnection::_takePromptSlot()
{
    if (_holds_prompt_slot)
        return true;
    auto waiter = reinterpret_cast<uintptr_t>(this);
    switch (QueloDevicePromptSlots::shared().take(_peer_address, waiter)) {
    case QueloDevicePromptSlots::Outcome::Taken:
        _holds_prompt_slot = true;
        _waiting_for_prompt = false;
        return true;
    case QueloDevicePromptSlots::Outcome::Waiting:
        if (!_waiting_for_prompt)
            QueloLog(LOG_TYPE::INFO, "Every pairing prompt place is taken; the connection waits for one");
        _waiting_for_prompt = true;
        return false;
    case QueloDevicePromptSlots::Outcome::LineFull:
        // Strangers may fill the line, so this earns little: a tablet that
        // tries again in a second or two never adds up; one that comes back
        // at once, hundreds of times a second, is soon refused before TLS.
        QueloLog(LOG_TYPE::WARNING, "Closing a connection: every pairing prompt place and every place in line is taken");
        _waiting_for_prompt = false;
        _chargePeer(Offence::TurnedAway);
        stopRequested = true;
        return false;
    case QueloDevicePromptSlots::Outcome::AddressBusy:
        break;
    }
    QueloLog(LOG_TYPE::WARNING, "Closing a connection: its address already has a pairing prompt open");
    _waiting_for_prompt = false;
    _chargePeer(Offence::AddressBusy);
    stopRequested = true;
    return false;
}

// One ask per pass while in line. The pairing clock stands still meanwhile,
// as it does while the prompt is on screen; false once the connection is to
// close.
bool QueloDeviceServerConnection::_takeWaitingPlace()
{
    if (!_waiting_for_prompt)
        return true;
    _pairing_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(helloTimeLimitMs.load());
    if (_takePromptSlot()) {
        _startPromptClock();
        _showPermissionWindow(_waiting_device_name);
    }
    return !stopRequested;
}

void QueloDeviceServerConnection::_leavePromptLine()
{
    if (!_waiting_for_prompt)
        return;
    _waiting_for_prompt = false;
    QueloDevicePromptSlots::shared().leaveLine(reinterpret_cast<uintptr_t>(this));
}

void QueloDeviceServerConnection::_releasePromptSlot()
{
    if (!_holds_prompt_slot)
        return;
    _holds_prompt_slot = false;
    QueloDevicePromptSlots::shared().release(_peer_address);
}

void QueloDeviceServerConnection::_notePromptState()
{
    _prompt_on_screen = _permission_window != nullptr || _code_window != nullptr;
}

// The clock starts when the connection gets its place and again when the
// user allows the tablet; a repeated hello does not restart it, so a peer
// cannot hold a place for ever.
void QueloDeviceServerConnection::_startPromptClock()
{
    _prompt_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(promptTimeLimitMs.load());
}

// An unanswered window ends the pairing: nothing is remembered, and the
// place goes to the next tablet in line.
bool QueloDeviceServerConnection::_promptOverdue()
{
    if (!_prompt_on_screen || std::chrono::steady_clock::now() < _prompt_deadline)
        return false;
    QueloLog(LOG_TYPE::INFO, "Closing a connection whose pairing window was not answered in time");
    return true;
}

void QueloDeviceServerConnection::_displayUserAllowDeny(const std::string& deviceName)
{
    bool newPlace = !_holds_prompt_slot;
    _deletePermissionWindow();
    _waiting_device_name = deviceName;
    if (!_takePromptSlot())
        return;
    if (newPlace)
        _startPromptClock();
    _showPermissionWindow(deviceName);
}

void QueloDeviceServerConnection::_showPermissionWindow(const std::string& deviceName)
{
    _permission_window = new QueloConnectionPermissionWindow(deviceName, &stopRequested);
    _permission_window->Show(false);
    _notePromptState();
}

void QueloDeviceServerConnection::_closeUserAllowDeny()
{
    _leavePromptLine();
    _deletePermissionWindow();
}

void QueloDeviceServerConnection::_deletePermissionWindow()
{
    delete _permission_window;
    _permission_window = nullptr;
    _notePromptState();
}

void QueloDeviceServerConnection::_displayAuthenticationCode(const std::string& deviceName, const std::string& code)
{
    _hideAuthenticationCode();
    // The place is held since the prompt; a code window never waits in line.
    if (!_takePromptSlot()) {
        _leavePromptLine();
        stopRequested = true;
        return;
    }
    _startPromptClock();
    _code_window = new QueloAuthenticationCodeWindow(deviceName, code, &stopRequested);
    _code_window->Show(false);
    _notePromptState();
}

void QueloDeviceServerConnection::_hideAuthenticationCode()
{
    if (_code_window == nullptr)
        return;
    _code_window->Hide();
    delete _code_window;
    _code_window = nullptr;
    _notePromptState();
}

void QueloDeviceServerConnection::_pumpAuthenticationWindow()
{
    if (_permission_window != nullptr)
        _permission_window->ProcessWithoutBlocking();
    if (_code_window != nullptr)
        _code_window->ProcessWithoutBlocking();
}

void QueloDeviceServerConnection::_releaseWindows()
{
    // Leaves the line too.
    _closeUserAllowDeny();
    _hideAuthenticationCode();
    _releasePromptSlot();
}

// --- what the pairing asks of the connection -------------------------------

bool QueloDeviceServerConnection::loadRememberedKeys(const std::string& deviceUUID, std::string& screenCode,
                                                     std::string& fullKey)
{
    return QueloDevicePairingStore::load(deviceUUID, screenCode, fullKey);
}

void QueloDeviceServerConnection::rememberDevice(const std::string& name, const std::string& deviceUUID,
                                                 const std::string& screenCode, const std::string& fullKey)
{
    // A failure leaves the tablet authenticated for this connection only.
    QueloDevicePairingStore::save(name, deviceUUID, screenCode, fullKey);
}

void QueloDeviceServerConnection::showPermissionPrompt(const std::string& deviceName)
{
    _displayUserAllowDeny(deviceName);
}

void QueloDeviceServerConnection::showScreenCode(const std::string& deviceName, const std::string& code)
{
    _displayAuthenticationCode(deviceName, code);
}

void QueloDeviceServerConnection::hideScreenCode()
{
    _hideAuthenticationCode();
}

void QueloDeviceServerConnection::fillServerHello(QueloMessages::ServerHelloMessage& hello)
{
    QueloServer& server = QueloServer::sharedServer();
    hello.set_timestamp(server.timestamp());
    hello.set_serveruuid(server.getServerUUID());
    hello.set_servername(server.name());
    hello.set_serverversion(server.version());
    hello.set_serverenvironment(server.environment());
}

void QueloDeviceServerConnection::sendPairingMessage(QueloMessages::MessageType type,
                                                     const google::protobuf::Message& message)
{
    sendPBMessage(type, &message);
}

uint32_t QueloDeviceServerConnection::timestamp()
{
    return QueloServer::sharedServer().timestamp();
}

std::string QueloDeviceServerConnection::serverKeyFingerprint()
{
    return QueloSSL::sharedSSL().publicKeySHA1();
}

std::string QueloDeviceServerConnection::newUUID()
{
    return QueloServer::generateUUID();
}
