// Aligned allocation, the allocation ceiling and the pointer array.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "allocation_failures.h"
#include "ekutil/mem.h"

namespace {

bool aligned32(const void *p)
{
    return reinterpret_cast<uintptr_t>(p) % 32 == 0;
}

// Restores the default ceiling whatever a test set.
class Mem : public ::testing::Test {
protected:
    void TearDown() override { ek_max_alloc(0x7FFFFFFF); }
};

TEST_F(Mem, BlocksAreAlignedDistinctAndUsable)
{
    void *zero_a = ek_malloc(0);
    void *zero_b = ek_malloc(0);
    ASSERT_NE(zero_a, nullptr);
    ASSERT_NE(zero_b, nullptr);
    EXPECT_NE(zero_a, zero_b);
    EXPECT_TRUE(aligned32(zero_a));
    ek_free(zero_a);
    ek_free(zero_b);

    for (uint32_t size : {1u, 7u, 31u, 32u, 33u, 4095u, 65536u, 1000001u}) {
        auto *p = static_cast<unsigned char *>(ek_malloc(size));
        ASSERT_NE(p, nullptr) << size;
        EXPECT_TRUE(aligned32(p)) << size;
        std::memset(p, 0xA5, size);  // the whole block is writable
        ek_free(p);
    }
}

TEST_F(Mem, MalloczClearsAndStrdupCopies)
{
    auto *p = static_cast<unsigned char *>(ek_mallocz(100));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(p[i], 0);
    ek_free(p);

    EXPECT_EQ(ek_strdup(nullptr), nullptr);
    char *empty = ek_strdup("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');
    char *copy = ek_strdup("hello");
    EXPECT_STREQ(copy, "hello");
    EXPECT_TRUE(aligned32(copy));
    ek_free(empty);
    ek_free(copy);
}

TEST_F(Mem, CeilingBoundaries)
{
    // Default ceiling 0x7FFFFFFF: one byte over the largest size is refused
    // without asking the platform.
    EXPECT_EQ(ek_malloc(2147483616u), nullptr);
    EXPECT_EQ(ek_malloc(0xFFFFFFFFu), nullptr);

    ek_max_alloc(1000);
    void *p = ek_malloc(968);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(ek_malloc(969), nullptr);
    EXPECT_EQ(ek_realloc(p, 969), nullptr);
    static_cast<char *>(p)[967] = 1;  // still valid after the refused resize
    void *q = ek_realloc(p, 500);
    ASSERT_NE(q, nullptr);
    ek_free(q);

    // A ceiling below the alignment refuses everything, never a short block.
    for (uint32_t ceiling : {0u, 1u, 31u}) {
        ek_max_alloc(ceiling);
        EXPECT_EQ(ek_malloc(0), nullptr) << ceiling;
        EXPECT_EQ(ek_malloc(0xFFFFFFF0u), nullptr) << ceiling;
        EXPECT_EQ(ek_realloc(nullptr, 0xFFFFFFE8u), nullptr) << ceiling;
    }
    ek_max_alloc(32);
    void *zero = ek_malloc(0);
    EXPECT_NE(zero, nullptr);
    EXPECT_EQ(ek_malloc(1), nullptr);
    ek_free(zero);
}

TEST_F(Mem, CallocRefusesZeroSizeAndOverflow)
{
    EXPECT_EQ(ek_calloc(5, 0), nullptr);
    void *empty = ek_calloc(0, 5);
    EXPECT_NE(empty, nullptr);
    ek_free(empty);
    EXPECT_EQ(ek_calloc(0x7FFFFFFF / 8, 8), nullptr);
    EXPECT_EQ(ek_calloc(0x10000, 0x10000), nullptr);
    auto *p = static_cast<uint32_t *>(ek_calloc(10, 4));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p[i], 0u);
    ek_free(p);
}

TEST_F(Mem, ReallocKeepsContentAndZeroSizeKeepsBlock)
{
    auto *p = static_cast<char *>(ek_realloc(nullptr, 10));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned32(p));
    std::memcpy(p, "012345678", 10);
    p = static_cast<char *>(ek_realloc(p, 100000));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "012345678");
    char *shrunk = static_cast<char *>(ek_realloc(p, 0));
    ASSERT_NE(shrunk, nullptr);  // size 0 does not release the block
    ek_free(shrunk);
}

TEST_F(Mem, ReallocFReleasesOnOverflowAndFailure)
{
    void *p = ek_malloc(16);
    // 0x10000 * 0x10000 wraps to 0: the overflow is detected and p released
    // (the sanitizer run would report a leak otherwise).
    EXPECT_EQ(ek_realloc_f(p, 0x10000, 0x10000), nullptr);

    p = ek_malloc(16);
    void *zero = ek_realloc_f(p, 3, 0);  // a request of 0 bytes
    ASSERT_NE(zero, nullptr);
    ek_free(zero);

    ek_max_alloc(1000);
    p = ek_malloc(16);
    EXPECT_EQ(ek_realloc_f(p, 100, 10), nullptr);  // refused by the ceiling: p released

    auto *grown = static_cast<uint16_t *>(ek_realloc_f(nullptr, 300, 2));
    ASSERT_NE(grown, nullptr);
    grown[299] = 7;
    ek_free(grown);
}

TEST_F(Mem, FreepClearsThePointer)
{
    void *p = ek_malloc(8);
    ek_freep(&p);
    EXPECT_EQ(p, nullptr);
    ek_freep(&p);
    EXPECT_EQ(p, nullptr);
    ek_free(nullptr);
}

TEST_F(Mem, DynarrayGrowsAtPowersOfTwo)
{
    void **tab = nullptr;
    int32_t count = 0;
    int values[100];
    for (int i = 0; i < 100; ++i)
        ek_dynarray_add(&tab, &count, &values[i]);
    ASSERT_EQ(count, 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(tab[i], &values[i]);
    ek_freep(&tab);
    EXPECT_EQ(tab, nullptr);
}

TEST_F(Mem, DynarrayFailureLeavesArrayAndCount)
{
    void **tab = nullptr;
    int32_t count = 0;
    int values[5];
    for (int i = 0; i < 4; ++i)
        ek_dynarray_add(&tab, &count, &values[i]);
    void **before = tab;
    // Four pointers fill the array; growing to eight needs 8 pointers' worth
    // of bytes, one more than the largest block (the ceiling less 32) allows.
    ek_max_alloc(32 + 8 * sizeof(void *) - 1);
    ek_dynarray_add(&tab, &count, &values[4]);
    EXPECT_EQ(tab, before);
    EXPECT_EQ(count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tab[i], &values[i]);
    ek_max_alloc(0x7FFFFFFF);
    ek_dynarray_add(&tab, &count, &values[4]);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(tab[4], &values[4]);
    ek_freep(&tab);
}

TEST_F(Mem, InjectedFailureHitsExactlyTheNthRequest)
{
    ek::fail_nth_allocation(3);
    void *a = ek_malloc(8);
    void *b = ek_realloc(nullptr, 8);  // a request like ek_malloc()
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(ek::allocation_failure_pending());
    std::memcpy(a, "1234567", 8);
    EXPECT_EQ(ek_realloc(a, 64), nullptr);  // the third: a stays valid
    EXPECT_FALSE(ek::allocation_failure_pending());
    EXPECT_STREQ(static_cast<char *>(a), "1234567");
    void *c = ek_realloc(a, 64);  // later requests succeed again
    ASSERT_NE(c, nullptr);
    ek_free(c);
    ek_free(b);

    ek::fail_nth_allocation(2);
    ek::fail_nth_allocation(0);  // disarmed before it was reached
    void *d = ek_mallocz(8);
    void *e = ek_mallocz(8);
    EXPECT_NE(d, nullptr);
    EXPECT_NE(e, nullptr);
    ek_free(d);
    ek_free(e);
}

TEST_F(Mem, DynarrayDropsOnlyTheElementWhoseGrowthFailed)
{
    int values[5];
    struct Array {
        void **tab;
        int32_t count;
    };
    const uint32_t growths = walk_allocation_failures(
        [&](uint32_t n) {
            Array a{nullptr, 0};
            ek::fail_nth_allocation(n);
            for (int &v : values)
                ek_dynarray_add(&a.tab, &a.count, &v);
            return a;
        },
        [&](Array a, bool failed) {
            // Growth happens at counts 0, 1, 2 and 4; the n-th one failing
            // loses that element only, and the next addition grows anew.
            ASSERT_EQ(a.count, failed ? 4 : 5);
            for (int32_t i = 0, v = 0; i < a.count; ++i, ++v) {
                if (a.tab[i] != &values[v])
                    ++v;
                EXPECT_EQ(a.tab[i], &values[v]) << i;
            }
            ek_freep(&a.tab);
        });
    EXPECT_EQ(growths, 4u);
}

}  // namespace
