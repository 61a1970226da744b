#pragma once

#include <string>

// Secrets (private keys, pairing keys) kept apart from the settings files,
// as bytes under a name. Names are non-empty UTF-8 texts; secrets never reach
// the log.
class QueloCredentialStore {
public:
    // The store of this process, chosen once at first use: the desktop's
    // Secret Service when one answers, otherwise a private file.
    static QueloCredentialStore& shared();
    // Forgets the store of this process, so that the next use chooses again
    // (and finds the data folder of that time). For tests that give each
    // case a home of its own; nothing may use the store meanwhile.
    static void forgetShared();

    // Stores the secret under the name, replacing an earlier one.
    virtual bool put(const std::string& name, const std::string& secret) = 0;
    // True and the secret when one is stored under the name.
    virtual bool get(const std::string& name, std::string& secret) = 0;
    // True when no secret remains under the name (also when there was none).
    virtual bool remove(const std::string& name) = 0;

    virtual ~QueloCredentialStore() = default;

protected:
    static bool isValidName(const std::string& name);
};
