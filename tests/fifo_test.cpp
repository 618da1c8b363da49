// The FIFO against a plain queue over random operations, and its edges.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "allocation_failures.h"
#include "ekutil/error.h"
#include "ekutil/fifo.h"

namespace {

// Frees through ek_fifo_free when a Fifo goes out of scope, so a test that an ASSERT ends early
// still gives its ring back. unique_ptr skips the deleter for a null pointer.
struct FifoDeleter {
    void operator()(EKFifoBuffer *f) const { ek_fifo_free(f); }
};
using Fifo = std::unique_ptr<EKFifoBuffer, FifoDeleter>;

// Checks that both positions lie in the half-open range from data to data_end. A position that has
// reached data_end must already have been wrapped back to data.
void expect_positions_inside(const EKFifoBuffer *f)
{
    // A ring of 0 bytes has no valid position, so the strict upper bound could not hold for it.
    if (f->data_end == f->data)
        return;
    EXPECT_GE(f->read_pos, f->data);
    EXPECT_LT(f->read_pos, f->data_end);
    EXPECT_GE(f->write_pos, f->data);
    EXPECT_LT(f->write_pos, f->data_end);
}

// A write callback that produces consecutive bytes from a counter.
int produce(void *src, void *dst, int len)
{
    // The counter belongs to the caller and stays advanced after the call, so the bytes come out
    // the same whether the ring asks for them in one call or in pieces. As a uint8_t it wraps from
    // 255 to 0.
    auto *next = static_cast<uint8_t *>(src);
    auto *out = static_cast<uint8_t *>(dst);
    for (int i = 0; i < len; ++i)
        out[i] = (*next)++;
    return len;
}

// A read callback that appends what it is given.
void consume(void *dest, void *src, int len)
{
    auto *sink = static_cast<std::vector<uint8_t> *>(dest);
    const auto *in = static_cast<const uint8_t *>(src);
    // Appending keeps the order when the ring hands over its content in several pieces.
    sink->insert(sink->end(), in, in + len);
}

TEST(Fifo, RandomOperationsMatchAQueue)
{
    // A fixed seed gives the same sequence of operations on each run, so a failure can be
    // reproduced.
    std::mt19937 rng(42);
    Fifo f(ek_fifo_alloc(16));
    ASSERT_TRUE(f);
    std::deque<uint8_t> model;
    uint32_t capacity = 16;
    // Both write cases draw from this one counter, so neighbouring bytes in the queue differ and a
    // lost, repeated or swapped byte shows up when it is read.
    uint8_t next_byte = 0;
    for (int op = 0; op < 20000; ++op) {
        // Cannot go negative: writes are bounded by the space left, and capacity changes only
        // upwards.
        const int space = static_cast<int>(capacity - model.size());
        switch (rng() % 6) {
        case 0: {  // copy in
            // The modulus is space + 1 so that both an empty write and one that fills the ring
            // exactly can be drawn.
            const int n = space ? static_cast<int>(rng() % (space + 1)) : 0;
            std::vector<uint8_t> in(static_cast<size_t>(n));
            for (auto &b : in)
                b = next_byte++;
            ASSERT_EQ(ek_fifo_generic_write(f.get(), in.data(), n, nullptr), n);
            model.insert(model.end(), in.begin(), in.end());
            break;
        }
        case 1: {  // callback in
            const int n = space ? static_cast<int>(rng() % (space + 1)) : 0;
            // Saved before the write, because produce advances next_byte itself. With first at 250
            // and 10 bytes, the model receives 250 to 255 and then 0 to 3.
            const uint8_t first = next_byte;
            ASSERT_EQ(ek_fifo_generic_write(f.get(), &next_byte, n, produce), n);
            for (int i = 0; i < n; ++i)
                model.push_back(static_cast<uint8_t>(first + i));
            break;
        }
        case 2: {  // copy out
            const int n = static_cast<int>(rng() % (model.size() + 1));
            // The spare byte keeps data() a real pointer when n is 0.
            std::vector<uint8_t> out(static_cast<size_t>(n) + 1);
            // A copying read reports success as 0, unlike the write, which returns the number of
            // bytes taken.
            ASSERT_EQ(ek_fifo_generic_read(f.get(), out.data(), n, nullptr), 0);
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(out[static_cast<size_t>(i)], model.front());
                model.pop_front();
            }
            break;
        }
        case 3: {  // callback out
            const int n = static_cast<int>(rng() % (model.size() + 1));
            std::vector<uint8_t> sink;
            // The size of the sink, not the return value, tells how much was delivered.
            ek_fifo_generic_read(f.get(), &sink, n, consume);
            ASSERT_EQ(sink.size(), static_cast<size_t>(n));
            for (uint8_t b : sink) {
                ASSERT_EQ(b, model.front());
                model.pop_front();
            }
            break;
        }
        case 4: {  // drain
            const int n = static_cast<int>(rng() % (model.size() + 1));
            ek_fifo_drain(f.get(), n);
            model.erase(model.begin(), model.begin() + n);
            break;
        }
        case 5:  // grow now and then, up to a few KiB
            // Growth stops once capacity reaches 4096. The last step can start at 4095 and add 63,
            // so the ring ends at 4158 bytes at most.
            if (rng() % 8 == 0 && capacity < 4096) {
                // The increment may be 0. Such a request succeeds without growing, and the totals
                // are then not expected to restart, hence the test on wanted below.
                const uint32_t wanted = capacity + rng() % 64;
                ASSERT_EQ(ek_fifo_realloc2(f.get(), wanted), 0);
                if (wanted > capacity) {
                    capacity = wanted;
                    // Growing restarts the totals: nothing read, and the queued bytes counted as
                    // written, so their difference is still the queue's length.
                    EXPECT_EQ(f->read_total, 0u);
                    EXPECT_EQ(f->write_total, model.size());
                }
            }
            break;
        }
        // Checked after each operation, so a failure points at the step that broke the ring and
        // not at a later read.
        ASSERT_EQ(ek_fifo_size(f.get()), static_cast<int>(model.size()));
        ASSERT_EQ(ek_fifo_space(f.get()), static_cast<int>(capacity - model.size()));
        ASSERT_EQ(static_cast<uint32_t>(f->data_end - f->data), capacity);
        expect_positions_inside(f.get());
    }
}

TEST(Fifo, FillWrapAndDrain)
{
    Fifo f(ek_fifo_alloc(8));
    ASSERT_TRUE(f);
    EXPECT_EQ(ek_fifo_size(f.get()), 0);
    EXPECT_EQ(ek_fifo_space(f.get()), 8);
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ek_fifo_generic_write(f.get(), bytes, 8, nullptr), 8);
    EXPECT_EQ(ek_fifo_size(f.get()), 8);
    EXPECT_EQ(ek_fifo_space(f.get()), 0);
    // A full ring has equal positions, just like an empty one, so they cannot tell 8 queued bytes
    // from 0. The size must come from elsewhere, such as the running totals.
    EXPECT_EQ(f->read_pos, f->write_pos);

    ek_fifo_reset(f.get());
    EXPECT_EQ(ek_fifo_size(f.get()), 0);
    uint8_t out[8];
    // From offset 0 after the reset, this leaves the write position at 5 and, after the read, the
    // read position at 3, with 4 and 5 still queued and 6 bytes of space.
    ek_fifo_generic_write(f.get(), bytes, 5, nullptr);
    ek_fifo_generic_read(f.get(), out, 3, nullptr);
    uint8_t more[6] = {11, 12, 13, 14, 15, 16};
    EXPECT_EQ(ek_fifo_generic_write(f.get(), more, 6, nullptr), 6);
    EXPECT_EQ(f->write_pos, f->data + 3);  // 3 bytes at the end, 3 at the start
    // Starts at offset 3, so it takes five bytes up to the end and three from the start, and
    // leaves both positions at 3.
    ek_fifo_generic_read(f.get(), out, 8, nullptr);
    const uint8_t expected[8] = {4, 5, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);

    // Draining across the end wraps the read position.
    ek_fifo_generic_write(f.get(), bytes, 7, nullptr);
    // Both positions were at 3. Draining 6 moves the read position to 3 + 6 - 8 = 1, with one of
    // the 7 bytes left.
    ek_fifo_drain(f.get(), 6);
    EXPECT_EQ(f->read_pos, f->data + 1);
    EXPECT_EQ(ek_fifo_size(f.get()), 1);
}

TEST(Fifo, GrowingAWrappedRingKeepsTheOrder)
{
    Fifo f(ek_fifo_alloc(8));
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ek_fifo_generic_write(f.get(), bytes, 6, nullptr);
    ek_fifo_drain(f.get(), 4);
    // The queue holds 5 and 6 at offsets 4 and 5, so two of the new bytes fill offsets 6 and 7 and
    // three go to the start, for 7 in total.
    ek_fifo_generic_write(f.get(), bytes, 5, nullptr);  // wraps
    uint8_t *const old_data = f->data;
    // A size no larger than the present one succeeds and changes nothing: the ring does not shrink
    // and its memory stays where it is.
    EXPECT_EQ(ek_fifo_realloc2(f.get(), 8), 0);
    EXPECT_EQ(ek_fifo_realloc2(f.get(), 3), 0);
    EXPECT_EQ(f->data, old_data);
    EXPECT_EQ(ek_fifo_realloc2(f.get(), 32), 0);
    EXPECT_EQ(f->data_end - f->data, 32);
    EXPECT_EQ(f->read_total, 0u);
    // Eleven bytes were written in all, but the restarted total counts the 7 still queued, which
    // leaves 32 - 7 = 25 free.
    EXPECT_EQ(f->write_total, 7u);
    EXPECT_EQ(ek_fifo_space(f.get()), 25);
    uint8_t out[7];
    ek_fifo_generic_read(f.get(), out, 7, nullptr);
    const uint8_t expected[7] = {5, 6, 1, 2, 3, 4, 5};
    EXPECT_EQ(std::memcmp(out, expected, 7), 0);
}

// A write callback that delivers nothing. The call count shows that the writer gives up after the
// first empty answer and does not keep asking.
int refuse(void *calls, void *, int)
{
    ++*static_cast<int *>(calls);
    return 0;
}

// Claims len bytes without storing them, which is harmless here because it is called with a length
// of 0.
int count_calls(void *calls, void *, int len)
{
    ++*static_cast<int *>(calls);
    return len;
}

TEST(Fifo, CallbacksEmptyRingsAndNegativeSizes)
{
    Fifo f(ek_fifo_alloc(8));
    int calls = 0;
    EXPECT_EQ(ek_fifo_generic_write(f.get(), &calls, 4, refuse), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ek_fifo_size(f.get()), 0);
    EXPECT_EQ(f->write_pos, f->data);

    calls = 0;
    EXPECT_EQ(ek_fifo_generic_write(f.get(), &calls, 0, count_calls), 0);
    EXPECT_EQ(calls, 1);  // a request of 0 bytes still reaches the callback

    uint8_t bytes[4] = {1, 2, 3, 4};
    ek_fifo_generic_write(f.get(), bytes, 4, nullptr);
    // Negative lengths count as nothing to do: the four queued bytes and the read position stay as
    // they were.
    EXPECT_EQ(ek_fifo_generic_write(f.get(), bytes, -3, nullptr), 0);
    ek_fifo_generic_read(f.get(), bytes, -3, nullptr);
    ek_fifo_drain(f.get(), -3);
    EXPECT_EQ(ek_fifo_size(f.get()), 4);
    EXPECT_EQ(f->read_pos, f->data);

    ek_fifo_free(nullptr);
    EXPECT_EQ(ek_fifo_realloc2(nullptr, 16), EKERROR(EINVAL));

    // A capacity of 0 yields a real ring that accepts no bytes, and growing it makes it usable.
    Fifo empty(ek_fifo_alloc(0));
    ASSERT_TRUE(empty);
    EXPECT_EQ(ek_fifo_size(empty.get()), 0);
    EXPECT_EQ(ek_fifo_space(empty.get()), 0);
    EXPECT_EQ(ek_fifo_generic_write(empty.get(), bytes, 4, nullptr), 0);
    EXPECT_EQ(ek_fifo_realloc2(empty.get(), 4), 0);
    EXPECT_EQ(ek_fifo_generic_write(empty.get(), bytes, 4, nullptr), 4);
}

// Overrunning the contract moves garbage, but never outside the ring.
TEST(Fifo, OverrunsStayInsideTheRing)
{
    Fifo f(ek_fifo_alloc(8));
    std::vector<uint8_t> big(100, 7);
    // The buffer holds 100 bytes, so neither the 21 read from it here nor the 50 written to it
    // below leave it. Only the ring's limits are exceeded.
    ek_fifo_generic_write(f.get(), big.data(), 21, nullptr);
    expect_positions_inside(f.get());
    ek_fifo_drain(f.get(), 1000);
    expect_positions_inside(f.get());
    ek_fifo_generic_read(f.get(), big.data(), 50, nullptr);
    expect_positions_inside(f.get());
    EXPECT_EQ(ek_fifo_realloc2(f.get(), 64), 0);
    // Whatever the overruns did to the totals, growing may carry over no more than the 8 bytes the
    // old ring could hold.
    EXPECT_LE(ek_fifo_size(f.get()), 8);
}

TEST(Fifo, AllocationFailuresLeaveNothingHalfMade)
{
    // The first callback arms the failure of allocation n and makes the object. The second checks
    // the result against whether a failure struck, and frees it.
    const uint32_t allocations = walk_allocation_failures(
        [](uint32_t n) {
            ek::fail_nth_allocation(n);
            return ek_fifo_alloc(64);
        },
        [](EKFifoBuffer *f, bool failed) {
            EXPECT_EQ(f == nullptr, failed);
            ek_fifo_free(f);
        });
    EXPECT_EQ(allocations, 2u);  // the record and the ring

    // Growing a wrapped ring: on failure the queue is untouched.
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    walk_allocation_failures(
        [&](uint32_t n) {
            EKFifoBuffer *f = ek_fifo_alloc(8);
            ek_fifo_generic_write(f, const_cast<uint8_t *>(bytes), 6, nullptr);
            ek_fifo_drain(f, 4);
            // Bytes 5 and 6 remain at offsets 4 and 5, so these six fill the ring: two at the end,
            // four at the start.
            ek_fifo_generic_write(f, const_cast<uint8_t *>(bytes), 6, nullptr);
            // Armed only once the ring is built and wrapped, so the failure hits the growth and
            // not the preparation.
            ek::fail_nth_allocation(n);
            const int ret = ek_fifo_realloc2(f, 100);
            // The ring is returned along with the code because it must still be inspected, and
            // freed, after a failed growth.
            return std::make_pair(ret, f);
        },
        [&](std::pair<int, EKFifoBuffer *> r, bool failed) {
            EXPECT_EQ(r.first, failed ? EKERROR(ENOMEM) : 0);
            EXPECT_EQ(r.second->data_end - r.second->data, failed ? 8 : 100);
            std::vector<uint8_t> out(8);
            ASSERT_EQ(ek_fifo_size(r.second), 8);
            ek_fifo_generic_read(r.second, out.data(), 8, nullptr);
            EXPECT_EQ(out, (std::vector<uint8_t>{5, 6, 1, 2, 3, 4, 5, 6}));
            ek_fifo_free(r.second);
        });
}

}  // namespace
