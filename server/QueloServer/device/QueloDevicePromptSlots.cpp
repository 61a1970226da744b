#include "QueloDevicePromptSlots.h"

#include <algorithm>

QueloDevicePromptSlots& QueloDevicePromptSlots::shared()
{
    // Never destroyed: connections may still end during exit.
    static QueloDevicePromptSlots* slots = new QueloDevicePromptSlots;
    return *slots;
}

QueloDevicePromptSlots::Outcome QueloDevicePromptSlots::take(const std::string& address, uintptr_t waiter)
{
    std::lock_guard<std::mutex> guard(lock);
    auto inLine = std::find_if(line.begin(), line.end(), [&](const Waiter& entry) { return entry.id == waiter; });
    if (held.count(address) != 0) {
        if (inLine != line.end())
            line.erase(inLine);
        return Outcome::AddressBusy;
    }
    const Waiter* front = firstInLine();
    if (total < kMaxOnScreen && (front == nullptr || front->id == waiter)) {
        if (inLine != line.end())
            line.erase(inLine);
        held[address] = 1;
        ++total;
        return Outcome::Taken;
    }
    if (inLine != line.end())
        return Outcome::Waiting;
    if (line.size() >= kMaxInLine)
        return Outcome::LineFull;
    line.push_back({ waiter, address });
    return Outcome::Waiting;
}

// Waiters whose address got a place meanwhile do not hold the line up: they
// leave it at their next ask.
const QueloDevicePromptSlots::Waiter* QueloDevicePromptSlots::firstInLine()
{
    for (const Waiter& entry : line) {
        if (held.count(entry.address) == 0)
            return &entry;
    }
    return nullptr;
}

void QueloDevicePromptSlots::release(const std::string& address)
{
    std::lock_guard<std::mutex> guard(lock);
    if (held.erase(address) != 0)
        --total;
}

void QueloDevicePromptSlots::leaveLine(uintptr_t waiter)
{
    std::lock_guard<std::mutex> guard(lock);
    line.erase(std::remove_if(line.begin(), line.end(), [&](const Waiter& entry) { return entry.id == waiter; }),
               line.end());
}

size_t QueloDevicePromptSlots::lineLength()
{
    std::lock_guard<std::mutex> guard(lock);
    return line.size();
}
