#pragma once

#include "QueloCredentialStore.h"

#include <mutex>
#include <string>

struct _SecretService;

// Secrets in the desktop's Secret Service (GNOME Keyring, KWallet) through
// libsecret, one item per name in the default collection.
class QueloCredentialStoreImplSecret : public QueloCredentialStore {
public:
    // A store over the session's Secret Service, or null when none answers
    // now. It starts no bus and no service, and never shows a prompt: an
    // operation that needs one (a locked collection) fails instead.
    static QueloCredentialStoreImplSecret* connect();
    ~QueloCredentialStoreImplSecret() override;

    bool put(const std::string& name, const std::string& secret) override;
    bool get(const std::string& name, std::string& secret) override;
    bool remove(const std::string& name) override;

    QueloCredentialStoreImplSecret(const QueloCredentialStoreImplSecret&) = delete;
    QueloCredentialStoreImplSecret& operator=(const QueloCredentialStoreImplSecret&) = delete;

private:
    explicit QueloCredentialStoreImplSecret(_SecretService* service);

    _SecretService* service_;
    std::mutex lock_;
};
