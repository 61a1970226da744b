// The parts of the server's identity that come from the platform.
#include "QueloServer.h"

#include "QueloLogThread.h"
#include "QueloStringUtils.h"

#include <sys/random.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>

namespace {

bool randomBytes(unsigned char* bytes, size_t count)
{
    size_t filled = 0;
    while (filled < count) {
        ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        filled += static_cast<size_t>(got);
    }
    return true;
}

} // namespace

std::string QueloServer::generateUUID()
{
    unsigned char bytes[16];
    if (!randomBytes(bytes, sizeof bytes)) {
        QueloLog(LOG_TYPE::ERROR, "No random bytes for a UUID (errno %d)", errno);
        return std::string();
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);   // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);   // RFC 4122 variant
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += QueloStringUtils::format("%02X", bytes[i]);
    }
    return text;
}

std::string QueloServer::environment()
{
    struct utsname system {};
    int major = 0;
    int minor = 0;
    int patch = 0;
    if (uname(&system) == 0)
        sscanf(system.release, "%d.%d.%d", &major, &minor, &patch);
    return QueloStringUtils::format("Linux %d.%d.%d", major, minor, patch);
}
