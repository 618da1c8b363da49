// The logger's throughput into /dev/null: lines through the default callback
// from one thread and from eight at once, with and without a class context,
// collapsed repeats, and messages filtered out by the level. The peer is what
// a program would do without a logger: fprintf of the same line to stderr.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "ekutil/ekutil.h"

namespace {

// Standard error goes to /dev/null for the whole run; the benchmark's own
// report is on standard output.
const bool stderr_discarded = [] {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDERR_FILENO);
    close(null_fd);
    return true;
}();

struct Context {
    const EKClass *cls;
    void *parent;
};

const EKClass parent_class = {"demuxer", ek_default_item_name, nullptr, EKUTIL_VERSION_INT, 0, 0, nullptr, nullptr};
const EKClass child_class = {"decoder", ek_default_item_name, nullptr, EKUTIL_VERSION_INT, 0, offsetof(Context, parent),
                             nullptr,   nullptr};

void set_up(int flags)
{
    ek_log_set_callback(nullptr);
    ek_log_set_level(EK_LOG_INFO);
    ek_log_set_flags(flags);
}

void BM_log_line(benchmark::State &state)
{
    set_up(0);
    int frame = 0;
    for (auto _ : state)
        ek_log(nullptr, EK_LOG_INFO, "frame %d decoded in %d us\n", frame++, 42);
    state.SetItemsProcessed(state.iterations());
}

// A decoder's line under its demuxer: two prefixes.
void log_with_context(benchmark::State &state, int level)
{
    set_up(0);
    Context parent{&parent_class, nullptr};
    Context child{&child_class, &parent};
    int frame = 0;
    for (auto _ : state)
        ek_log(&child, level, "frame %d decoded in %d us\n", frame++, 42);
    state.SetItemsProcessed(state.iterations());
}

void BM_log_line_with_context(benchmark::State &state)
{
    log_with_context(state, EK_LOG_INFO);
}

void BM_log_repeated_line_collapsed(benchmark::State &state)
{
    set_up(EK_LOG_COLLAPSE_REPEATS);
    for (auto _ : state)
        ek_log(nullptr, EK_LOG_INFO, "concealing errors in frame %d\n", 7);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        ek_log(nullptr, EK_LOG_INFO, "end\n");
}

// Below the level: no lock, no formatting.
void BM_log_filtered_out(benchmark::State &state)
{
    log_with_context(state, EK_LOG_DEBUG);
}

void BM_fprintf_stderr(benchmark::State &state)
{
    int frame = 0;
    for (auto _ : state)
        std::fprintf(stderr, "frame %d decoded in %d us\n", frame++, 42);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_log_line)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_log_line_with_context)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_log_repeated_line_collapsed)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_log_filtered_out)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_fprintf_stderr)->Threads(1)->Threads(8)->UseRealTime();
