/*
 * Sets two glibc allocator limits; with another C library the call does nothing.
 */
#include "vprocessheap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace VProcessHeap {

void KeepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    constexpr int kMapAbove = 32 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMapAbove);
    // The trim limit is 64 MiB.
    mallopt(M_TRIM_THRESHOLD, 2 * kMapAbove);
#endif
}

} // namespace VProcessHeap
