#include "QueloDevicePromptSlots.h"

QueloDevicePromptSlots& QueloDevicePromptSlots::shared()
{
    // Never destroyed: connections may still end during exit.
    static QueloDevicePromptSlots* slots = new QueloDevicePromptSlots;
    return *slots;
}

bool QueloDevicePromptSlots::take(const std::string& address)
{
    std::lock_guard<std::mutex> guard(lock);
    if (total >= kMaxOnScreen || held.count(address) != 0)
        return false;
    held[address] = 1;
    ++total;
    return true;
}

void QueloDevicePromptSlots::release(const std::string& address)
{
    std::lock_guard<std::mutex> guard(lock);
    if (held.erase(address) != 0)
        --total;
}
