#pragma once

#include "ChildProcess.h"
#include "QueloAnalyticsWorker.h"
#include "TestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace AnalyticsTest {

// The header every record of these tests carries.
QueloAnalyticsDocument::Header testHeader();

using QueloTest::waitUntil;

// A self-signed certificate and its key, made with the openssl tool in the
// given folder; subjectAltName as openssl writes it ("IP:127.0.0.1").
struct Certificate {
    std::string certFile;
    std::string keyFile;
};
bool makeCertificate(const std::string& folder, const std::string& name, const std::string& subjectAltName,
                     Certificate& made);

// A request the endpoint received.
struct Request {
    std::string line;          // "POST /usage_logs"
    std::string contentType;
    std::string body;
};

// tests/analytics/usage_log_endpoint.py as a child process, stopped by its
// process id when the object goes.
class UsageLogEndpoint {
public:
    UsageLogEndpoint(std::string folder) : folder_(std::move(folder)) {}

    // mode: "answer=200", "hang" or "plain"; true once it listens.
    bool start(const std::string& mode, const Certificate& certificate);
    int port() const { return port_; }
    std::string baseAddress() const { return "https://127.0.0.1:" + std::to_string(port_); }

    std::vector<Request> requests() const;
    size_t count(const std::string& name) const;

private:
    std::string folder_;
    std::string out_;
    int port_ = 0;
    QueloTest::ChildProcess process_;
};

// A port on 127.0.0.1 where nothing listens.
int closedPort();

} // namespace AnalyticsTest
