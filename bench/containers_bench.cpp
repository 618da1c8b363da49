// The FIFO beside a plain memcpy ring, the tree beside std::set (and beside
// std::set calling its comparison through a pointer, as the tree must).

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "ekutil/fifo.h"
#include "ekutil/mem.h"
#include "ekutil/tree.h"

namespace {

// Times two pairs of containers under identical loads. The queue benchmarks write one chunk and
// read it straight back, so the buffer is empty between iterations while its positions move on and
// wrap. The ordered-set benchmarks take distinct keys in one shuffled order and insert all, find
// all, then remove all, which leaves the container empty for the next iteration. Setup such as key
// shuffling and the tree's node pool stays outside the timed loops.
constexpr uint32_t ring_size = 64 * 1024;

// What a user would write instead: a ring with two counters.
struct PlainRing {
    std::vector<uint8_t> data = std::vector<uint8_t>(ring_size);
    // Running totals, reduced modulo the ring size only on use. Nothing checks for a full or empty
    // ring: the caller must keep write - read between 0 and ring_size.
    size_t read = 0, write = 0;
    void put(const uint8_t *src, size_t n)
    {
        // Splits the copy at the end of the storage. With 188-byte chunks, after 348 rounds pos is
        // 65424, so first is 112 and the other 76 bytes go to the start. n must not exceed
        // ring_size.
        const size_t pos = write % ring_size, first = std::min(n, ring_size - pos);
        std::memcpy(&data[pos], src, first);
        std::memcpy(&data[0], src + first, n - first);
        write += n;
    }
    void get(uint8_t *dst, size_t n)
    {
        const size_t pos = read % ring_size, first = std::min(n, ring_size - pos);
        std::memcpy(dst, &data[pos], first);
        std::memcpy(dst + first, &data[0], n - first);
        read += n;
    }
};

void BM_ek_fifo_write_read(benchmark::State &state)
{
    const int chunk = static_cast<int>(state.range(0));
    EKFifoBuffer *f = ek_fifo_alloc(ring_size);
    std::vector<uint8_t> in(static_cast<size_t>(chunk), 1), out(static_cast<size_t>(chunk));
    for (auto _ : state) {
        ek_fifo_generic_write(f, in.data(), chunk, nullptr);
        ek_fifo_generic_read(f, out.data(), chunk, nullptr);
        benchmark::ClobberMemory();
    }
    // Each byte is written and read but counted once, as in the plain ring's benchmark.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * chunk);
    ek_fifo_free(f);
}

void BM_plain_ring_write_read(benchmark::State &state)
{
    const size_t chunk = static_cast<size_t>(state.range(0));
    PlainRing ring;
    std::vector<uint8_t> in(chunk, 1), out(chunk);
    for (auto _ : state) {
        ring.put(in.data(), chunk);
        ring.get(out.data(), chunk);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk));
}

// A few bytes (a header, a sample), a transport-stream packet, a page.
BENCHMARK(BM_ek_fifo_write_read)->Arg(4)->Arg(16)->Arg(188)->Arg(4096);
BENCHMARK(BM_plain_ring_write_read)->Arg(4)->Arg(16)->Arg(188)->Arg(4096);

int compare(const void *a, const void *b)
{
    const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    // Yields -1, 0 or 1, as 3 against 5 gives 0 - 1. Subtracting the keys themselves could lose
    // the sign when narrowed to int.
    return (x > y) - (x < y);
}

std::vector<uintptr_t> shuffled_keys(size_t n)
{
    std::vector<uintptr_t> keys(n);
    // Odd values (1, 3, 5 for n = 3) are distinct and never zero, so no key becomes a null pointer
    // when cast.
    for (size_t i = 0; i < n; ++i)
        keys[i] = i * 2 + 1;
    std::shuffle(keys.begin(), keys.end(), std::mt19937(3));
    return keys;
}

// Inserting, finding and removing n keys; node memory is recycled as a user
// of the tree would.
void BM_ek_tree_insert_find_remove(benchmark::State &state)
{
    const auto keys = shuffled_keys(static_cast<size_t>(state.range(0)));
    std::vector<EKTreeNode *> pool;
    for (size_t i = 0; i < keys.size(); ++i)
        pool.push_back(static_cast<EKTreeNode *>(ek_mallocz(static_cast<uint32_t>(ek_tree_node_size))));
    for (auto _ : state) {
        EKTreeNode *root = nullptr;
        size_t used = 0;
        for (uintptr_t k : keys) {
            EKTreeNode *spare = pool[used];
            ek_tree_insert(&root, reinterpret_cast<void *>(k), compare, &spare);
            // A null spare means the tree took the node, so the next key needs the next pool
            // entry.
            if (!spare)
                ++used;
        }
        for (uintptr_t k : keys)
            benchmark::DoNotOptimize(ek_tree_find(root, reinterpret_cast<void *>(k), compare, nullptr));
        for (uintptr_t k : keys) {
            // Starting from null, node receives the entry removed from the tree. Storing it at
            // --used refills the pool, so every node is back for the next iteration and for the
            // final frees.
            EKTreeNode *node = nullptr;
            ek_tree_insert(&root, reinterpret_cast<void *>(k), compare, &node);
            pool[--used] = node;
        }
    }
    for (EKTreeNode *node : pool)
        ek_free(node);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

// The comparison behind a pointer the compiler cannot see through: what the
// tree pays on every level, against std::set's inlined one.
struct CallbackLess {
    bool (*less)(uintptr_t, uintptr_t);
    bool operator()(uintptr_t a, uintptr_t b) const { return less(a, b); }
};
// Being volatile, the pointer must be loaded at run time, which keeps the compiler from inlining
// the lambda.
bool (*volatile opaque_less)(uintptr_t, uintptr_t) = [](uintptr_t a, uintptr_t b) { return a < b; };

template <typename Set>
void set_insert_find_remove(benchmark::State &state, const Set &empty)
{
    const auto keys = shuffled_keys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Copying the empty set carries its comparator along; a default-constructed CallbackLess
        // would hold no usable function.
        Set set(empty);
        for (uintptr_t k : keys)
            set.insert(k);
        for (uintptr_t k : keys)
            benchmark::DoNotOptimize(set.find(k));
        for (uintptr_t k : keys)
            set.erase(k);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

void BM_std_set_insert_find_remove(benchmark::State &state)
{
    set_insert_find_remove(state, std::set<uintptr_t>());
}

void BM_std_set_callback_insert_find_remove(benchmark::State &state)
{
    set_insert_find_remove(state, std::set<uintptr_t, CallbackLess>(CallbackLess{opaque_less}));
}

BENCHMARK(BM_ek_tree_insert_find_remove)->Arg(1)->Arg(1000)->Arg(100000);
BENCHMARK(BM_std_set_insert_find_remove)->Arg(1)->Arg(1000)->Arg(100000);
BENCHMARK(BM_std_set_callback_insert_find_remove)->Arg(1)->Arg(1000)->Arg(100000);

}  // namespace
