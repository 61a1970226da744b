#pragma once

// The worker-thread interface. Workers are used through their own classes or
// through QueloThreadImplPosix, never through this type, so it has no public
// destructor.
class QueloThread {
public:
    virtual void _startThread() = 0;
    virtual void _threadEntryPoint() = 0;
    virtual void _SleepThread() = 0;
    virtual void _SleepThread(unsigned long seconds) = 0;
    virtual void _ResumeThread() = 0;
    virtual void stop() = 0;
    virtual bool isStopped() = 0;

protected:
    QueloThread() = default;
    ~QueloThread() = default;
};
