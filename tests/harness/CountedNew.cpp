/*
 * Replaces global operator new and delete with versions over malloc and free. The throwing and
 * nothrow forms share Counted, which updates the tallies before it allocates or refuses.
 */
#include "harness/CountedNew.h"

#include <cstdlib>
#include <new>

namespace harness {

// Constant-initialized, so they are ready for allocations made by static constructors before main.
std::atomic<long long> allocations{0};
std::atomic<long long> bytesAllocated{0};
std::atomic<std::size_t> largestAllocation{0};
std::atomic<bool> refuseAllocations{false};

}  // namespace harness

namespace {

void* Counted(std::size_t size) noexcept {
    harness::allocations.fetch_add(1, std::memory_order_relaxed);
    harness::bytesAllocated.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    std::size_t seen = harness::largestAllocation.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so a larger size recorded by another thread is kept: with 64
    // stored, 100 replaces it and 40 skips the loop.
    while (size > seen && !harness::largestAllocation.compare_exchange_weak(seen, size)) {
    }
    // Checked after the tallies, so refused requests count too.
    if (harness::refuseAllocations.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    // malloc(0) may return null, which CountedOrThrow would turn into bad_alloc.
    return std::malloc(size == 0 ? 1 : size);
}

void* CountedOrThrow(std::size_t size) {
    if (void* p = Counted(size)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return CountedOrThrow(size);
}

void* operator new[](std::size_t size) {
    return CountedOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Counted(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Counted(size);
}

// GCC sees free() meet a pointer from operator new; here operator new is malloc.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void operator delete(void* p) noexcept {
    std::free(p);
}

// The size goes unused, as free needs only the pointer.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
