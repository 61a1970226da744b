#pragma once

#include <map>
#include <mutex>
#include <string>

// Pairing prompts on screen across all tablet connections: at most one per
// source address and a few at once, so unknown peers cannot bury the desktop
// in prompts or hold every one of them.
class QueloDevicePromptSlots {
public:
    static constexpr unsigned kMaxOnScreen = 3;

    static QueloDevicePromptSlots& shared();

    // True when a connection from the address may show a prompt; the slot
    // is then held until release.
    bool take(const std::string& address);
    void release(const std::string& address);

private:
    std::mutex lock;
    std::map<std::string, unsigned> held;   // per address: 0 or 1
    unsigned total = 0;
};
