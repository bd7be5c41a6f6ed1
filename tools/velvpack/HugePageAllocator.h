// An allocator for the big tables that are read at random: on Linux a block
// of 2 MB and more asks for huge pages, so a walk across megabytes of them
// misses far less in the address translation (-m5 ~10 % faster on text).
// Elsewhere, and for smaller blocks, it is plain malloc.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

template <typename T>
struct CHugePageAllocator {
    using value_type = T;

    CHugePageAllocator() = default;
    template <typename U>
    CHugePageAllocator(const CHugePageAllocator<U>&) {}

    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        void* block = nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        const size_t huge = size_t{1} << 21;
        if (bytes >= huge) {
            const size_t rounded = (bytes + huge - 1) & ~(huge - 1);
            block = std::aligned_alloc(huge, rounded);
            // Only a hint: without huge pages the block works the same.
            if (block) madvise(block, rounded, MADV_HUGEPAGE);
        } else
#endif
        {
            block = std::malloc(bytes ? bytes : 1);
        }
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { std::free(block); }

    template <typename U>
    bool operator==(const CHugePageAllocator<U>&) const {
        return true;
    }
    template <typename U>
    bool operator!=(const CHugePageAllocator<U>&) const {
        return false;
    }
};
