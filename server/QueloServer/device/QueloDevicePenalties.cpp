#include "QueloDevicePenalties.h"

#include "QueloLogThread.h"

#include <algorithm>

QueloDevicePenalties::QueloDevicePenalties(const Rules& rules, std::function<Clock::time_point()> clock,
                                           Notice notice)
    : rules(rules)
    , clock(std::move(clock))
    , notice(std::move(notice))
{
}

void QueloDevicePenalties::logNotice(const std::string& address, Milliseconds length)
{
    QueloLog(LOG_TYPE::WARNING, "Refusing connections from %s for %lld s: too many failed attempts to connect",
             address.c_str(), static_cast<long long>((length.count() + 999) / 1000));
}

QueloDevicePenalties::Milliseconds QueloDevicePenalties::amount(Offence offence) const
{
    switch (offence) {
    case Offence::Dropped:
        return rules.dropped;
    case Offence::Evicted:
        return rules.evicted;
    case Offence::TurnedAway:
        return rules.turnedAway;
    case Offence::AddressBusy:
        return rules.addressBusy;
    case Offence::Overdue:
        return rules.overdue;
    case Offence::BadInput:
        return rules.badInput;
    case Offence::Denied:
        return rules.denied;
    case Offence::Unanswered:
        return rules.unanswered;
    }
    return rules.dropped;
}

bool QueloDevicePenalties::record(const std::string& address, Offence offence)
{
    std::lock_guard<std::mutex> guard(lock);
    Clock::time_point now = clock();
    dropForgotten(now);
    auto entry = find(address);
    if (entry != entries.end() && forgotten(*entry, now)) {
        erase(entry);
        entry = entries.end();
    }
    if (entry == entries.end())
        entry = add(address, now);
    else
        entries.splice(entries.end(), entries, entry);
    entry->lastEvent = std::max(entry->lastEvent, now);
    if (ownDoing(*entry, offence, now))
        ++entry->ownOffences;
    // While penalized the address cannot connect; what its older
    // connections do meanwhile adds nothing.
    if (now < entry->penaltyUntil)
        return false;
    entry->earnedUntil = std::max(entry->earnedUntil, now) + amount(offence);
    if (entry->earnedUntil - now <= rules.threshold)
        return false;
    return startPenalty(*entry, now);
}

// Being closed or refused for room is what others did, unless the address
// came back before what its last end earned had drained: then it is its
// own pace.
bool QueloDevicePenalties::ownDoing(const Entry& entry, Offence offence, Clock::time_point now) const
{
    return offence != Offence::Evicted || entry.earnedUntil > now;
}

bool QueloDevicePenalties::startPenalty(Entry& entry, Clock::time_point now)
{
    auto length = std::chrono::duration_cast<Milliseconds>(entry.earnedUntil - now);
    for (unsigned i = 0; i < entry.served && length < rules.cap; ++i)
        length *= 2;
    length = std::min(length, rules.cap);
    ++entry.served;
    entry.earnedUntil = now;
    entry.penaltyUntil = now + length;
    entry.lastEvent = entry.penaltyUntil;
    if (notice)
        notice(entry.address, length);
    return true;
}

bool QueloDevicePenalties::penalized(const std::string& address)
{
    std::lock_guard<std::mutex> guard(lock);
    auto entry = find(address);
    return entry != entries.end() && clock() < entry->penaltyUntil;
}

QueloDevicePenalties::Standing QueloDevicePenalties::standing(const std::string& address)
{
    std::lock_guard<std::mutex> guard(lock);
    auto entry = find(address);
    if (entry == entries.end() || forgotten(*entry, clock()))
        return { 0, 0 };
    return { entry->served, entry->ownOffences };
}

void QueloDevicePenalties::forgive(const std::string& address)
{
    std::lock_guard<std::mutex> guard(lock);
    auto entry = find(address);
    if (entry != entries.end())
        erase(entry);
}

size_t QueloDevicePenalties::size()
{
    std::lock_guard<std::mutex> guard(lock);
    return entries.size();
}

QueloDevicePenalties::Entries::iterator QueloDevicePenalties::find(const std::string& address)
{
    auto found = byAddress.find(address);
    return found == byAddress.end() ? entries.end() : found->second;
}

QueloDevicePenalties::Entries::iterator QueloDevicePenalties::add(const std::string& address, Clock::time_point now)
{
    while (!entries.empty() && entries.size() >= rules.maxAddresses)
        erase(entries.begin());
    entries.push_back(Entry { address, now, now, now, 0, 0 });
    auto entry = std::prev(entries.end());
    byAddress[address] = entry;
    return entry;
}

bool QueloDevicePenalties::forgotten(const Entry& entry, Clock::time_point now) const
{
    return now >= entry.earnedUntil && now >= entry.penaltyUntil && now - entry.lastEvent >= rules.memory;
}

// The least recently touched come first; an entry touched later but still
// forgettable goes when it reaches the front or is found.
void QueloDevicePenalties::dropForgotten(Clock::time_point now)
{
    while (!entries.empty() && forgotten(entries.front(), now))
        erase(entries.begin());
}

void QueloDevicePenalties::erase(Entries::iterator entry)
{
    byAddress.erase(entry->address);
    entries.erase(entry);
}
