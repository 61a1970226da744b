#ifndef QUELO_RUN_LOOP_H
#define QUELO_RUN_LOOP_H

/*
 * Per-thread run loops: a thread's work queue that other threads post to.
 *
 * Every thread has one loop, created on first use, whose pointer is the
 * thread's stable identity for as long as the process lives. Posts run on
 * the loop's own thread in the order made, never inside the post call. A
 * thread drains its loop with QueloRunLoopRun or QueloRunLoopRunOnce; a host
 * with an event loop of its own watches QueloRunLoopGetDescriptor (readable
 * while posts or timers are due) and calls QueloRunLoopRunOnce(0) from it.
 *
 * When a thread ends, its loop drops what is queued and refuses new posts.
 */

#include <stdint.h>

#if defined(__GNUC__)
#define QUELO_RUN_LOOP_EXPORT __attribute__((visibility("default")))
#else
#define QUELO_RUN_LOOP_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QueloRunLoop QueloRunLoop;
typedef void (*QueloRunLoopFunction)(void* context);

/* The calling thread's loop; never null unless memory ran out. */
QUELO_RUN_LOOP_EXPORT QueloRunLoop* QueloRunLoopGetCurrent(void);

/* Queues function(context) on the loop without waiting; 1 when queued, 0
 * when the loop is null or its thread has ended. Safe from any thread. */
QUELO_RUN_LOOP_EXPORT int QueloRunLoopPost(QueloRunLoop* loop, QueloRunLoopFunction function, void* context);

/* A descriptor that polls readable while the loop has work due; -1 for a
 * null or ended loop. It belongs to the loop: never read or close it. */
QUELO_RUN_LOOP_EXPORT int QueloRunLoopGetDescriptor(QueloRunLoop* loop);

/* Runs, on the calling thread's loop, the posts queued when it began and the
 * timers due; when there was nothing, waits up to timeoutSeconds (negative:
 * without limit) for work or a stop and runs what came. Returns how many
 * functions ran. */
QUELO_RUN_LOOP_EXPORT int QueloRunLoopRunOnce(double timeoutSeconds);

/* Runs the calling thread's loop until QueloRunLoopStop. */
QUELO_RUN_LOOP_EXPORT void QueloRunLoopRun(void);

/* Ends the current (or next) QueloRunLoopRun of the loop after the function
 * it is running; safe from any thread. */
QUELO_RUN_LOOP_EXPORT void QueloRunLoopStop(QueloRunLoop* loop);

/* Calls function(context) on the loop's thread after intervalSeconds, and
 * again every intervalSeconds when repeats is non-zero. Returns the timer's
 * id (never 0), or 0 when the loop is null or ended. */
QUELO_RUN_LOOP_EXPORT uint64_t QueloRunLoopAddTimer(
    QueloRunLoop* loop, double intervalSeconds, int repeats, QueloRunLoopFunction function, void* context);

/* Cancels a timer; after it returns on the loop's thread the timer never
 * fires again. Unknown ids are ignored. */
QUELO_RUN_LOOP_EXPORT void QueloRunLoopRemoveTimer(QueloRunLoop* loop, uint64_t timer);

#ifdef __cplusplus
}
#endif

#endif
