#include "QueloAnalyticsUpload.h"

#include "QueloLogThread.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <strings.h>

namespace {

// How often a request in flight looks at the abort flag.
const int kAbortCheckMilliseconds = 100;

std::mutex observerLock;
QueloAnalyticsUpload::OptionObserver optionObserver;

// Every whole-number option of a request is set here, so an observer sees
// them all.
void setLongOption(CURL* easy, CURLoption option, long value)
{
    curl_easy_setopt(easy, option, value);
    std::lock_guard<std::mutex> guard(observerLock);
    if (optionObserver)
        optionObserver(option, value);
}

size_t discardAnswer(char*, size_t size, size_t count, void*)
{
    return size * count;
}

struct CurlHandles {
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    curl_slist* headers = curl_slist_append(nullptr, "content-type: application/x-www-form-urlencoded");

    ~CurlHandles()
    {
        if (multi != nullptr && easy != nullptr)
            curl_multi_remove_handle(multi, easy);
        curl_multi_cleanup(multi);
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
    bool valid() const { return easy != nullptr && multi != nullptr && headers != nullptr; }
};

} // namespace

QueloAnalyticsUpload::QueloAnalyticsUpload(const std::string& baseAddress, std::string caFile)
    : caFile_(std::move(caFile))
{
    if (baseAddress.empty())
        return;
    if (strncasecmp(baseAddress.c_str(), "https://", 8) != 0) {
        QueloLog(LOG_TYPE::ERROR, "The usage-log address is not https; records stay in the file");
        return;
    }
    std::string base = baseAddress;
    if (base.back() == '/')
        base.pop_back();
    url_ = base + "/usage_logs";
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

void QueloAnalyticsUpload::observeOptions(OptionObserver observer)
{
    std::lock_guard<std::mutex> guard(observerLock);
    optionObserver = std::move(observer);
}

QueloAnalyticsUpload::Result QueloAnalyticsUpload::post(const std::string& record,
                                                        const std::atomic<bool>& abort) const
{
    if (!usable())
        return Result::NotSent;
    CurlHandles curl;
    if (!curl.valid())
        return Result::NotSent;
    CURL* easy = curl.easy;
    curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    setLongOption(easy, CURLOPT_NOSIGNAL, 1L);
    setLongOption(easy, CURLOPT_TIMEOUT, kTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, curl.headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, record.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(record.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discardAnswer);
    if (!caFile_.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile_.c_str());
    curl_multi_add_handle(curl.multi, easy);

    int running = 1;
    while (running > 0) {
        if (abort)
            return Result::Aborted;
        if (curl_multi_perform(curl.multi, &running) != CURLM_OK)
            return Result::NotSent;
        if (running > 0)
            curl_multi_poll(curl.multi, nullptr, 0, kAbortCheckMilliseconds, nullptr);
    }
    int left = 0;
    CURLMsg* done = curl_multi_info_read(curl.multi, &left);
    if (done == nullptr || done->msg != CURLMSG_DONE)
        return Result::NotSent;
    if (done->data.result != CURLE_OK) {
        QueloLog(LOG_TYPE::DEBUG, "Usage log not sent: %s", curl_easy_strerror(done->data.result));
        return Result::NotSent;
    }
    return Result::Answered;
}
