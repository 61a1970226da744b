#pragma once

#include "QueloMessages.pb.h"

#include <cstdint>
#include <string>

// What the pairing needs from its connection: remembered tablets, the two
// windows, the server's identity and a way to send. Tests replace it.
class QueloDevicePairingHost {
public:
    virtual ~QueloDevicePairingHost() = default;

    // True with both keys when the tablet is remembered.
    virtual bool loadRememberedKeys(const std::string& deviceUUID, std::string& screenCode, std::string& fullKey) = 0;
    virtual void rememberDevice(const std::string& name, const std::string& deviceUUID, const std::string& screenCode,
                                const std::string& fullKey) = 0;
    // Shows the allow/deny prompt without waiting; the answer comes back
    // through QueloDevicePairing::onChoice.
    virtual void showPermissionPrompt(const std::string& deviceName) = 0;
    virtual void showScreenCode(const std::string& deviceName, const std::string& code) = 0;
    virtual void hideScreenCode() = 0;
    // Sets timestamp, serverUUID, serverName, serverVersion, serverEnvironment.
    virtual void fillServerHello(QueloMessages::ServerHelloMessage& hello) = 0;
    virtual void sendPairingMessage(QueloMessages::MessageType type, const google::protobuf::Message& message) = 0;
    virtual uint32_t timestamp() = 0;
    // SHA-1 of the server key's modulus, 40 lower-case hex digits.
    virtual std::string serverKeyFingerprint() = 0;
    // A fresh upper-case UUID text.
    virtual std::string newUUID() = 0;
};

// The pairing decisions of one connection, without sockets or windows: the
// hello exchange, the user's answer, the screen-code and full proofs. The
// connection feeds it messages in the order they come; any order is safe.
class QueloDevicePairing {
public:
    enum class Result { Continue, Authenticated, Close };

    // Bounds of the tablet's hello; a longer field closes the connection.
    static const size_t kMaxDeviceIdBytes = 128;
    static const size_t kMaxNonceBytes = 128;
    static const size_t kMaxDeviceNameBytes = 256;
    // Every other text field of the hello.
    static const size_t kMaxHelloTextBytes = 256;
    // Wrong screen codes allowed per set of keys.
    static const unsigned kMaxScreenCodeGuesses = 5;

    explicit QueloDevicePairing(QueloDevicePairingHost& host);
    QueloDevicePairing(const QueloDevicePairing&) = delete;
    QueloDevicePairing& operator=(const QueloDevicePairing&) = delete;

    // A fresh server nonce, nothing allowed yet.
    void start();
    Result onHello(const QueloMessages::DeviceHelloMessage& hello);
    // The prompt's answer: 0 Deny (Close), 1 Allow, 2 Allow Always.
    Result onChoice(int choice);
    // Sends the server hello once it is due, then shows a new screen code.
    void sendHelloIfDue();
    Result onAuthRequest(const QueloMessages::AuthRequestMessage& request);

    bool authenticated() const { return _authenticated; }
    // 0 no hello yet, -1 waiting, 1 allowed once, 2 allowed always or remembered.
    int allowState() const { return _allow_state; }
    bool helloReceived() const { return _hello_received; }
    bool promptOpen() const { return _prompt_open; }
    // Screen-code and full proofs checked against keys and found wrong.
    unsigned wrongProofs() const { return _wrong_proofs; }
    const QueloMessages::DeviceHelloMessage& deviceHello() const { return _device_hello; }

private:
    static bool helloFitsBounds(const QueloMessages::DeviceHelloMessage& hello);
    void makeKeys();
    void dropKeys();
    void answer(bool authenticated, const std::string& salt);
    Result onScreenCodeRequest(const QueloMessages::AuthRequestMessage& request);
    Result onFullRequest(const QueloMessages::AuthRequestMessage& request);
    bool screenCodeMatches(const std::string& proof);
    bool fullProofMatches(const std::string& proof);

    QueloDevicePairingHost& host;

    bool _authenticated = false;
    int _allow_state = -1;
    bool _hello_sent = false;
    bool _hello_received = false;
    bool _prompt_open = false;
    bool _code_pending = false;
    // The keys were made here after the user allowed the tablet, so a
    // screen-code proof may be checked against them.
    bool _keys_from_allow = false;
    unsigned _wrong_screen_codes = 0;
    unsigned _wrong_proofs = 0;
    // A tablet whose stored keys failed a full proof on this connection is
    // not taken as remembered again until it pairs anew.
    std::string _refused_remembered_uuid;

    std::string _server_nonce;
    std::string _device_nonce;
    std::string _device_uuid;
    QueloMessages::DeviceHelloMessage _device_hello;
    std::string _server_device_key;
    std::string _server_device_mini_key;
    QueloMessages::ServerHelloMessage _server_hello;
};
