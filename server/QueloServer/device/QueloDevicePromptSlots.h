#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

// Pairing prompts on screen across all tablet connections: at most one per
// source address and a few at once, so unknown peers cannot bury the desktop
// in prompts. A connection that finds every place taken waits in line for
// one, first come first served, and every prompt ends after a time limit, so
// the line moves. The line is short: places on screen and in line are never
// taken away to make room, so together they leave room among the
// connections still authenticating for a remembered tablet to get in.
class QueloDevicePromptSlots {
public:
    static constexpr unsigned kMaxOnScreen = 3;
    static constexpr unsigned kMaxInLine = 3;

    enum class Outcome {
        Taken,        // the place is the caller's until release
        Waiting,      // in line; ask again later
        AddressBusy,  // another connection of the address holds a place
        LineFull,     // no place, and no room in line
    };

    static QueloDevicePromptSlots& shared();

    // The waiter is any value unique to the asking connection while it lives.
    Outcome take(const std::string& address, uintptr_t waiter);
    // Gives up the address's place, or the waiter's place in line.
    void release(const std::string& address);
    void leaveLine(uintptr_t waiter);

    size_t lineLength();

private:
    struct Waiter {
        uintptr_t id;
        std::string address;
    };
    const Waiter* firstInLine();

    std::mutex lock;
    std::map<std::string, unsigned> held;   // per address: 0 or 1
    unsigned total = 0;
    std::deque<Waiter> line;
};
