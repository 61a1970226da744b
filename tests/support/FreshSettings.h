#pragma once

#include "Linux/QueloSettingsRegistryImplPlistStore.h"
#include "QueloCredentialStore.h"

namespace QueloTest {

// The settings store keeps each root it has loaded, and the credential store
// the file it chose, for the process's life, both in the data folder of
// their first use. A test that gives its case a home of its own holds one of
// these beside (after) that home: both are forgotten now and again before
// the home goes, so the case reads and writes the settings and secrets of
// its own home and leaves nothing that points into it.
class FreshSettings {
public:
    FreshSettings() { forget(); }
    ~FreshSettings() { forget(); }
    FreshSettings(const FreshSettings&) = delete;
    FreshSettings& operator=(const FreshSettings&) = delete;

private:
    static void forget()
    {
        QueloSettingsRegistryImplPlistStore::sharedStore().unloadRoots();
        QueloCredentialStore::forgetShared();
    }
};

} // namespace QueloTest
