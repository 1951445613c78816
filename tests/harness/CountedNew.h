#pragma once

#include <atomic>
#include <cstddef>

// A test program built with harness/CountedNew.cpp has every form of operator new replaced by
// one that counts what is asked for, so that a test can see what memory a call takes (or that it
// takes none), and that fails while refuseAllocations is set, as an exhausted heap's would (the
// throwing forms throw std::bad_alloc, the nothrow forms give null). Every form of operator
// delete gives the memory back to malloc's free.
namespace harness {

extern std::atomic<long long> allocations;          // how many allocations were asked for
extern std::atomic<long long> bytesAllocated;       // how many bytes they asked for in all
extern std::atomic<std::size_t> largestAllocation;  // the largest one
extern std::atomic<bool> refuseAllocations;

}  // namespace harness
