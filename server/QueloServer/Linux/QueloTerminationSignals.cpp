#include "Linux/QueloTerminationSignals.h"

#include "QueloLogThread.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

const int kSignals[] = { SIGTERM, SIGINT, SIGHUP };
std::atomic<int> signalWriteEnd { -1 };

void onTerminationSignal(int signalNumber)
{
    int savedErrno = errno;
    int descriptor = signalWriteEnd.load();
    if (descriptor >= 0) {
        unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a pending termination.
        ssize_t ignored = write(descriptor, &byte, 1);
        (void)ignored;
    }
    errno = savedErrno;
}

} // namespace

QueloTerminationSignals::~QueloTerminationSignals()
{
    if (readEnd_ < 0)
        return;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    for (int signalNumber : kSignals)
        sigaction(signalNumber, &action, nullptr);
    int writeEnd = signalWriteEnd.exchange(-1);
    delete notifier_;
    close(readEnd_);
    if (writeEnd >= 0)
        close(writeEnd);
}

bool QueloTerminationSignals::install(std::function<void(int)> onSignal)
{
    if (readEnd_ >= 0 || signalWriteEnd.load() >= 0)
        return false;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        QueloLog(LOG_TYPE::ERROR, "Cannot make the signal pipe: %s", strerror(errno));
        return false;
    }
    readEnd_ = ends[0];
    signalWriteEnd = ends[1];
    onSignal_ = std::move(onSignal);
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, [this] { readSignals(); });

    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kSignals) {
        if (sigaction(signalNumber, &action, nullptr) != 0) {
            QueloLog(LOG_TYPE::ERROR, "Cannot handle signal %d: %s", signalNumber, strerror(errno));
            return false;
        }
    }
    return true;
}

void QueloTerminationSignals::readSignals()
{
    unsigned char bytes[16];
    ssize_t got = read(readEnd_, bytes, sizeof bytes);
    for (ssize_t i = 0; i < got; ++i) {
        if (onSignal_)
            onSignal_(bytes[i]);
    }
}
