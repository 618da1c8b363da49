// Many threads calling at once: the logger and the process-wide settings,
// first use of everything built lazily (in a fresh process of its own), and
// every caller-owned object on per-thread instances, compared with what one
// thread computes. Meant to run under ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <latch>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ekutil/ekutil.h"
#include "emulator.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Calls the library from several threads released together by run_together and compares what they
// get with known answers or with results computed beforehand on one thread. The logging tests
// capture standard error through StderrPipe and inspect the text once finish() has joined its
// reader. The first-use test starts this same program again with a filter that selects the
// disabled child test, and reads the child's standard error through a pipe. Tests of process-wide
// settings add one more thread that keeps changing a setting until an atomic flag stops it. Worker
// threads mostly count mismatches in atomics, which the main thread checks after joining them.
#define EK_TEST_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The __has_feature test sits in an #if of its own because a preprocessor without that operator
// could not parse the call, even behind a defined() check on the same line.
#define EK_TEST_SANITIZER 1
#endif
#endif
#ifdef EK_TEST_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

#if !defined(_WIN32)
// Handed to posix_spawnp so that the child runs with this process's environment.
extern char **environ;
#endif

namespace {

// The log tests give threads their role by t % 3, so with eight threads 0, 3 and 6 have no
// context, 1, 4 and 7 have a child alone, and 2 and 5 have a child with a parent.
constexpr int thread_count = 8;

// Runs body(index) on thread_count threads released at the same moment.
template <typename Body>
void run_together(Body body)
{
    // Only the workers are counted, not the caller. Each one arrives and then blocks until the
    // last has started, so early threads cannot finish their work before late ones exist.
    std::latch start(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t)
        threads.emplace_back([&, t] {
            // The index is captured by value because the loop goes on changing its own copy. The
            // body is captured by reference and runs in all threads at once, so whatever it shares
            // needs atomics or one element per thread.
            start.arrive_and_wait();
            body(t);
        });
    // Joining before returning keeps the caller's captured locals alive for as long as the threads
    // use them, and makes plain writes by the threads visible to the caller.
    for (std::thread &thread : threads)
        thread.join();
}

// Empty lines are kept and a last line without a line feed still counts: "a\n\nb" gives "a", ""
// and "b". An empty text gives no lines.
std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
        lines.push_back(text.substr(begin, end - begin));
    if (begin < text.size())
        lines.push_back(text.substr(begin));
    return lines;
}

// ---------------------------------------------------------------- logging

// A sanitizer's reports go to descriptor fd: they stay visible while
// standard error is captured.
void send_reports_to(int fd)
{
#ifdef EK_TEST_SANITIZER
    // The sanitizer interface takes the descriptor number in a pointer argument, hence the double
    // cast.
    __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<intptr_t>(fd)));
#else
    (void)fd;
#endif
}

// A pipe whose ends the programs started later do not inherit.
bool open_pipe(int fds[2])
{
#if defined(_WIN32)
    return _pipe(fds, 1 << 16, _O_BINARY | _O_NOINHERIT) == 0;
#else
    // Setting the flag in the same call leaves no moment at which another thread could start a
    // program that inherits the ends. A write end held by such a program would keep the reader
    // from seeing end of file.
    return pipe2(fds, O_CLOEXEC) == 0;
#endif
}

// Standard error into a pipe, drained by a thread so writers never block.
// On Windows standard error is in binary mode meanwhile: in its usual text
// mode the runtime writes each line feed as CR LF.
class StderrPipe {
public:
    StderrPipe()
    {
        // Text already buffered belongs to the original standard error and must leave before the
        // descriptor is redirected.
        std::fflush(stderr);
        int fds[2];
        EXPECT_TRUE(open_pipe(fds));
        read_end_ = fds[0];
#if defined(_WIN32)
        mode_ = _setmode(2, _O_BINARY);
#endif
        // The copy serves two purposes: finish() restores descriptor 2 from it, and sanitizer
        // reports go to it in the meantime.
        saved_ = dup(STDERR_FILENO);
        send_reports_to(saved_);
        dup2(fds[1], STDERR_FILENO);
        // Descriptor 2 is now the pipe's only write end in this process. If this one stayed open,
        // restoring standard error would not end the reader's loop and finish() would hang in
        // join().
        close(fds[1]);
        reader_ = std::thread([this] {
            char buffer[1 << 16];
            ssize_t n;
            // Read returns 0 once the last write end is closed, and a negative value on an error;
            // both end the thread.
            while ((n = read(read_end_, buffer, sizeof(buffer))) > 0)
                text_.append(buffer, static_cast<size_t>(n));
        });
    }
    // Covers a test that leaves early, for instance through a failed ASSERT. After finish() the
    // thread is no longer joinable, so the restoring is not done twice.
    ~StderrPipe()
    {
        if (reader_.joinable())
            finish();
    }
    // Restores standard error and returns everything written meanwhile.
    std::string finish()
    {
        // Anything still buffered has to reach the pipe before descriptor 2 points elsewhere.
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);  // closes the pipe's last write end
        // Reports must stop using the saved descriptor before it is closed on the next line.
        send_reports_to(STDERR_FILENO);
        close(saved_);
#if defined(_WIN32)
        _setmode(2, mode_);
#endif
        // The join has to follow the dup2 above, since the reader only ends when the write end is
        // gone. Afterwards no other thread touches text_, so it is returned without a lock.
        reader_.join();
        close(read_end_);
        return text_;
    }

private:
    int read_end_ = -1, saved_ = -1;
#if defined(_WIN32)
    int mode_ = 0;
#endif
    std::thread reader_;
    std::string text_;
};

// The layout shared by both test classes. child_class is given the offset of parent, and the
// expected output has the parent's prefix before the child's when that pointer is set.
struct Context {
    const EKClass *cls;
    void *parent;
};

// Ignores its argument and differs from the class name "Parent", so the expected prefix shows that
// the item name is what gets printed.
const char *parent_item_name(void *)
{
    return "parent item";
}

// The parent offset is 0 here, and no prefix is expected in front of this class's own.
const EKClass parent_class = {"Parent", parent_item_name, nullptr, EKUTIL_VERSION_INT, 0, 0, nullptr, nullptr};
const EKClass child_class = {"Child",           ek_default_item_name, nullptr, EKUTIL_VERSION_INT, 0,
                             offsetof(Context, parent), nullptr,      nullptr};

// Builds the expected prefix with the address as lowercase hex, padded with zeros to two digits
// per byte of a pointer, so 16 digits where pointers have 8 bytes.
std::string prefix_of(const char *name, const void *ctx)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "[%s @ %0*" PRIxPTR "] ", name, static_cast<int>(sizeof(void *) * 2),
                  reinterpret_cast<uintptr_t>(ctx));
    return buffer;
}

// Per thread: no context, a context of its own, or one with a parent.
struct ThreadContexts {
    // Expected prefixes contain the addresses of these members, so an object must stay in place
    // between logging and the call to prefix(). The child starts without a parent; the test links
    // the two for threads with t % 3 == 2.
    Context parent{&parent_class, nullptr};
    Context child{&child_class, nullptr};

    void *for_thread(int t) { return t % 3 == 0 ? nullptr : &child; }
    std::string prefix(int t) const
    {
        if (t % 3 == 0)
            return "";
        // The parent's prefix comes first, followed directly by the child's.
        std::string p = t % 3 == 2 ? prefix_of("parent item", &parent) : "";
        return p + prefix_of("Child", &child);
    }
};

class ConcurrentLog : public ::testing::Test {
protected:
    // The level, flags and callback are process-wide, so each test starts from known values.
    // TearDown runs the same code to keep one test's settings from reaching the next.
    void SetUp() override
    {
        ek_log_set_level(EK_LOG_INFO);
        ek_log_set_flags(0);
        ek_log_set_callback(nullptr);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(ConcurrentLog, LinesFromManyThreadsStayWhole)
{
    constexpr int lines_per_thread = 400;
    ThreadContexts contexts[thread_count];
    for (int t = 0; t < thread_count; ++t)
        if (t % 3 == 2)
            contexts[t].child.parent = &contexts[t].parent;

    StderrPipe pipe;
    run_together([&](int t) {
        for (int i = 0; i < lines_per_thread; ++i)
            ek_log(contexts[t].for_thread(t), EK_LOG_INFO, "thread %d line %d %.*s\n", t, i, (i * 7) % 90,
                   "................................................................................"
                   "..........");
    });
    const std::vector<std::string> printed = split_lines(pipe.finish());

    // Holds how often each complete line, prefix included, should appear. Thread and line number
    // make each message distinct.
    std::map<std::string, int> expected;
    for (int t = 0; t < thread_count; ++t)
        for (int i = 0; i < lines_per_thread; ++i)
            expected[contexts[t].prefix(t) + "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                     std::string(static_cast<size_t>((i * 7) % 90), '.')] += 1;
    // With 8 threads and 400 lines each, 3200 lines are due. Once the total is right, a lost line
    // implies another that is invented or repeated, which the loop below catches.
    ASSERT_EQ(printed.size(), size_t{thread_count} * lines_per_thread);
    for (const std::string &line : printed)
        EXPECT_EQ(expected[line]--, 1) << "torn, invented or repeated: " << line;
}

// Whole lines and "Last message repeated" notices; for every text, the lines
// printed plus the repeats counted after them.
std::map<std::string, long> printed_and_counted(const std::string &output)
{
    std::map<std::string, long> seen;
    // The last real line, to which a following notice belongs. Notices do not replace it, so
    // several in a row would all count for the same text.
    std::string previous;
    for (const std::string &line : split_lines(output)) {
        long repeats = 0;
        if (std::sscanf(line.c_str(), "    Last message repeated %ld times", &repeats) == 1) {
            seen[previous] += repeats;
            continue;
        }
        seen[line] += 1;
        previous = line;
    }
    return seen;
}

TEST_F(ConcurrentLog, RepeatsAreCountedAcrossThreads)
{
    constexpr int repeats_per_thread = 500;
    ek_log_set_flags(EK_LOG_COLLAPSE_REPEATS);
    {
        // The inner scope ends this capture before the second one redirects standard error again.
        StderrPipe pipe;
        ek_log(nullptr, EK_LOG_INFO, "start\n");
        run_together([](int) {
            for (int i = 0; i < repeats_per_thread; ++i)
                ek_log(nullptr, EK_LOG_INFO, "the same line\n");
        });
        // A different line ends the run and brings out the pending notice.
        ek_log(nullptr, EK_LOG_INFO, "end\n");
        // All threads together send 8 * 500 = 4000 equal lines. One is printed and the other 3999
        // appear in a single notice, whichever threads they came from.
        EXPECT_EQ(pipe.finish(), "start\nthe same line\n    Last message repeated " +
                                     std::to_string(thread_count * repeats_per_thread - 1) + " times\nend\n");
    }

    // Each thread alternates a line of its own with a shared one: runs break
    // wherever the threads meet, but no line is lost or invented.
    StderrPipe pipe;
    run_together([](int t) {
        for (int i = 0; i < repeats_per_thread; ++i)
            ek_log(nullptr, EK_LOG_INFO, i % 3 ? "shared\n" : "own %d\n", t);
    });
    ek_log(nullptr, EK_LOG_INFO, "end\n");
    std::map<std::string, long> seen = printed_and_counted(pipe.finish());
    long own_lines = 0;
    for (int i = 0; i < repeats_per_thread; ++i)
        own_lines += i % 3 == 0;
    // Where the runs break depends on timing, so only the sum of printed and counted lines is
    // fixed: 8 * 333 = 2664 for the shared text.
    EXPECT_EQ(seen["shared"], thread_count * (repeats_per_thread - own_lines));
    for (int t = 0; t < thread_count; ++t)
        EXPECT_EQ(seen["own " + std::to_string(t)], own_lines) << t;
    EXPECT_EQ(seen["end"], 1);
    // One text per thread plus "shared" and "end"; a torn line would add another key.
    EXPECT_EQ(seen.size(), size_t{thread_count} + 2);
}

std::atomic<long> counted_by_callback{0};

void counting_callback(void *, int, const char *, va_list)
{
    // Relaxed order is enough because the total is read only after the logging and changing
    // threads have been joined. Nothing is printed here, so a message is counted either by this
    // callback or from the captured output.
    counted_by_callback.fetch_add(1, std::memory_order_relaxed);
}

TEST_F(ConcurrentLog, SettingsChangeWhileOthersLog)
{
    constexpr int messages_per_thread = 2000;
    std::atomic<bool> logging_done{false};
    counted_by_callback = 0;
    StderrPipe pipe;
    std::thread changer([&] {
        // The three remainders give a pattern that repeats every 12 rounds, so level, flags and
        // callback change in differing combinations. Round 1, for example, sets the debug level,
        // no flags and the counting callback.
        for (int round = 0; !logging_done.load(); ++round) {
            ek_log_set_level(round % 2 ? EK_LOG_DEBUG : EK_LOG_INFO);
            ek_log_set_flags(round % 3 == 0 ? EK_LOG_COLLAPSE_REPEATS : 0);
            ek_log_set_callback(round % 4 == 1 ? counting_callback : round % 4 == 3 ? nullptr
                                                                                     : ek_log_default_callback);
            (void)ek_log_get_level();
        }
    });
    run_together([](int t) {
        // Even values of i log at the info level, which passes under either setting; odd ones log
        // at the debug level, which passes only part of the time.
        for (int i = 0; i < messages_per_thread; ++i)
            ek_log(nullptr, i % 2 ? EK_LOG_DEBUG : EK_LOG_INFO, "message %d of %d\n", i % 4, t);
    });
    // The changer is stopped and joined before the settings are restored, since a late round could
    // otherwise overwrite them.
    logging_done = true;
    changer.join();
    ek_log_set_level(EK_LOG_INFO);
    ek_log_set_flags(0);
    ek_log_set_callback(nullptr);
    // Brings out a repeat notice that may still be pending, so that its count is not lost from the
    // sum.
    ek_log(nullptr, EK_LOG_INFO, "end\n");

    long delivered = counted_by_callback.load();
    for (const auto &[line, count] : printed_and_counted(pipe.finish())) {
        if (line == "end")
            continue;
        int i = -1, t = -1;
        char tail = 0;
        // The trailing %c converts only if something follows the second number. Exactly two
        // conversions therefore mean that the line ends where it should.
        ASSERT_EQ(std::sscanf(line.c_str(), "message %d of %d%c", &i, &t, &tail), 2) << line;
        EXPECT_TRUE(i >= 0 && i < 4 && t >= 0 && t < thread_count) << line;
        delivered += count;
    }
    // Messages at the debug level are filtered while the level is lower.
    EXPECT_LE(delivered, long{thread_count} * messages_per_thread);
    // Of 16000 messages, the 8000 at the info level must arrive whatever the changer does. How
    // many of the others pass depends on timing, so only bounds can be checked.
    EXPECT_GE(delivered, long{thread_count} * messages_per_thread / 2);
}

// ---------------------------------------------------------------- first use

// Known answers, so that the first use needs no reference computed before.
constexpr uint8_t abc[] = {'a', 'b', 'c'};
const char *const md5_of_abc = "900150983cd24fb0d6963f7d28e17f72";
const char *const sha256_of_abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Two lowercase digits per byte; the buffer's third character is for the terminator.
std::string hex(const uint8_t *p, size_t n)
{
    std::string s;
    char digits[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(digits, sizeof(digits), "%02x", p[i]);
        s += digits;
    }
    return s;
}

std::string sha_hex(int bits, const uint8_t *data, size_t length)
{
    // The context size comes from the library, and 64-bit words give the storage their alignment.
    // Adding 7 before dividing rounds up, so 100 bytes would take 13 words.
    std::vector<uint64_t> storage((static_cast<size_t>(ek_sha_size) + 7) / 8);
    auto *ctx = reinterpret_cast<EKSHA *>(storage.data());
    EXPECT_EQ(ek_sha_init(ctx, bits), 0);
    ek_sha_update(ctx, data, static_cast<unsigned>(length));
    // Room for the longest digest used here, 256 bits. Only bits / 8 bytes are converted, so 224
    // gives 28 bytes.
    uint8_t digest[32];
    ek_sha_final(ctx, digest);
    return hex(digest, static_cast<size_t>(bits / 8));
}

std::vector<uint8_t> aes_cbc(const uint8_t *key, int key_bits, const std::vector<uint8_t> &input, bool decrypt)
{
    std::vector<uint64_t> storage((static_cast<size_t>(ek_aes_size) + 7) / 8);
    auto *ctx = reinterpret_cast<EKAES *>(storage.data());
    EXPECT_EQ(ek_aes_init(ctx, key, key_bits, decrypt), 0);
    // Each call starts from the same vector, so a decrypting call can undo an earlier encrypting
    // one.
    uint8_t iv[16] = {1, 2, 3};
    std::vector<uint8_t> output(input.size());
    // The length is passed in blocks of 16 bytes. An input of 3000 bytes has 187 whole blocks, and
    // the last 8 bytes of the output stay zero.
    ek_aes_crypt(ctx, output.data(), input.data(), static_cast<int>(input.size() / 16), iv, decrypt);
    return output;
}

// What a fresh process does when its threads all arrive at once: every
// lazily decided state (CPU flags and features, the kernel table, the
// logger's console decisions) is first used by several threads together.
TEST(ConcurrencyChild, DISABLED_FirstUseOfEverythingBuiltLazily)
{
#if defined(_WIN32)
    _setmode(2, _O_BINARY);  // the parent reads lines ending in a line feed alone
#endif
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    std::vector<uint8_t> block(4096);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 31 + 7);
    const uint8_t key[16] = {0x2b, 0x7e, 0x15, 0x16};
    std::string results[thread_count];
    std::atomic<int> failures{0};
    run_together([&](int t) {
        std::string r;
        // Each thread starts somewhere else in the list.
        for (int step = 0; step < 6; ++step) {
            // Threads 0 to 5 each begin with a different case, while 6 and 7 begin with the same
            // ones as 0 and 1. First uses thus meet both across features and within one.
            switch ((step + t) % 6) {
            case 0:
                r += std::to_string(ek_get_cpu_flags()) + " ";
                break;
            case 1:
                // Starting from all ones and inverting the result gives the usual CRC-32, whose
                // value for the digits 1 to 9 is 0xCBF43926.
                if (~ek_crc(ek_crc_get_table(EK_CRC_ID_32_LE), 0xFFFFFFFF, digits, 9) != 0xCBF43926u)
                    ++failures;
                r += std::to_string(ek_crc(ek_crc_get_table(EK_CRC_ID_32), 0, block.data(), block.size())) + " ";
                break;
            case 2:
                r += std::to_string(ek_adler32_update(1, block.data(), static_cast<unsigned>(block.size()))) + " ";
                break;
            case 3: {
                if (sha_hex(256, abc, 3) != sha256_of_abc)
                    ++failures;
                uint8_t digest[16];
                ek_md5_sum(digest, abc, 3);
                if (hex(digest, 16) != md5_of_abc)
                    ++failures;
                r += sha_hex(160, block.data(), block.size()) + " ";
                break;
            }
            case 4: {
                const std::vector<uint8_t> encrypted = aes_cbc(key, 128, block, false);
                if (aes_cbc(key, 128, encrypted, true) != block)
                    ++failures;
                // Offset 4080 is the last of the 256 blocks. In CBC mode it depends on all blocks
                // before it, so these 16 bytes stand for the whole result.
                r += hex(encrypted.data() + 4080, 16) + " ";
                break;
            }
            case 5:
                ek_log(nullptr, EK_LOG_ERROR, "first message of thread %d\n", t);
                // Must not appear at the level a fresh process starts with; the parent would find
                // it among the unexpected lines.
                ek_log(nullptr, EK_LOG_DEBUG, "filtered\n");
                break;
            }
        }
        results[t] = r;
    });
    EXPECT_EQ(failures.load(), 0);
    // Every thread saw the same flags and the same results, in its own order.
    const auto words = [](const std::string &text) {
        // Threads append their results in different orders, so they are compared as unordered
        // words. A multiset also keeps how often a word occurs.
        std::multiset<std::string> w;
        for (size_t from = 0, to; (to = text.find(' ', from)) != std::string::npos; from = to + 1)
            w.insert(text.substr(from, to - from));
        return w;
    };
    for (int t = 1; t < thread_count; ++t)
        EXPECT_EQ(words(results[t]), words(results[0])) << t;
}

TEST(Concurrency, FirstUseInAFreshProcess)
{
    // A child of our own, spawned rather than forked: the test process has
    // used the library already, and a sanitizer's threads forbid forking.
    // Its standard error is the write end of a pipe.
    int fds[2];
    ASSERT_TRUE(open_pipe(fds));
    // The child test is disabled so that an ordinary run skips it; these arguments select it alone
    // and allow it to run.
    const char *const child_args[] = {"--gtest_filter=ConcurrencyChild.DISABLED_FirstUseOfEverythingBuiltLazily",
                                      "--gtest_also_run_disabled_tests", "--gtest_brief=1"};
#if defined(_WIN32)
    // The child inherits descriptor 2 as it is while it starts.
    char program[MAX_PATH];
    ASSERT_NE(GetModuleFileNameA(nullptr, program, sizeof(program)), 0u);
    // The spawn call joins the arguments into one command line, so a program path containing a
    // space needs quotes to remain one argument.
    const std::string quoted_program = std::string("\"") + program + "\"";
    const char *argv[] = {quoted_program.c_str(), child_args[0], child_args[1], child_args[2], nullptr};
    std::fflush(nullptr);
    const int saved = _dup(2);
    // Descriptor 2 is the pipe only while the child is being started. It is restored before the
    // ASSERT below, so a failure is reported in the usual place.
    _dup2(fds[1], 2);
    const intptr_t child = _spawnv(_P_NOWAIT, program, argv);
    _dup2(saved, 2);
    _close(saved);
    ASSERT_NE(child, -1);
#else
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate made in the child does not carry the close-on-exec flag, so descriptor 2 stays
    // open there while both original ends close.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    std::vector<std::string> words = emulator::self_command();
    words.insert(words.end(), std::begin(child_args), std::end(child_args));
    const std::vector<char *> argv = emulator::argv_of(words);
    pid_t child = -1;
    // The return value is itself the error number, and 0 means that the child was started.
    ASSERT_EQ(posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
#endif
    // The parent must give up its write end, or the loop below would never see end of file.
    close(fds[1]);
    std::string errors;
    char buffer[4096];
    int n;
    // The pipe is drained before waiting for the child. In the other order, a child that filled
    // the pipe would block while this process waited for it to exit.
    while ((n = static_cast<int>(read(fds[0], buffer, sizeof(buffer)))) > 0)
        errors.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
#if defined(_WIN32)
    ASSERT_EQ(_cwait(&status, child, 0), child);
    const bool exited_cleanly = status == 0;
#else
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool exited_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif

    // The child's standard error holds its log lines, each whole, and nothing
    // else: a sanitizer's report would be there too.
    std::set<std::string> logged;
    std::string other;
    for (const std::string &line : split_lines(errors)) {
        int t = -1;
        // The scan accepts a line that merely starts correctly, so the comparison that follows
        // rejects anything after the number.
        if (std::sscanf(line.c_str(), "first message of thread %d", &t) == 1 &&
            line == "first message of thread " + std::to_string(t))
            logged.insert(line);
        else
            other += line + "\n";
    }
    EXPECT_EQ(logged.size(), size_t{thread_count});
    EXPECT_EQ(other, "");
    // Passes the unexpected lines on unescaped, which keeps a sanitizer report from the child
    // readable.
    std::fputs(other.c_str(), stderr);
    EXPECT_TRUE(exited_cleanly) << "child status " << status;
}

// ---------------------------------------------------------------- settings

TEST(Concurrency, CpuFlagsForcedWhileKernelsRun)
{
    std::vector<uint8_t> data(3000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 13 + 1);
    const uint8_t key[32] = {9, 8, 7};
    const int detected = ql_get_cpu_flags_x86();
    // The reference values are computed with no CPU flags set, before any other thread runs, so
    // results under the other flag words are compared with those obtained without any flag.
    ek_force_cpu_flags(0);
    const uint32_t crc = ek_crc(ek_crc_get_table(EK_CRC_ID_32_LE), 0xFFFFFFFF, data.data(), data.size());
    const uint32_t adler = ek_adler32_update(1, data.data(), static_cast<unsigned>(data.size()));
    const std::string sha = sha_hex(224, data.data(), data.size());
    const std::vector<uint8_t> aes = aes_cbc(key, 256, data, false);
    ek_force_cpu_flags(detected);

    std::atomic<bool> done{false};
    std::thread forcer([&] {
        // Five flag words, matching the i % 5 below. They switch the selection while other threads
        // are in the middle of computing.
        const int words[] = {0, detected, -1, EK_CPU_FLAG_SSE2, EK_CPU_FLAG_SSSE3 | EK_CPU_FLAG_SSE41};
        for (int i = 0; !done.load(); ++i) {
            ek_force_cpu_flags(words[i % 5]);
            (void)ek_get_cpu_flags();
        }
    });
    std::atomic<int> mismatches{0};
    run_together([&](int) {
        for (int round = 0; round < 60; ++round) {
            // Each comparison adds 0 or 1. The flags may change between any two calls, but the
            // results have to stay the same.
            mismatches += ek_crc(ek_crc_get_table(EK_CRC_ID_32_LE), 0xFFFFFFFF, data.data(), data.size()) != crc;
            mismatches += ek_adler32_update(1, data.data(), static_cast<unsigned>(data.size())) != adler;
            mismatches += sha_hex(224, data.data(), data.size()) != sha;
            mismatches += aes_cbc(key, 256, data, false) != aes;
        }
    });
    done = true;
    forcer.join();
    // The flags are process-wide, so the detected ones are put back for the tests that follow.
    ek_force_cpu_flags(detected);
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(Concurrency, AllocationCeilingChangedWhileOthersAllocate)
{
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int i = 0; !done.load(); ++i)
            ek_max_alloc(i % 2 ? 1000 : 0x7FFFFFFF);
    });
    std::atomic<int> wrong{0};
    run_together([&](int) {
        for (int i = 0; i < 5000; ++i) {
            void *small = ek_malloc(100);
            // 100000 bytes exceed the lower ceiling of 1000 but not the higher one. Whether this
            // succeeds depends on timing, so the result is not checked.
            void *big = ek_malloc(100000);
            wrong += small == nullptr;  // allowed under either ceiling
            ek_free(small);
            ek_free(big);
        }
    });
    done = true;
    changer.join();
    // Leaves the high ceiling in place, as the changer may have stopped on the low one.
    ek_max_alloc(0x7FFFFFFF);
    EXPECT_EQ(wrong.load(), 0);
}

// ---------------------------------------------------------------- caller-owned objects

struct Digests {
    std::string crc, adler, md5, sha1, sha224, sha256, aes128, aes192, aes256, des, des3, rc4, lfg;
    // The defaulted comparison goes through every member, so a digest added to the struct is
    // compared without further changes.
    bool operator==(const Digests &) const = default;
};

// Keys are taken from the data itself, and the longest reads 32 bytes from offset 2, so the input
// needs at least 34 bytes. data_for_thread gives 1000 or more.
Digests digests_of(const std::vector<uint8_t> &data)
{
    Digests d;
    const size_t n = data.size();
    d.crc = std::to_string(ek_crc(ek_crc_get_table(EK_CRC_ID_16_1021), 0, data.data(), n));
    d.adler = std::to_string(ek_adler32_update(1, data.data(), static_cast<unsigned>(n)));
    uint8_t digest[16];
    ek_md5_sum(digest, data.data(), static_cast<int>(n));
    d.md5 = hex(digest, 16);
    d.sha1 = sha_hex(160, data.data(), n);
    d.sha224 = sha_hex(224, data.data(), n);
    d.sha256 = sha_hex(256, data.data(), n);
    // Cut down to whole AES blocks: 1037 bytes become 1024.
    const std::vector<uint8_t> aligned(data.begin(), data.begin() + static_cast<long>(n / 16 * 16));
    d.aes128 = hex(aes_cbc(data.data(), 128, aligned, false).data(), aligned.size());
    d.aes192 = hex(aes_cbc(data.data() + 1, 192, aligned, true).data(), aligned.size());
    d.aes256 = hex(aes_cbc(data.data() + 2, 256, aligned, false).data(), aligned.size());
    std::vector<uint8_t> out(n);
    // The same data goes through the cipher with a 64-bit and then a 192-bit key. Only whole
    // blocks of 8 bytes are processed, 129 of them for 1037 bytes, and the hex text covers just
    // those.
    for (int bits : {64, 192}) {
        EKDES des;
        EXPECT_EQ(ek_des_init(&des, data.data(), bits), 0);
        uint8_t iv[8] = {5};
        ek_des_crypt(&des, out.data(), data.data(), static_cast<int>(n / 8), iv, 0);
        (bits == 64 ? d.des : d.des3) = hex(out.data(), n / 8 * 8);
    }
    EKRC4 rc4;
    EXPECT_EQ(ek_rc4_init(&rc4, data.data(), 128), 0);
    ek_rc4_crypt(&rc4, out.data(), data.data(), static_cast<int>(n));
    d.rc4 = hex(out.data(), n);
    EKLFG lfg;
    // The seed comes from the first two bytes. Thread 1 has data starting 1, 4 and so uses 260.
    ek_lfg_init(&lfg, data[0] * 256u + data[1]);
    for (int i = 0; i < 100; ++i)
        d.lfg += std::to_string(ek_lfg_next(&lfg)) + " ";
    double normal[2];
    // Draws from the same generator state, so the two values also depend on the 100 numbers taken
    // before.
    ek_bmg_get(&lfg, normal);
    d.lfg += std::to_string(normal[0]) + " " + std::to_string(normal[1]);
    return d;
}

std::vector<uint8_t> data_for_thread(int t)
{
    // Length and contents both differ between threads, from 1000 bytes for thread 0 to 1259 for
    // thread 7, so a result leaking from one thread to another would not match.
    std::vector<uint8_t> data(static_cast<size_t>(1000 + 37 * t));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * (2 * t + 1) + t);
    return data;
}

TEST(Concurrency, HashesAndCiphersOnPerThreadContexts)
{
    Digests expected[thread_count];
    for (int t = 0; t < thread_count; ++t)
        expected[t] = digests_of(data_for_thread(t));
    std::atomic<int> mismatches{0};
    run_together([&](int t) {
        const std::vector<uint8_t> data = data_for_thread(t);
        for (int round = 0; round < 10; ++round)
            mismatches += !(digests_of(data) == expected[t]);
    });
    EXPECT_EQ(mismatches.load(), 0);
}

// Expressions with random(), whose state is the expression's own variable.
std::string evaluate_expressions(int t)
{
    const char *const names[] = {"x", "t", nullptr};
    const double values[] = {1.5, static_cast<double>(t)};
    std::string out;
    EKExpr *expr = nullptr;
    // Each evaluation first stores t * 7 + 1 in variable 0, which random(0) then uses as its
    // state; thread 2 starts from 15. The order of names must match the order of values.
    if (ek_expr_parse(&expr, "st(0, t*7+1); random(0)*x + sin(t) + 2^t", names, nullptr, nullptr, nullptr, nullptr, 0,
                      nullptr) < 0)
        return "parse error";
    for (int i = 0; i < 50; ++i)
        out += std::to_string(ek_expr_eval(expr, values, nullptr)) + " ";
    ek_expr_free(expr);
    double once = 0;
    if (ek_expr_parse_and_eval(&once, "gauss(t) + 1M/1k", names, values, nullptr, nullptr, nullptr,
                               nullptr, nullptr, 0, nullptr) >= 0)
        out += std::to_string(once);
    return out;
}

struct Options {
    const EKClass *cls;
    int number;
    double ratio;
    char *name;
};

// The constant "big" shares the unit "n" with "number", so it can be used in that option's value.
// The entry with a null name ends the table.
const EKOption option_table[] = {
    {"number", nullptr, offsetof(Options, number), EK_OPT_TYPE_INT, {.number = 3}, 0, 1000000, 0, "n"},
    {"big", nullptr, 0, EK_OPT_TYPE_CONST, {.number = 999}, 0, 0, 0, "n"},
    {"ratio", nullptr, offsetof(Options, ratio), EK_OPT_TYPE_DOUBLE, {.number = 0.5}, -1e9, 1e9, 0, nullptr},
    {"name", nullptr, offsetof(Options, name), EK_OPT_TYPE_STRING, {.text = "none"}, 0, 0, 0, nullptr},
    {nullptr, nullptr, 0, EK_OPT_TYPE_FLAGS, {.number = 0}, 0, 0, 0, nullptr},
};
const EKClass options_class = {"Options", ek_default_item_name, option_table, EKUTIL_VERSION_INT, 0, 0,
                               nullptr,   nullptr};

std::string apply_options(int t)
{
    Options obj{&options_class, 0, 0, nullptr};
    ek_opt_set_defaults(&obj);
    // For thread 1 the text is "number=big-1:ratio=1/4+PI:name=thread1", which gives 999 - 1 = 998
    // and 0.25 + 3.141593 = 3.391593.
    const std::string text = "number=big-" + std::to_string(t) + ":ratio=" + std::to_string(t) +
                             "/4+PI:name=thread" + std::to_string(t);
    std::string out = std::to_string(ek_set_options_string(&obj, text.c_str(), "=", ":")) + " ";
    for (const char *name : {"number", "ratio", "name"}) {
        // Starts as null so that the ek_free below has a defined argument even when the lookup
        // fails.
        char *value = nullptr;
        if (ek_opt_get(&obj, name, 0, &value) >= 0)
            out += std::string(value) + " ";
        ek_free(value);
    }
    ek_opt_free(&obj);
    return out;
}

std::string parse_times()
{
    std::string out;
    for (const char *text : {"2000-01-01 00:00:00Z", "2021-06-30T23:59:59.5Z", "1999-12-31 12:00:00", "20:15:30",
                             "-01:02:03.25", "12345.678"}) {
        int64_t value = 0;
        // A leading minus, or no minus at all, marks a duration. "2000-01-01 00:00:00Z" has its
        // first minus further in and is parsed as a date.
        const int duration = text[0] == '-' || std::strchr(text, '-') == nullptr;
        out += std::to_string(ek_parse_time(&value, text, duration)) + ":" + std::to_string(value) + " ";
    }
    return out;
}

TEST(Concurrency, ExpressionsOptionsAndTimeParsingOnPerThreadState)
{
    std::string expected[thread_count][3];
    for (int t = 0; t < thread_count; ++t) {
        expected[t][0] = evaluate_expressions(t);
        expected[t][1] = apply_options(t);
        expected[t][2] = parse_times();
    }
    // Pins one result to a literal, so an error common to the single-threaded and threaded runs is
    // noticed. The leading 3 is the value returned for the three options in the text.
    EXPECT_EQ(expected[1][1], "3 998 3.391593 thread1 ");
    std::atomic<int> mismatches{0};
    run_together([&](int t) {
        for (int round = 0; round < 20; ++round) {
            mismatches += evaluate_expressions(t) != expected[t][0];
            mismatches += apply_options(t) != expected[t][1];
            mismatches += parse_times() != expected[t][2];
        }
    });
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(Concurrency, RandomSeedsAndTemporaryFiles)
{
    constexpr int files_per_thread = 20;
    std::vector<std::string> names[thread_count];
    uint32_t seeds[thread_count][4];
    run_together([&](int t) {
        for (uint32_t &seed : seeds[t])
            seed = ek_get_random_seed();
        for (int i = 0; i < files_per_thread; ++i) {
            char *name = nullptr;
            const int fd = ek_tempfile("ek_concurrency", &name, 0, nullptr);
            if (fd >= 0) {
                // Each thread appends only to its own list, so no lock is needed.
                names[t].push_back(name);
                close(fd);
            }
            ek_free(name);
        }
    });
    std::set<std::string> distinct;
    for (const auto &list : names)
        for (const std::string &name : list) {
            // The files stay on disk until all threads are done, so a name handed out twice would
            // have to come from two calls choosing the same one. Insertion then reports it as
            // already present.
            EXPECT_TRUE(distinct.insert(name).second) << "given twice: " << name;
            EXPECT_EQ(unlink(name.c_str()), 0) << name;
        }
    EXPECT_EQ(distinct.size(), size_t{thread_count} * files_per_thread);
    std::set<uint32_t> distinct_seeds;
    for (const auto &list : seeds)
        distinct_seeds.insert(std::begin(list), std::end(list));
    // Of the 32 seeds more than 8 must differ. Full distinctness is not demanded, since random
    // 32-bit values may coincide by chance.
    EXPECT_GT(distinct_seeds.size(), size_t{thread_count});
}

}  // namespace
