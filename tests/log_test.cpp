// Logging: level filter and adjustment, prefixes, repeats, control
// characters and colour, read back from the real standard error.

#include <gtest/gtest.h>

#include <fcntl.h>
#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ekutil/log.h"
#include "emulator.h"
#include "ekutil/version.h"
#include "internal/log_context.h"
#include "portable.h"
#if defined(_WIN32)
#include "platform/console.h"
#endif

namespace {

// Sends standard error to a temporary file while alive. On Windows the
// stream is switched to binary mode meanwhile: in its usual text mode the
// runtime writes each line feed as CR LF.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
#if defined(_WIN32)
        dir_ = portable::make_scratch_directory("ek_log_test_");
        fd_ = _open((dir_ + "/stderr").c_str(), _O_RDWR | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
        mode_ = _setmode(2, _O_BINARY);
#else
        char name[] = "/tmp/ek_log_testXXXXXX";
        fd_ = mkstemp(name);
        unlink(name);
#endif
        saved_ = dup(2);
        dup2(fd_, 2);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        close(fd_);
#if defined(_WIN32)
        _setmode(2, mode_);
        portable::remove_tree(dir_);
#endif
    }
    std::string text()
    {
        std::fflush(stderr);
        std::string out;
        char buf[4096];
        int n;
        lseek(fd_, 0, SEEK_SET);
        while ((n = static_cast<int>(read(fd_, buf, sizeof(buf)))) > 0)
            out.append(buf, static_cast<size_t>(n));
        return out;
    }

private:
    int fd_;
    int saved_;
#if defined(_WIN32)
    std::string dir_;
    int mode_;
#endif
};

const char *parent_item_name(void *)
{
    return "parent-item";
}

struct Context {
    const EKClass *cls;
    int32_t level_offset;
    void *parent;
};

constexpr EKClass make_class(const char *name, int32_t version, int32_t level_field, int32_t parent_field,
                             const char *(*item_name)(void *) = ek_default_item_name)
{
    return EKClass{name, item_name, nullptr, version, level_field, parent_field, nullptr, nullptr};
}

const EKClass child_class = make_class("Child", EKUTIL_VERSION_INT, offsetof(Context, level_offset),
                                       offsetof(Context, parent));
const EKClass parent_class = make_class("Parent", EKUTIL_VERSION_INT, 0, 0, parent_item_name);
const EKClass old_class = make_class("Old", 0x320F01, offsetof(Context, level_offset), 0);
const EKClass threshold_class = make_class("New", 0x320F02, offsetof(Context, level_offset), 0);

std::string address(const void *p)
{
    return portable::pointer_hex(p);
}

class Log : public ::testing::Test {
protected:
    void SetUp() override
    {
        ek_log_set_level(EK_LOG_INFO);
        ek_log_set_flags(0);
        ek_log_set_callback(ek_log_default_callback);
        // A fresh line and no remembered previous line for every test.
        ek_log(nullptr, EK_LOG_PANIC, "%s", "\n---reset---\n");
    }
    void TearDown() override
    {
        ek_log_set_level(EK_LOG_INFO);
        ek_log_set_flags(0);
        ek_log_set_callback(ek_log_default_callback);
    }
};

TEST_F(Log, LevelFilter)
{
    StderrCapture capture;
    ek_log(nullptr, 32, "at 32\n");
    ek_log(nullptr, 33, "at 33\n");
    ek_log(nullptr, 40, "at 40\n");
    ek_log_set_level(-1);
    ek_log(nullptr, 0, "at 0\n");
    ek_log(nullptr, -16, "at -16\n");
    EXPECT_EQ(capture.text(), "at 32\nat -16\n");
    EXPECT_EQ(ek_log_get_level(), -1);
}

TEST_F(Log, PrefixesWithParentAndLineStart)
{
    Context parent{&parent_class, 0, nullptr};
    Context child{&child_class, 0, &parent};
    Context orphan{&child_class, 0, nullptr};
    Context parent_without_class{nullptr, 0, nullptr};
    Context child_of_classless{&child_class, 0, &parent_without_class};
    Context classless{nullptr, 0, nullptr};
    StderrCapture capture;
    ek_log(&child, EK_LOG_ERROR, "value %d\n", 7);
    ek_log(&child, EK_LOG_ERROR, "a");
    ek_log(&child, EK_LOG_ERROR, "b\n");
    ek_log(&orphan, EK_LOG_ERROR, "alone\n");
    ek_log(&child_of_classless, EK_LOG_ERROR, "own only\n");
    ek_log(&classless, EK_LOG_ERROR, "no prefix\n");
    ek_log(nullptr, EK_LOG_ERROR, "null ctx\n");
    const std::string p = "[parent-item @ " + address(&parent) + "] ";
    const std::string c = "[Child @ " + address(&child) + "] ";
    EXPECT_EQ(capture.text(), p + c + "value 7\n" + p + c + "ab\n" + "[Child @ " + address(&orphan) +
                                  "] alone\n" + "[Child @ " + address(&child_of_classless) + "] own only\n" +
                                  "no prefix\nnull ctx\n");
}

TEST_F(Log, RepeatsCollapseOnlyWithTheFlag)
{
    Context ctx{&child_class, 0, nullptr};
    {
        StderrCapture capture;
        for (int i = 0; i < 3; ++i)
            ek_log(nullptr, EK_LOG_INFO, "same\n");
        EXPECT_EQ(capture.text(), "same\nsame\nsame\n");
    }
    ek_log_set_flags(EK_LOG_COLLAPSE_REPEATS);
    StderrCapture capture;
    for (int i = 0; i < 3; ++i)
        ek_log(nullptr, EK_LOG_INFO, "twice more\n");
    ek_log(&ctx, EK_LOG_INFO, "twice more\n");  // another prefix: not a repeat
    ek_log(nullptr, EK_LOG_INFO, "partial");    // pieces without a line feed always print
    ek_log(nullptr, EK_LOG_INFO, "partial");
    EXPECT_EQ(capture.text(), "twice more\n    Last message repeated 2 times\n[Child @ " + address(&ctx) +
                                  "] twice more\npartialpartial");
}

TEST_F(Log, ControlCharactersAreReplaced)
{
    StderrCapture capture;
    ek_log(nullptr, EK_LOG_ERROR, "esc\x1b[31m bell\x07 tab\t cr\r del\x7f hi\xc3\xa9 \x1f\x0e\x01\n");
    EXPECT_EQ(capture.text(), "esc?[31m bell? tab\t cr\r del\x7f hi\xc3\xa9 ???\n");
}

TEST_F(Log, NoColourReachesAFile)
{
    StderrCapture capture;
    for (int level : {EK_LOG_PANIC, EK_LOG_ERROR, EK_LOG_WARNING, EK_LOG_INFO})
        ek_log(nullptr, level, "level %d\n", level);
    const std::string text = capture.text();
    EXPECT_EQ(text.find('\033'), std::string::npos);
    EXPECT_EQ(text, "level 0\nlevel 16\nlevel 24\nlevel 32\n");
}

struct Received {
    void *ctx;
    int level;
    std::string text;
};
Received received;

void recording_callback(void *ctx, int level, const char *fmt, va_list args)
{
    char buf[256];
    std::vsnprintf(buf, sizeof(buf), fmt, args);
    received = {ctx, level, buf};
}

void vlog_through(void *ctx, int level, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    ek_vlog(ctx, level, fmt, args);
    va_end(args);
}

TEST_F(Log, LevelAdjustmentFromTheContext)
{
    ek_log_set_callback(recording_callback);
    Context ctx{&child_class, 8, nullptr};
    ek_log(&ctx, 16, "x%d", 1);
    EXPECT_EQ(received.level, 24);
    EXPECT_EQ(received.text, "x1");
    EXPECT_EQ(received.ctx, &ctx);
    ek_log(&ctx, 0, "x");
    EXPECT_EQ(received.level, 0);  // below the fatal level: not adjusted
    ek_log(&ctx, 8, "x");
    EXPECT_EQ(received.level, 16);
    vlog_through(&ctx, 16, "v");
    EXPECT_EQ(received.level, 16);  // ek_vlog never adjusts

    Context old{&old_class, 8, nullptr};
    ek_log(&old, 16, "x");
    EXPECT_EQ(received.level, 16);
    Context threshold{&threshold_class, 8, nullptr};
    ek_log(&threshold, 16, "x");
    EXPECT_EQ(received.level, 24);

    // Callbacks receive every level: the filter is the default callback's.
    ek_log(nullptr, 1000, "quiet");
    EXPECT_EQ(received.level, 1000);
}

TEST_F(Log, NullCallbackFallsBackToTheDefault)
{
    ek_log_set_callback(nullptr);
    StderrCapture capture;
    ek_log(nullptr, EK_LOG_ERROR, "kept\n");
    vlog_through(nullptr, EK_LOG_ERROR, "kept too\n");
    EXPECT_EQ(capture.text(), "kept\nkept too\n");
}

std::string format_line(void *ctx, int size, int *start, const char *fmt, ...)
{
    char line[256];
    std::memset(line, 'z', sizeof(line));
    va_list args;
    va_start(args, fmt);
    ek_log_format_line(ctx, 0, fmt, args, line, size, start);
    va_end(args);
    return line;
}

TEST_F(Log, FormatLineBoundsAndIndicator)
{
    Context ctx{&child_class, 0, nullptr};
    int start = 1;
    EXPECT_EQ(format_line(&ctx, 256, &start, "hello\n"), "[Child @ " + address(&ctx) + "] hello\n");
    EXPECT_EQ(start, 1);
    start = 0;
    EXPECT_EQ(format_line(&ctx, 256, &start, "mid"), "mid");
    EXPECT_EQ(start, 0);
    start = 1;
    // The prefix alone is 9 + 16 + 2 characters (9 + 8 + 2 on 32-bit
    // targets); truncation keeps 19.
    EXPECT_EQ(format_line(&ctx, 20, &start, "lost line feed\n"), ("[Child @ " + address(&ctx) + "] ").substr(0, 19));
    EXPECT_EQ(start, 0);
    start = 1;
    EXPECT_EQ(format_line(nullptr, 256, &start, "%s", ""), "");
    EXPECT_EQ(start, 0);
}

TEST_F(Log, LongLinesAreTruncatedTo1023Characters)
{
    StderrCapture capture;
    std::string big(3000, 'w');
    ek_log(nullptr, EK_LOG_ERROR, "%s\n", big.c_str());
    ek_log(nullptr, EK_LOG_ERROR, "next\n");  // continues the cut line, no new prefix
    EXPECT_EQ(capture.text(), std::string(1023, 'w') + "next\n");
}

TEST_F(Log, PrefixAndMessageAreCutAsOneLine)
{
    StderrCapture capture;
    Context ctx{&child_class, 0, nullptr};
    const std::string big(3000, 'w');
    ek_log(&ctx, EK_LOG_ERROR, "%s\n", big.c_str());
    ek_log(&ctx, EK_LOG_ERROR, "next\n");  // the cut line lost its line feed: no prefix
    EXPECT_EQ(capture.text(), ("[Child @ " + address(&ctx) + "] " + big).substr(0, 1023) + "next\n");
}

const char *logging_item_name(void *)
{
    ek_log(nullptr, EK_LOG_ERROR, "naming\n");
    return "named";
}

TEST_F(Log, ItemNameMayLogWhileItsPrefixIsWritten)
{
    // The default callback keeps its lock only around its own work, never
    // around a class's code: this would otherwise wait for itself.
    StderrCapture capture;
    const EKClass logging_class = make_class("Logging", EKUTIL_VERSION_INT, 0, 0, logging_item_name);
    Context ctx{&logging_class, 0, nullptr};
    ek_log(&ctx, EK_LOG_ERROR, "message\n");
    EXPECT_EQ(capture.text(), "naming\n[named @ " + address(&ctx) + "] message\n");
}

TEST_F(Log, StackHeldContextUsesTheCallersParentAndOffset)
{
    static const EKClass file_class = ek::log_context_class("FILE");
    Context caller{&child_class, 0, nullptr};
    ek::LogContext local{&file_class, 8, &caller};
    EXPECT_STREQ(ek_default_item_name(&local), "FILE");
    ek_log_set_callback(recording_callback);
    ek_log(&local, EK_LOG_ERROR, "x");
    EXPECT_EQ(received.level, EK_LOG_WARNING);
    ek_log_set_callback(ek_log_default_callback);
    StderrCapture capture;
    ek_log(&local, EK_LOG_PANIC, "mapped\n");
    EXPECT_EQ(capture.text(), "[Child @ " + address(&caller) + "] [FILE @ " + address(&local) + "] mapped\n");
}

#if !defined(_WIN32)
// The logger decides once per process whether it colours, so each terminal
// case runs in a fresh copy of this program (a disabled test, selected by
// name) whose standard error is a pseudo-terminal. Returns what the terminal
// received.
std::string on_terminal(const std::string &body)
{
    int master;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        struct termios tio;
        tcgetattr(STDERR_FILENO, &tio);
        cfmakeraw(&tio);  // no newline translation
        tcsetattr(STDERR_FILENO, TCSANOW, &tio);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);  // the test runner's own report
        const std::string filter = "--gtest_filter=LogTerminalBody.DISABLED_" + body;
        std::vector<std::string> words = emulator::self_command();
        words.insert(words.end(), {filter, "--gtest_also_run_disabled_tests"});
        const std::vector<char *> argv = emulator::argv_of(words);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    std::string out;
    char buf[1024];
    ssize_t n;
    while ((n = read(master, buf, sizeof(buf))) > 0)
        out.append(buf, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << body;
    return out;
}

TEST(LogTerminalBody, DISABLED_Colours)
{
    unsetenv("NO_COLOR");
    unsetenv("EK_LOG_FORCE_NOCOLOR");
    ek_log(nullptr, EK_LOG_ERROR, "e\n");
    ek_log(nullptr, EK_LOG_WARNING, "w\n");
    ek_log(nullptr, EK_LOG_INFO, "i\n");
    ek_log_set_level(1000);
    for (int level : {48, 55, 56, 1000})
        ek_log(nullptr, level, "d%d\n", level);
    ek_log(nullptr, -5, "p\n");
    ek_log_set_flags(EK_LOG_COLLAPSE_REPEATS);
    for (int i = 0; i < 3; ++i)
        ek_log(nullptr, EK_LOG_INFO, "r\n");
    ek_log(nullptr, EK_LOG_INFO, "s\n");
}

void log_with_opt_out(const char *variable)
{
    unsetenv("NO_COLOR");
    unsetenv("EK_LOG_FORCE_NOCOLOR");
    setenv(variable, "", 1);  // an empty value counts
    ek_log(nullptr, EK_LOG_ERROR, "plain\n");
}

TEST(LogTerminalBody, DISABLED_NoColor) { log_with_opt_out("NO_COLOR"); }
TEST(LogTerminalBody, DISABLED_ForceNoColor) { log_with_opt_out("EK_LOG_FORCE_NOCOLOR"); }

TEST(LogTerminal, ColoursByBandAndRepeatCounter)
{
    const std::string red = "\033[91m", yellow = "\033[93m", grey = "\033[37m", green = "\033[92m",
                      reset = "\033[0m";
    EXPECT_EQ(on_terminal("Colours"),
              red + "e\n" + reset + yellow + "w\n" + reset + grey + "i\n" + reset + green + "d48\n" + reset + green +
                  "d55\n" + reset + green + "d56\n" + reset + green + "d1000\n" + reset + red + "p\n" + reset + grey +
                  "r\n" + reset + "    Last message repeated 1 times\r" + "    Last message repeated 2 times\r" +
                  "    Last message repeated 2 times\n" + grey + "s\n" + reset);
}

TEST(LogTerminal, OptOutVariablesDisableColour)
{
    EXPECT_EQ(on_terminal("NoColor"), "plain\n");
    EXPECT_EQ(on_terminal("ForceNoColor"), "plain\n");
}

#else
TEST(LogTerminal, ColoursByBandAndRepeatCounter)
{
    GTEST_SKIP() << "Windows has no pseudo-terminal: LogConsole checks the colours on a console";
}

// Windows has no pseudo-terminal; the colours are console attributes. The
// logger decides once per process whether it colours, so each case runs in a
// fresh copy of this program (a disabled test, selected by name) whose
// console is a substitute that records the attribute calls, and checks them
// itself; the parent sees its exit status.
int run_console_body(const std::string &body, const char *environment_entry)
{
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof(program));
    const std::string filter = "--gtest_filter=LogConsoleBody.DISABLED_" + body;
    const char *args[] = {program, filter.c_str(), "--gtest_also_run_disabled_tests", nullptr};
    // The variables of this process, less the two opt-outs, plus the one given.
    std::vector<std::string> entries;
    for (char **e = _environ; *e; ++e)
        if (std::strncmp(*e, "NO_COLOR=", 9) && std::strncmp(*e, "EK_LOG_FORCE_NOCOLOR=", 21))
            entries.push_back(*e);
    if (environment_entry)
        entries.push_back(environment_entry);
    std::vector<const char *> env;
    for (const std::string &entry : entries)
        env.push_back(entry.c_str());
    env.push_back(nullptr);
    std::fflush(nullptr);
    return static_cast<int>(_spawnve(_P_WAIT, program, args, env.data()));
}

struct ConsoleCall {
    char what;  // 'g' attributes read, 's' attributes set
    unsigned attributes;
};
std::vector<ConsoleCall> console_calls;
int substitute_handle;

// A console with a blue background behind light grey text.
constexpr ek::platform::ConsoleAttribute console_attributes = 0x17;

const ek::platform::ConsoleCalls substitute_console{
    [] { return static_cast<void *>(&substitute_handle); },
    [](void *console, ek::platform::ConsoleAttribute *attributes) {
        EXPECT_EQ(console, &substitute_handle);
        console_calls.push_back({'g', console_attributes});
        *attributes = console_attributes;
        return true;
    },
    [](void *console, ek::platform::ConsoleAttribute attributes) {
        EXPECT_EQ(console, &substitute_handle);
        console_calls.push_back({'s', attributes});
        return true;
    },
    [] { return true; },
};

TEST(LogConsoleBody, DISABLED_Colours)
{
    ek::platform::set_console_calls(&substitute_console);
    ek_log_set_level(1000);
    const int levels[] = {EK_LOG_ERROR, EK_LOG_WARNING, EK_LOG_INFO, 48, 55, 56, 1000, -5, 0, 8, 23, 31, 47};
    const unsigned colours[] = {12, 14, 7, 10, 10, 10, 10, 12, 12, 12, 12, 14, 7};
    for (int level : levels)
        ek_log(nullptr, level, "level %d\n", level);
    ek::platform::set_console_calls(nullptr);
    // The attributes are read once; each message sets its band's colour over
    // the console's background and then restores what was there.
    ASSERT_EQ(console_calls.size(), 1 + 2 * std::size(levels));
    EXPECT_EQ(console_calls[0].what, 'g');
    for (size_t i = 0; i < std::size(levels); ++i) {
        EXPECT_EQ(console_calls[1 + 2 * i].what, 's');
        EXPECT_EQ(console_calls[1 + 2 * i].attributes, colours[i] | 0x10) << levels[i];
        EXPECT_EQ(console_calls[2 + 2 * i].attributes, console_attributes) << levels[i];
    }
}

TEST(LogConsoleBody, DISABLED_OptedOut)
{
    ek::platform::set_console_calls(&substitute_console);
    ek_log(nullptr, EK_LOG_ERROR, "plain\n");
    ek::platform::set_console_calls(nullptr);
    EXPECT_TRUE(console_calls.empty());
}

TEST(LogConsole, ColoursByBand)
{
    EXPECT_EQ(run_console_body("Colours", nullptr), 0);
}

TEST(LogConsole, OptOutVariablesDisableColour)
{
    // An empty value counts; it can only reach a program from its parent,
    // as the runtime's own environment calls treat it as a removal.
    EXPECT_EQ(run_console_body("OptedOut", "NO_COLOR="), 0);
    EXPECT_EQ(run_console_body("OptedOut", "EK_LOG_FORCE_NOCOLOR=x"), 0);
}
#endif

}  // namespace
