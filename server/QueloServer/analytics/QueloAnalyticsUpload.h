#pragma once

#include <atomic>
#include <functional>
#include <string>

// Posts records to the usage-log endpoint: "/usage_logs" under an https base
// address, with libcurl's certificate and host checks. A base that is empty
// or not https is never used.
class QueloAnalyticsUpload {
public:
    enum class Result {
        Answered,       // any HTTP answer: the record is done
        NotSent,        // refused, timed out, TLS failure: try again later
        Aborted,        // stopped by the caller's flag
    };

    static constexpr long kTimeoutSeconds = 15;

    // caFile names the certificates to trust instead of the system's; empty
    // for the system's (only tests name one).
    QueloAnalyticsUpload(const std::string& baseAddress, std::string caFile = std::string());

    // Seam for tests: sees each whole-number option of a request (libcurl's
    // option number and value) as it is set on the handle that is sent.
    using OptionObserver = std::function<void(int option, long value)>;
    static void observeOptions(OptionObserver observer);

    bool usable() const { return !url_.empty(); }
    // Sends one record as it stands; returns early, aborting the request,
    // once abort becomes true.
    Result post(const std::string& record, const std::atomic<bool>& abort) const;

private:
    std::string url_;
    std::string caFile_;
};
