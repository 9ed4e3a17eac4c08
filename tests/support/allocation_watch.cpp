/*
 * Replaces every global operator new and delete. While a TAllocationWatch exists, each request's
 * size is added to a running total and the largest single request is kept. Every new form goes
 * through Allocate, which uses malloc or aligned_alloc, and every delete form calls free, so a
 * block from any form of new can be released by any form of delete. Creating a watch clears both
 * counters and starts counting, destroying it stops counting, and Total and Largest read the
 * file-scope counters.
 */
#include "allocation_watch.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// One watch at a time, on the main thread.
bool Watching = false;
size_t TotalBytes = 0;
size_t LargestBytes = 0;

// The size is counted as requested, so a zero-byte new adds 0. An alignment of 0 (the default) or
// one no larger than max_align_t uses malloc. Otherwise the size is rounded up to a multiple of
// the alignment: 40 bytes at alignment 64 asks for 64.
void* Allocate(size_t size, size_t alignment = 0) noexcept
{
    if (Watching) {
        TotalBytes += size;
        if (size > LargestBytes) LargestBytes = size;
    }
    // malloc(0) may return null, which AllocateOrThrow would treat as failure; one byte still
    // gives a distinct block.
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    // aligned_alloc wants a whole number of alignments.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

// A null block becomes std::bad_alloc, as the throwing forms of new require; the nothrow forms
// call Allocate directly and return null instead.
void* AllocateOrThrow(size_t size, size_t alignment = 0)
{
    if (void* p = Allocate(size, alignment)) return p;
    throw std::bad_alloc();
}

} // namespace

// Every replaceable form, so no block is made by one allocator and released by the other (the
// library's own nothrow and aligned forms, std::stable_sort's buffer among them).
void* operator new(size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new[](size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<size_t>(alignment));
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace ruko::test {

TAllocationWatch::TAllocationWatch()
{
    // The counters are cleared on every construction, so a second watch starts from zero rather
    // than adding to the first.
    Watching = true;
    TotalBytes = LargestBytes = 0;
}

TAllocationWatch::~TAllocationWatch()
{
    // Stops counting but keeps the values; Total and Largest return the last counts until the next
    // watch starts.
    Watching = false;
}

size_t TAllocationWatch::Total() const
{
    return TotalBytes;
}

size_t TAllocationWatch::Largest() const
{
    return LargestBytes;
}

} // namespace ruko::test
