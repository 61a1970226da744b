#include "QueloMDNSService.h"

#include "QueloLogThread.h"

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// One entry, "PROTO=PB", after its length byte.
const char txtRecord[] = "\x08PROTO=PB";
constexpr uint16_t txtRecordLength = 9;
constexpr std::chrono::seconds answerTimeout(5);

// The compatibility layer warns on standard error at first use unless told not to.
void quietCompatibilityWarning()
{
    static std::once_flag once;
    std::call_once(once, [] { setenv("AVAHI_COMPAT_NOWARN", "1", 0); });
}

} // namespace

QueloMDNSService::~QueloMDNSService()
{
    stop();
}

void QueloMDNSService::setServiceType(std::string type)
{
    serviceType = std::move(type);
}

void QueloMDNSService::setName(std::string name)
{
    serviceName = std::move(name);
}

void QueloMDNSService::setPort(int port)
{
    servicePort = port;
}

bool QueloMDNSService::broadcast()
{
    if (serviceType.empty() || servicePort <= 0 || servicePort > 65535)
        return false;
    // A second broadcast replaces the first rather than leaking it.
    stop();
    answered = false;
    std::string advertisedName = serviceName + " @ " + getMachineHostName();
    quietCompatibilityWarning();
    DNSServiceErrorType error =
        DNSServiceRegister(&serviceRef, 0, kDNSServiceInterfaceIndexAny, advertisedName.c_str(), serviceType.c_str(),
                           "", nullptr, htons(static_cast<uint16_t>(servicePort)), txtRecordLength, txtRecord,
                           &QueloMDNSService::_BonjourCallBackStatic, this);
    if (error != kDNSServiceErr_NoError) {
        QueloLog(LOG_TYPE::DEBUG, "Something went wrong with Bonjour (%d)\n.", error);
        if (serviceRef != nullptr)
            DNSServiceRefDeallocate(serviceRef);
        serviceRef = nullptr;
        return false;
    }
    if (waitForAnswer() && registered)
        return true;
    stop();
    return false;
}

// Processes the daemon's results until the first callback, for at most
// answerTimeout: a daemon that never answers must not hold the caller forever.
bool QueloMDNSService::waitForAnswer()
{
    int fd = DNSServiceRefSockFD(serviceRef);
    if (fd < 0)
        return false;
    auto deadline = std::chrono::steady_clock::now() + answerTimeout;
    while (!answered) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            QueloLog(LOG_TYPE::DEBUG, "QueloMDNSService: no answer from the DNS-SD daemon");
            return false;
        }
        pollfd ready{fd, POLLIN, 0};
        int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR)
            return false;
        if (polled <= 0)
            continue;
        DNSServiceErrorType error = DNSServiceProcessResult(serviceRef);
        if (error != kDNSServiceErr_NoError) {
            QueloLog(LOG_TYPE::DEBUG, "QueloMDNSService: processing the daemon's answer failed (%d)", error);
            return false;
        }
    }
    return true;
}

void QueloMDNSService::stop()
{
    if (serviceRef != nullptr)
        DNSServiceRefDeallocate(serviceRef);
    serviceRef = nullptr;
    registered = false;
}

std::string QueloMDNSService::getMachineHostName()
{
    for (size_t size = 16; size <= 512; size *= 2) {
        std::vector<char> buffer(size, '\0');
        if (gethostname(buffer.data(), size) == 0 && buffer[size - 1] == '\0')
            return std::string(buffer.data());
    }
    return std::string();
}

void DNSSD_API QueloMDNSService::_BonjourCallBackStatic(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType errorCode,
                                                       const char*, const char*, const char*, void* context)
{
    if (context != nullptr)
        static_cast<QueloMDNSService*>(context)->_BonjourCallBack(errorCode);
}

void QueloMDNSService::_BonjourCallBack(DNSServiceErrorType errorCode)
{
    QueloLog(LOG_TYPE::DEBUG, "QueloMDNSService::_BonjourCallBack: %d", errorCode);
    answered = true;
    if (errorCode == kDNSServiceErr_NoError)
        registered = true;
}
