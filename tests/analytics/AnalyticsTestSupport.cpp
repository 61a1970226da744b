#include "AnalyticsTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace AnalyticsTest {

QueloAnalyticsDocument::Header testHeader()
{
    return {"5E1D0C2B-3A49-4F8E-9D7C-6B5A4E3F2D1C", "Linux 6.1.0", "1.1.0.0001"};
}

bool makeCertificate(const std::string& folder, const std::string& name, const std::string& subjectAltName,
                     Certificate& made)
{
    made.certFile = folder + "/" + name + ".pem";
    made.keyFile = folder + "/" + name + ".key";
    std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
                          " -subj /CN=usage-log-test -addext subjectAltName=" + subjectAltName +
                          " -keyout '" + made.keyFile + "' -out '" + made.certFile + "' 2>/dev/null";
    return QueloTest::runCommand(command) == 0;
}

bool UsageLogEndpoint::start(const std::string& mode, const Certificate& certificate)
{
    static int endpoints = 0;
    out_ = folder_ + "/endpoint-" + std::to_string(++endpoints) + ".txt";
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(QUELO_TEST_SOURCE_DIR) + "/usage_log_endpoint.py",
                                     out_, mode, certificate.certFile, certificate.keyFile};
    if (!process_.start(argv))
        return false;
    waitUntil([&] { return !QueloTest::first(QueloTest::readResults(out_), "port").empty(); }, 10000);
    std::string port = QueloTest::first(QueloTest::readResults(out_), "port");
    port_ = port.empty() ? 0 : std::stoi(port);
    return port_ != 0;
}

std::vector<Request> UsageLogEndpoint::requests() const
{
    std::vector<Request> list;
    QueloTest::Results results = QueloTest::readResults(out_);
    auto lines = results.equal_range("request");
    auto types = results.equal_range("content-type");
    auto bodies = results.equal_range("body");
    for (; lines.first != lines.second && types.first != types.second && bodies.first != bodies.second;
         ++lines.first, ++types.first, ++bodies.first) {
        std::vector<unsigned char> bytes = QueloTest::hexBytes(bodies.first->second);
        list.push_back({lines.first->second, types.first->second, std::string(bytes.begin(), bytes.end())});
    }
    return list;
}

size_t UsageLogEndpoint::count(const std::string& name) const
{
    return QueloTest::readResults(out_).count(name);
}

int closedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

} // namespace AnalyticsTest
