#pragma once

// Bytes the process has allocated and not freed yet, from the sanitizer's
// allocator when it runs, else from malloc's own count.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count; GCC ships no header declaring it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace QueloTest {

// Signed, so that a later count minus an earlier one may go below zero.
inline long long heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

} // namespace QueloTest
