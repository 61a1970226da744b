#pragma once

#include <dns_sd.h>

#include <string>

// Advertises the server's device service with DNS Service Discovery.
class QueloMDNSService {
public:
    QueloMDNSService() = default;
    ~QueloMDNSService();
    QueloMDNSService(const QueloMDNSService&) = delete;
    QueloMDNSService& operator=(const QueloMDNSService&) = delete;

    void setServiceType(std::string type);
    void setName(std::string name);
    void setPort(int port);

    // Registers "<name> @ <host name>"; true once the daemon has confirmed it.
    // Waits at most about five seconds for that answer.
    bool broadcast();
    // Withdraws the service; nothing when not registered.
    void stop();

    static std::string getMachineHostName();

    static void DNSSD_API _BonjourCallBackStatic(DNSServiceRef service, DNSServiceFlags flags,
                                                 DNSServiceErrorType errorCode, const char* name,
                                                 const char* type, const char* domain, void* context);

private:
    void _BonjourCallBack(DNSServiceErrorType errorCode);
    bool waitForAnswer();

    DNSServiceRef serviceRef = nullptr;
    std::string serviceType;
    std::string serviceName;
    int servicePort = 0;
    bool registered = false;
    // Set by the first callback, whatever it reports.
    bool answered = false;
};
