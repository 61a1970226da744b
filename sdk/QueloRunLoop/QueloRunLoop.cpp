#include "QueloRunLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

namespace {

const int kNone = -1;

struct Post {
    QueloRunLoopFunction function;
    void* context;
};

struct Timer {
    uint64_t id;
    uint64_t dueNanoseconds;
    uint64_t intervalNanoseconds;
    bool repeats;
    QueloRunLoopFunction function;
    void* context;
};

uint64_t monotonicNow()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t toNanoseconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    if (seconds > 1e9)
        seconds = 1e9;
    return static_cast<uint64_t>(seconds * 1e9);
}

} // namespace

// A loop lives as long as the process, so a pointer to it stays valid after
// its thread ended; only its descriptors and queue go with the thread.
struct QueloRunLoop {
    std::mutex lock;
    std::deque<Post> posts;
    std::vector<Timer> timers;
    uint64_t nextTimerId = 1;
    bool ended = false;
    bool stopRequested = false;
    int eventDescriptor = kNone;
    int timerDescriptor = kNone;
    int pollDescriptor = kNone;

    bool open();
    void close();
    void signal();
    void armTimer();
    bool takeNextPost(Post& post);
    bool takeDueTimer(uint64_t passStart, Timer& due);
    void clearSignals();
};

namespace {

// Every loop ever made; reachable, never freed.
std::mutex& registryLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::vector<QueloRunLoop*>& registry()
{
    static std::vector<QueloRunLoop*>* loops = new std::vector<QueloRunLoop*>;
    return *loops;
}

// Ends the thread's loop when the thread ends.
struct ThreadLoop {
    QueloRunLoop* loop = nullptr;
    ~ThreadLoop()
    {
        if (loop != nullptr)
            loop->close();
    }
};

thread_local ThreadLoop currentLoop;

bool watch(int pollDescriptor, int descriptor)
{
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = descriptor;
    return epoll_ctl(pollDescriptor, EPOLL_CTL_ADD, descriptor, &event) == 0;
}

} // namespace

bool QueloRunLoop::open()
{
    eventDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    timerDescriptor = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    pollDescriptor = epoll_create1(EPOLL_CLOEXEC);
    if (eventDescriptor < 0 || timerDescriptor < 0 || pollDescriptor < 0 || !watch(pollDescriptor, eventDescriptor)
        || !watch(pollDescriptor, timerDescriptor)) {
        close();
        return false;
    }
    return true;
}

void QueloRunLoop::close()
{
    std::lock_guard<std::mutex> guard(lock);
    ended = true;
    posts.clear();
    timers.clear();
    for (int* descriptor : { &eventDescriptor, &timerDescriptor, &pollDescriptor }) {
        if (*descriptor != kNone)
            ::close(*descriptor);
        *descriptor = kNone;
    }
}

// Called with the lock held.
void QueloRunLoop::signal()
{
    uint64_t one = 1;
    // A full counter already reads as signalled.
    (void)::write(eventDescriptor, &one, sizeof(one));
}

// Called with the lock held: the timer descriptor fires at the earliest due time.
void QueloRunLoop::armTimer()
{
    itimerspec setting {};
    if (!timers.empty()) {
        uint64_t due
            = std::max<uint64_t>(1, std::min_element(timers.begin(), timers.end(), [](const Timer& a, const Timer& b) {
                  return a.dueNanoseconds < b.dueNanoseconds;
              })->dueNanoseconds);
        setting.it_value.tv_sec = static_cast<time_t>(due / 1000000000ull);
        setting.it_value.tv_nsec = static_cast<long>(due % 1000000000ull);
    }
    timerfd_settime(timerDescriptor, TFD_TIMER_ABSTIME, &setting, nullptr);
}

bool QueloRunLoop::takeNextPost(Post& post)
{
    std::lock_guard<std::mutex> guard(lock);
    if (posts.empty())
        return false;
    post = posts.front();
    posts.pop_front();
    return true;
}

// One timer due by passStart, taken under the lock, so a timer that an
// earlier one removed in this pass never fires.
bool QueloRunLoop::takeDueTimer(uint64_t passStart, Timer& due)
{
    std::lock_guard<std::mutex> guard(lock);
    auto timer = std::find_if(
        timers.begin(), timers.end(), [passStart](const Timer& entry) { return entry.dueNanoseconds <= passStart; });
    if (timer == timers.end())
        return false;
    due = *timer;
    if (timer->repeats)
        timer->dueNanoseconds = monotonicNow() + std::max<uint64_t>(timer->intervalNanoseconds, 1000000);
    else
        timers.erase(timer);
    armTimer();
    return true;
}

void QueloRunLoop::clearSignals()
{
    uint64_t count = 0;
    (void)::read(eventDescriptor, &count, sizeof(count));
    (void)::read(timerDescriptor, &count, sizeof(count));
}

namespace {

int runPending(QueloRunLoop* loop)
{
    size_t queued = 0;
    {
        std::lock_guard<std::mutex> guard(loop->lock);
        loop->clearSignals();
        queued = loop->posts.size();
    }
    int ran = 0;
    Post post {};
    for (size_t index = 0; index < queued && loop->takeNextPost(post); ++index, ++ran)
        post.function(post.context);
    uint64_t passStart = monotonicNow();
    Timer timer {};
    for (; loop->takeDueTimer(passStart, timer); ++ran)
        timer.function(timer.context);
    return ran;
}

void waitForWork(QueloRunLoop* loop, double timeoutSeconds)
{
    int milliseconds = -1;
    if (timeoutSeconds >= 0)
        milliseconds = static_cast<int>(std::min(std::ceil(timeoutSeconds * 1000.0), static_cast<double>(INT_MAX)));
    epoll_event event {};
    int result = 0;
    do {
        result = epoll_wait(loop->pollDescriptor, &event, 1, milliseconds);
    } while (result < 0 && errno == EINTR);
}

} // namespace

extern "C" {

QueloRunLoop* QueloRunLoopGetCurrent(void)
{
    if (currentLoop.loop != nullptr)
        return currentLoop.loop;
    auto* loop = new (std::nothrow) QueloRunLoop;
    if (loop == nullptr)
        return nullptr;
    {
        std::lock_guard<std::mutex> guard(registryLock());
        registry().push_back(loop);
    }
    // A loop whose descriptors failed is ended at once but keeps its identity.
    loop->open();
    currentLoop.loop = loop;
    return loop;
}

int QueloRunLoopPost(QueloRunLoop* loop, QueloRunLoopFunction function, void* context)
{
    if (loop == nullptr || function == nullptr)
        return 0;
    std::lock_guard<std::mutex> guard(loop->lock);
    if (loop->ended)
        return 0;
    loop->posts.push_back(Post { function, context });
    loop->signal();
    return 1;
}

int QueloRunLoopGetDescriptor(QueloRunLoop* loop)
{
    if (loop == nullptr)
        return kNone;
    std::lock_guard<std::mutex> guard(loop->lock);
    return loop->ended ? kNone : loop->pollDescriptor;
}

int QueloRunLoopRunOnce(double timeoutSeconds)
{
    QueloRunLoop* loop = QueloRunLoopGetCurrent();
    if (loop == nullptr || loop->pollDescriptor == kNone)
        return 0;
    int ran = runPending(loop);
    if (ran > 0 || timeoutSeconds == 0)
        return ran;
    waitForWork(loop, timeoutSeconds);
    return runPending(loop);
}

void QueloRunLoopRun(void)
{
    QueloRunLoop* loop = QueloRunLoopGetCurrent();
    if (loop == nullptr || loop->pollDescriptor == kNone)
        return;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(loop->lock);
            if (loop->stopRequested) {
                loop->stopRequested = false;
                return;
            }
        }
        QueloRunLoopRunOnce(-1);
    }
}

void QueloRunLoopStop(QueloRunLoop* loop)
{
    if (loop == nullptr)
        return;
    std::lock_guard<std::mutex> guard(loop->lock);
    if (loop->ended)
        return;
    loop->stopRequested = true;
    loop->signal();
}

uint64_t QueloRunLoopAddTimer(
    QueloRunLoop* loop, double intervalSeconds, int repeats, QueloRunLoopFunction function, void* context)
{
    if (loop == nullptr || function == nullptr)
        return 0;
    std::lock_guard<std::mutex> guard(loop->lock);
    if (loop->ended)
        return 0;
    uint64_t interval = toNanoseconds(intervalSeconds);
    Timer timer { loop->nextTimerId++, monotonicNow() + interval, interval, repeats != 0, function, context };
    loop->timers.push_back(timer);
    loop->armTimer();
    return timer.id;
}

void QueloRunLoopRemoveTimer(QueloRunLoop* loop, uint64_t timer)
{
    if (loop == nullptr)
        return;
    std::lock_guard<std::mutex> guard(loop->lock);
    auto& timers = loop->timers;
    timers.erase(
        std::remove_if(timers.begin(), timers.end(), [timer](const Timer& entry) { return entry.id == timer; }),
        timers.end());
    if (!loop->ended)
        loop->armTimer();
}

} // extern "C"
