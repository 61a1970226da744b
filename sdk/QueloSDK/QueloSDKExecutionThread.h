#pragma once

#include <cstdint>
#include <functional>

class QueloSDKPlugin;

// Delivery on a host thread's run loop (QueloRunLoop). A post carries a
// liveness token, never the connection object's address, so a post that
// arrives after the object was released finds nothing to call.

// The calling thread's run loop, the identity of an execution thread.
void* GetCurrentThreadId();

// Asks thread's run loop to run HookCallback of the object that token names;
// never waits and never runs the delivery inside the call. False when the
// thread has ended (or is null), so nothing will ever run there.
bool PostThreadMessage(void* thread, uint64_t token);

// False once thread can never run a post again (it has ended, or is null).
bool ThreadStillDelivers(void* thread);

class QueloSDKLiveTokens {
public:
    // A new token (never 0, never reused) naming plugin.
    static uint64_t issue(QueloSDKPlugin* plugin);

    // Runs the named object's HookCallback when the token is still live.
    static void deliver(uint64_t token);

    // Clears the token: no delivery starts after it. Waits while other threads
    // deliver to the object. When the calling thread is itself inside a
    // delivery to it (a release from a callback), answers false and runs
    // destroy once that delivery has ended; otherwise answers true and the
    // caller destroys the object.
    static bool revoke(uint64_t token, std::function<void()> destroy);
};
