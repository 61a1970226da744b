// The pairing exchange of one tablet connection. Keys, codes and proofs are
// never logged.
#include "QueloDevicePairing.h"

#include "QueloLogThread.h"
#include "QueloSSL.h"
#include "QueloSSLStrongHash.h"

#include <openssl/crypto.h>

namespace {

const char kSignatureAllowedOnce[] = "0";
const char kSignatureRemembered[] = "1";
const char kSignatureAllowedAlways[] = "2";
const size_t kScreenCodeLetters = 6;

// Proofs of different lengths never match; equal lengths are compared in
// constant time.
bool sameProof(const std::string& expected, const std::string& received)
{
    if (expected.empty() || expected.size() != received.size())
        return false;
    return CRYPTO_memcmp(expected.data(), received.data(), expected.size()) == 0;
}

} // namespace

QueloDevicePairing::QueloDevicePairing(QueloDevicePairingHost& host)
    : host(host)
{
}

void QueloDevicePairing::start()
{
    _server_nonce = host.newUUID();
    _allow_state = 0;
    _server_hello.Clear();
}

bool QueloDevicePairing::helloFitsBounds(const QueloMessages::DeviceHelloMessage& hello)
{
    return hello.deviceuuid().size() <= kMaxDeviceIdBytes && hello.devicenonce().size() <= kMaxNonceBytes &&
           hello.devicename().size() <= kMaxDeviceNameBytes &&
           hello.deviceappversion().size() <= kMaxHelloTextBytes &&
           hello.deviceenvironment().size() <= kMaxHelloTextBytes;
}

QueloDevicePairing::Result QueloDevicePairing::onHello(const QueloMessages::DeviceHelloMessage& hello)
{
    if (!helloFitsBounds(hello)) {
        QueloLog(LOG_TYPE::WARNING, "Device hello refused: a field is longer than allowed");
        return Result::Close;
    }
    // A new hello starts the pairing over: nothing of an earlier one holds.
    dropKeys();
    _prompt_open = false;
    _hello_received = true;
    _device_hello.CopyFrom(hello);
    _device_nonce = hello.devicenonce();
    _device_uuid = hello.deviceuuid();
    _server_nonce = host.newUUID();
    // The tablet's own text, cut short: a peer must not be able to fill the log.
    QueloLog(LOG_TYPE::DEBUG, "Device hello: id \"%s\", name \"%s\", version \"%s\", environment \"%s\"",
             QueloStringUtils::logPrefix(hello.deviceuuid()).c_str(),
             QueloStringUtils::logPrefix(hello.devicename()).c_str(),
             QueloStringUtils::logPrefix(hello.deviceappversion()).c_str(),
             QueloStringUtils::logPrefix(hello.deviceenvironment()).c_str());

    bool refused = !_refused_remembered_uuid.empty() && _refused_remembered_uuid == _device_uuid;
    if (!refused && host.loadRememberedKeys(_device_uuid, _server_device_mini_key, _server_device_key)) {
        _allow_state = 2;
        _server_hello.set_serverauthsignature(kSignatureRemembered);
        return Result::Continue;
    }
    _server_device_mini_key.clear();
    _server_device_key.clear();
    _allow_state = -1;
    _prompt_open = true;
    host.showPermissionPrompt(_device_hello.devicename());
    return Result::Continue;
}

QueloDevicePairing::Result QueloDevicePairing::onChoice(int choice)
{
    if (!_prompt_open)
        return Result::Continue;
    _prompt_open = false;
    if (choice != 1 && choice != 2) {
        _allow_state = 0;
        return Result::Close;
    }
    _allow_state = choice;
    makeKeys();
    _server_hello.set_serverauthsignature(choice == 1 ? kSignatureAllowedOnce : kSignatureAllowedAlways);
    _code_pending = true;
    return Result::Continue;
}

void QueloDevicePairing::makeKeys()
{
    _server_device_key = QueloSSL::sha1(host.newUUID());
    _server_device_mini_key = QueloSSL::sha1_base26(host.newUUID()).substr(0, kScreenCodeLetters);
    _keys_from_allow = true;
    _wrong_screen_codes = 0;
}

void QueloDevicePairing::dropKeys()
{
    _server_device_mini_key.clear();
    _server_device_key.clear();
    _keys_from_allow = false;
    _wrong_screen_codes = 0;
    _hello_sent = false;
    _code_pending = false;
    host.hideScreenCode();
}

void QueloDevicePairing::sendHelloIfDue()
{
    if (_hello_sent || _prompt_open || (_allow_state != 1 && _allow_state != 2))
        return;
    host.fillServerHello(_server_hello);
    _server_hello.set_servernonce(_server_nonce);
    QueloLog(LOG_TYPE::DEBUG, "Server hello: %s", _server_hello.DebugString().c_str());
    host.sendPairingMessage(QueloMessages::MessageServerHelloMessage, _server_hello);
    _hello_sent = true;
    if (_code_pending) {
        _code_pending = false;
        host.showScreenCode(_device_hello.devicename(), _server_device_mini_key);
    }
}

void QueloDevicePairing::answer(bool authenticated, const std::string& salt)
{
    QueloMessages::AuthResponseMessage response;
    response.set_timestamp(host.timestamp());
    response.set_authenticated(authenticated);
    response.set_salt(salt);
    host.sendPairingMessage(QueloMessages::MessageAuthResponseMessage, response);
}

QueloDevicePairing::Result QueloDevicePairing::onAuthRequest(const QueloMessages::AuthRequestMessage& request)
{
    host.hideScreenCode();
    _code_pending = false;
    if (_authenticated)
        return Result::Authenticated;
    switch (request.authtype()) {
    case QueloMessages::AuthRequestMessage::AuthTypeScreenCode:
        return onScreenCodeRequest(request);
    case QueloMessages::AuthRequestMessage::AuthTypeFull:
        return onFullRequest(request);
    default:
        return Result::Continue;
    }
}

QueloDevicePairing::Result QueloDevicePairing::onScreenCodeRequest(const QueloMessages::AuthRequestMessage& request)
{
    QueloLog(LOG_TYPE::DEBUG, "Device sent screen code authentication request");
    // Only keys made after the user's Allow may be proven by screen code; a
    // remembered tablet's are refused without hashing.
    if (!_keys_from_allow || _server_device_mini_key.empty() || _server_device_key.empty()) {
        answer(false, "");
        return Result::Continue;
    }
    if (screenCodeMatches(request.authcodehash())) {
        QueloLog(LOG_TYPE::DEBUG, "Screen code authentication SUCCESS");
        answer(true, _server_device_key);
        return Result::Continue;
    }
    ++_wrong_proofs;
    if (++_wrong_screen_codes >= kMaxScreenCodeGuesses) {
        QueloLog(LOG_TYPE::WARNING, "Too many wrong screen codes; the tablet has to pair again");
        dropKeys();
        _allow_state = -1;
        _server_nonce = host.newUUID();
    }
    answer(false, "");
    return Result::Continue;
}

bool QueloDevicePairing::screenCodeMatches(const std::string& proof)
{
    std::string text = _device_nonce + _server_device_mini_key + _server_nonce + host.serverKeyFingerprint();
    // The hash fills its buffer only with whole copies of the text: a longer
    // text would leave it all zero and match any other such text.
    if (text.size() - 1 > QueloStrongHash::kBufferBytesPerUnit)
        return false;
    return sameProof(QueloSSL::queloStrongHash(text, QueloStrongHash::kPairingWorkFactor), proof);
}

bool QueloDevicePairing::fullProofMatches(const std::string& proof)
{
    std::string text = _device_nonce + _server_device_mini_key + _server_device_key + _server_nonce +
                       host.serverKeyFingerprint();
    return sameProof(QueloSSL::sha1(text), proof);
}

QueloDevicePairing::Result QueloDevicePairing::onFullRequest(const QueloMessages::AuthRequestMessage& request)
{
    bool haveKeys = !_server_device_mini_key.empty() && !_server_device_key.empty();
    if (haveKeys && fullProofMatches(request.authcodehash())) {
        answer(true, "");
        _authenticated = true;
        if (_allow_state == 2) {
            host.rememberDevice(_device_hello.devicename(), _device_uuid, _server_device_mini_key, _server_device_key);
            _refused_remembered_uuid.clear();
        }
        return Result::Authenticated;
    }
    // The stored entry stays: forgetting a tablet is the user's act. This
    // connection no longer takes it as remembered, so its next hello prompts.
    if (haveKeys && _allow_state == 2 && !_keys_from_allow)
        _refused_remembered_uuid = _device_uuid;
    if (haveKeys)
        ++_wrong_proofs;
    dropKeys();
    _allow_state = -1;
    _server_nonce = host.newUUID();
    answer(false, "");
    return Result::Continue;
}
