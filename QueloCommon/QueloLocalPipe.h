#pragma once

// A named local byte channel between processes of one user. The connecting
// side first sends its process-id greeting; after it the channel carries
// whatever the two sides agree on. No operation blocks except sleep().
class QueloLocalPipe {
public:
    virtual bool isConnected() = 0;
    // A new connection for a waiting client, owned by the caller; null when
    // none is waiting or the client is refused.
    virtual QueloLocalPipe* accept() = 0;
    // Waits for input, a client or a wakeup(), at most 10 seconds.
    virtual void sleep() = 0;
    // Ends a current or the next sleep(); safe from any thread.
    virtual void wakeup() = 0;
    virtual void stop() = 0;
    // The process id the peer announced; 0 when none was read.
    virtual unsigned long long clientPID() = 0;
    // Both return true with a count of 0 when nothing can move now, and false
    // once the peer has closed or the socket is gone.
    virtual bool read(void* buffer, unsigned long long size, unsigned long long& bytesRead) = 0;
    virtual bool write(void* bytes, unsigned long long count, unsigned long long& bytesWritten) = 0;
    virtual ~QueloLocalPipe() = default;

    // Connects to the channel and announces processId (0: this process).
    // Null when nobody listens; otherwise the caller owns the result.
    static QueloLocalPipe* connect(const char* name, unsigned long long processId);
};
