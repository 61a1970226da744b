#pragma once

#include "QueloCredentialStore.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

// Secrets in one private file (mode 0600, replaced atomically) for desktops
// without a Secret Service. The file protects them only by its permissions.
class QueloCredentialStoreImplFile : public QueloCredentialStore {
public:
    explicit QueloCredentialStoreImplFile(std::string path);

    bool put(const std::string& name, const std::string& secret) override;
    bool get(const std::string& name, std::string& secret) override;
    bool remove(const std::string& name) override;

    const std::string& path() const { return path_; }

private:
    using Secrets = std::map<std::string, std::string>;

    bool withSecrets_(const std::string& name, const std::function<bool(Secrets&)>& work);
    bool load_(Secrets& secrets);
    bool save_(const Secrets& secrets);

    std::string path_;
    std::mutex lock_;
};
