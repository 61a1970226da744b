#pragma once

#include <cstdlib>
#include <string>

namespace QueloTest {

// Keeps XDG_RUNTIME_DIR as it was around a test.
class RuntimeDirectory {
public:
    RuntimeDirectory()
    {
        if (const char* value = getenv("XDG_RUNTIME_DIR")) {
            had = true;
            old = value;
        }
    }
    ~RuntimeDirectory()
    {
        if (had)
            setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    RuntimeDirectory(const RuntimeDirectory&) = delete;
    RuntimeDirectory& operator=(const RuntimeDirectory&) = delete;

private:
    bool had = false;
    std::string old;
};

} // namespace QueloTest
