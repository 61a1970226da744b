#include "QueloCredentialStore.h"

#include "Linux/QueloCredentialStoreImplFile.h"
#include "Linux/QueloCredentialStoreImplSecret.h"
#include "Linux/QueloSettingsRegistryText.h"
#include "QueloCommon.h"
#include "QueloLogThread.h"

#include <mutex>

namespace {

std::mutex choiceLock;
// Never destroyed at exit, so it stays usable from other objects' destructors.
QueloCredentialStore* chosen = nullptr;

QueloCredentialStore* chooseStore()
{
    if (QueloCredentialStore* secretService = QueloCredentialStoreImplSecret::connect()) {
        QueloLog(LOG_TYPE::INFO, "Credential store: the desktop's Secret Service");
        return secretService;
    }
    std::string path = QueloCommon::GetAppDataDirectory();
    if (!path.empty())
        path += "credentials";
    QueloLog(LOG_TYPE::WARNING,
        "Credential store: no Secret Service answers; secrets are kept in the file %s (mode 0600), "
        "protected only by its permissions",
        path.c_str());
    return new QueloCredentialStoreImplFile(path);
}

} // namespace

QueloCredentialStore& QueloCredentialStore::shared()
{
    std::lock_guard<std::mutex> guard(choiceLock);
    if (chosen == nullptr)
        chosen = chooseStore();
    return *chosen;
}

void QueloCredentialStore::forgetShared()
{
    std::lock_guard<std::mutex> guard(choiceLock);
    delete chosen;
    chosen = nullptr;
}

bool QueloCredentialStore::isValidName(const std::string& name)
{
    if (!name.empty() && QueloSettingsRegistryText::isClean(name))
        return true;
    QueloLog(LOG_TYPE::ERROR, "Credential store: refused a name that is empty or not valid UTF-8 text");
    return false;
}
