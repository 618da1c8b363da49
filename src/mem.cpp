// Aligned allocation under a process-wide ceiling.
//
// Each block is carved out of a platform block 32 bytes larger; the shift
// (1..32) from the platform block sits in the byte just before the returned
// address, so the returned address is a multiple of 32.

#include "ekutil/mem.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "internal/allocation_failure.h"

namespace {

constexpr uint32_t alignment = 32;
// Set and read from any thread; each allocation reads it once.
constinit std::atomic<uint32_t> allocation_ceiling{0x7FFFFFFF};

// A ceiling below the alignment would wrap the test and let sizes near 2^32
// through; such a ceiling refuses everything instead.
bool over_ceiling(uint32_t size)
{
    const uint32_t ceiling = allocation_ceiling.load(std::memory_order_relaxed);
    return ceiling < alignment || size > ceiling - alignment;
}

// Requests left until the failure armed by ek::fail_nth_allocation(), 0
// when none is armed: then a request costs one relaxed load.
std::atomic<uint32_t> requests_before_failure{0};

bool injected_failure()
{
    uint32_t left = requests_before_failure.load(std::memory_order_relaxed);
    while (left != 0) {
        if (requests_before_failure.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return left == 1;
    }
    return false;
}

unsigned char *platform_block(void *block, int *shift)
{
    auto *p = static_cast<unsigned char *>(block);
    *shift = static_cast<signed char>(p[-1]);
    return p - *shift;
}

}  // namespace

extern "C" {

EK_API void ek_max_alloc(uint32_t max)
{
    allocation_ceiling.store(max, std::memory_order_relaxed);
}

EK_API void *ek_malloc(uint32_t size)
{
    if (over_ceiling(size))
        return nullptr;
    if (injected_failure())
        return nullptr;
    auto *base = static_cast<unsigned char *>(std::malloc(size_t{size} + alignment));
    if (!base)
        return nullptr;
    const uint32_t shift = alignment - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base) % alignment);
    unsigned char *block = base + shift;
    block[-1] = static_cast<unsigned char>(shift);
    return block;
}

EK_API void *ek_mallocz(uint32_t size)
{
    void *block = ek_malloc(size);
    if (block)
        std::memset(block, 0, size);
    return block;
}

EK_API void *ek_calloc(uint32_t nmemb, uint32_t size)
{
    if (size == 0 || nmemb >= 0x7FFFFFFFu / size)
        return nullptr;
    return ek_mallocz(nmemb * size);
}

EK_API void *ek_realloc(void *block, uint32_t size)
{
    if (over_ceiling(size))
        return nullptr;
    if (!block)
        return ek_malloc(size);
    if (injected_failure())
        return nullptr;
    int shift;
    unsigned char *base = platform_block(block, &shift);
    auto *moved = static_cast<unsigned char *>(std::realloc(base, size_t{size} + shift));
    return moved ? moved + shift : nullptr;
}

EK_API void *ek_realloc_f(void *block, uint32_t nelem, uint32_t elsize)
{
    const uint32_t size = nelem * elsize;
    const bool trusted = (nelem | elsize) <= 0xFFFF || elsize == 0 || size / elsize == nelem;
    if (!trusted) {
        ek_free(block);
        return nullptr;
    }
    void *resized = ek_realloc(block, size);
    if (!resized && size != 0)
        ek_free(block);
    return resized;
}

EK_API void ek_free(void *block)
{
    if (!block)
        return;
    int shift;
    std::free(platform_block(block, &shift));
}

EK_API void ek_freep(void *arg)
{
    void *block;
    std::memcpy(&block, arg, sizeof(block));
    ek_free(block);
    block = nullptr;
    std::memcpy(arg, &block, sizeof(block));
}

EK_API char *ek_strdup(const char *s)
{
    if (!s)
        return nullptr;
    const size_t length = std::strlen(s);
    if (length >= 0xFFFFFFFFu)
        return nullptr;
    auto *copy = static_cast<char *>(ek_malloc(static_cast<uint32_t>(length + 1)));
    if (copy)
        std::memcpy(copy, s, length + 1);
    return copy;
}

EK_API void ek_dynarray_add(void *tab_ptr, int32_t *nb_ptr, void *elem)
{
    void **tab;
    std::memcpy(&tab, tab_ptr, sizeof(tab));
    const int32_t count = *nb_ptr;
    if (count < 0)
        return;
    if ((count & (count - 1)) == 0) {
        // Full: the capacity is the count rounded up to a power of two.
        const uint64_t capacity = count == 0 ? 1 : uint64_t{2} * static_cast<uint64_t>(count);
        const uint64_t bytes = capacity * sizeof(void *);
        if (bytes > 0xFFFFFFFFu)
            return;
        auto *grown = static_cast<void **>(ek_realloc(tab, static_cast<uint32_t>(bytes)));
        if (!grown)
            return;  // the old array and the count stay as they were
        tab = grown;
        std::memcpy(tab_ptr, &tab, sizeof(tab));
    }
    tab[count] = elem;
    *nb_ptr = count + 1;
}

}  // extern "C"

namespace ek {

void fail_nth_allocation(uint32_t n)
{
    requests_before_failure.store(n, std::memory_order_relaxed);
}

bool allocation_failure_pending()
{
    return requests_before_failure.load(std::memory_order_relaxed) != 0;
}

}  // namespace ek
