#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

// Penalty time per source address for connections that end before their
// tablet has authenticated, at a pace the peer sets (only the server's own
// stop is free): a peer may start them again as fast as it likes. Each such
// end earns time that drains as real time passes, so the pace tells a tablet
// that tries again now and then from a peer that comes back at once. Once an
// address has earned more than the threshold it is penalized for what it
// earned, doubled for every penalty it served recently, up to the cap. A
// successful authentication forgives the address. The table is bounded: past
// its size the address touched longest ago goes first. Thread-safe; its lock
// is innermost.
class QueloDevicePenalties {
public:
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::milliseconds;

    enum class Offence {
        Dropped,      // the peer closed or failed the handshake before its proof
        Evicted,      // closed, or refused, to make room for others
        TurnedAway,   // no place for it: every prompt place and place in line taken
        AddressBusy,  // its address already has a pairing prompt open
        Overdue,      // did not authenticate in the time allowed
        BadInput,     // a wrong screen code or full proof, an oversized frame or hello
        Denied,       // the user at the screen said no
        Unanswered,   // a pairing window ran out of time
    };

    struct Rules {
        // An address is penalized only once it has earned more than this.
        Milliseconds threshold { 15000 };
        Milliseconds cap { 300000 };
        // What each offence earns.
        Milliseconds dropped { 1000 };
        Milliseconds evicted { 2000 };
        // Less than a second: a tablet that tries again every second or
        // two never adds up, a peer that comes back at once does.
        Milliseconds turnedAway { 500 };
        Milliseconds addressBusy { 2000 };
        Milliseconds overdue { 5000 };
        Milliseconds badInput { 5000 };
        Milliseconds denied { 10000 };
        Milliseconds unanswered { 10000 };
        // Served penalties double the next one until the address has been
        // quiet for this long.
        Milliseconds memory { 300000 };
        size_t maxAddresses = 4096;
    };

    // Told once when an address's penalty begins, with its length.
    using Notice = std::function<void(const std::string& address, Milliseconds length)>;

    explicit QueloDevicePenalties(const Rules& rules, std::function<Clock::time_point()> clock = Clock::now,
                                  Notice notice = logNotice);

    // True when this offence made the address penalized.
    bool record(const std::string& address, Offence offence);
    bool penalized(const std::string& address);
    // How badly the address has behaved of late: the penalties it served,
    // then its own offences. Being closed or refused to make room is left
    // out, as others caused it and it must not rank the address below them,
    // unless it comes while the time that the address's last end earned has
    // not yet drained: coming back at once is its own doing.
    // Larger is worse; a forgiven address has none.
    using Standing = std::pair<unsigned, unsigned>;
    Standing standing(const std::string& address);
    void forgive(const std::string& address);
    size_t size();

    static void logNotice(const std::string& address, Milliseconds length);

private:
    struct Entry {
        std::string address;
        Clock::time_point earnedUntil;    // earned time drains towards this
        Clock::time_point penaltyUntil;   // penalized while before this
        Clock::time_point lastEvent;
        unsigned served = 0;
        unsigned ownOffences = 0;
    };
    using Entries = std::list<Entry>;   // least recently touched first

    Milliseconds amount(Offence offence) const;
    Entries::iterator find(const std::string& address);
    Entries::iterator add(const std::string& address, Clock::time_point now);
    bool forgotten(const Entry& entry, Clock::time_point now) const;
    bool ownDoing(const Entry& entry, Offence offence, Clock::time_point now) const;
    void dropForgotten(Clock::time_point now);
    void erase(Entries::iterator entry);
    bool startPenalty(Entry& entry, Clock::time_point now);

    const Rules rules;
    std::function<Clock::time_point()> clock;
    Notice notice;
    std::mutex lock;
    Entries entries;
    std::unordered_map<std::string, Entries::iterator> byAddress;
};
