// The ekutil command-line tool, run end to end as a user runs it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator.h"
#include "peer.h"
#include "portable.h"

namespace {

// Starts the command-line program as a child process and compares its exit status, standard output
// and standard error with fixed texts, with digests and encodings computed by the peer functions
// and, where the machine has them, with the output of the system's own tools. The fixture gives a
// test its own scratch directory. run() and sh() both go through run_program(), which feeds
// standard input from a file there and collects the two outputs in files that the next run
// overwrites, so runs follow one another and never overlap. Helpers in front of the tests read the
// tool's help texts, so that the listed commands and options drive further checks.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, so callers for whom that would hide a
// failure check that the text is not empty.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held. The stream is closed on return, so a program started next sees the
// whole content.
void spit(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// The line the machine's <algo>sum writes for a file of data named name,
// from libcrypto's digest ("md5", "sha1", "sha224", "sha256").
std::string digest_line(const std::string &algo, const std::string &data, const std::string &name)
{
    // The library wants the name in capitals, while the callers use the lower-case form the tool
    // takes.
    std::string upper = algo;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string line;
    for (const uint8_t byte : peer::digest(upper.c_str(), data)) {
        // Two digits and the terminator that snprintf writes.
        char digits[3];
        std::snprintf(digits, sizeof(digits), "%02x", byte);
        line += digits;
    }
    // Two blanks part the digest from the name, the separator of the checksum tools' plain lines.
    return line + "  " + name + "\n";
}

// What the machine's base64 writes for data, from libcrypto's encoding: lines
// of 76 characters, or one line without a line feed for -w 0.
std::string base64_text(const std::string &data, bool wrapped = true)
{
    const std::string flat = peer::base64(data);
    if (!wrapped)
        return flat;
    std::string text;
    // 57 bytes encode to 76 characters and so fill exactly one line. Empty data gives no line at
    // all, not an empty one.
    for (size_t at = 0; at < flat.size(); at += 76)
        text += flat.substr(at, 76) + "\n";
    return text;
}

// Where a run takes place: its working directory and where its standard
// output goes (a file of the fixture by default).
struct Where {
    // Empty leaves the program in the directory of the test process.
    std::string cwd;
    // When this is set, the output goes there and Result::out stays empty.
    std::string stdout_path;
};

// Why the machine's own programs (a POSIX shell, the checksum tools and
// base64 of coreutils, bash, groff) are not there to compare with, or null
// where they are.
const char *no_machine_tools()
{
#if defined(_WIN32)
    return "Windows has no POSIX shell and no coreutils to compare with";
#else
    return nullptr;
#endif
}

// The device that takes every write.
#if defined(_WIN32)
const char *const null_device = "NUL";
#else
const char *const null_device = "/dev/null";
#endif

// googletest builds a fresh fixture for each test, so tests do not see one another's files.
// Programs are started through run() for the tool and sh() for the machine's shell.
class Tool : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = portable::make_scratch_directory("ek_tool_test_");
        // Fatal, so the test body does not run: with an empty directory path() would name files in
        // the root of the file system.
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { portable::remove_tree(dir_); }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // The tool by a name valid from any working directory: on Windows a path
    // without a drive is taken on the drive of the current directory.
    static const std::string &tool()
    {
        // Resolved once, on first use, and kept as an absolute path, because the tests start the
        // tool from other directories, where a relative name would lead elsewhere.
        static const std::string program = std::filesystem::absolute(EK_TEST_TOOL).string();
        return program;
    }

#if defined(_WIN32)
    // An argument as the runtime of the started program splits its command
    // line: quoted when it holds a blank or is empty, with backslashes
    // doubled before a quote.
    static std::string quoted(const std::string &arg)
    {
        // Backslashes alone need no treatment: they have a special meaning only in front of a
        // quote.
        if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
            return arg;
        std::string q = "\"";
        // Backslashes are counted and held back, since how many must be written depends on the
        // character after them.
        size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Before a quote the n held backslashes are doubled and one more escapes the quote:
            // a\"b needs three backslashes and then the quote. Before other characters they are
            // written as they are.
            q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            backslashes = 0;
            q += c;
        }
        // The closing quote follows, so trailing backslashes are doubled too; otherwise the last
        // one would escape it and the next argument would be joined to this one.
        q.append(2 * backslashes, '\\');
        return q + "\"";
    }

    // Runs program with args, standard input from stdin_data: this process's
    // standard descriptors (and its working directory) are the child's while
    // it starts.
    Result run_program(const std::string &program, const std::vector<std::string> &args,
                       const std::string &stdin_data, const Where &where)
    {
        const std::string in_path = path(".stdin"), err_path = path(".stderr");
        const std::string out_path = where.stdout_path.empty() ? path(".stdout") : where.stdout_path;
        spit(in_path, stdin_data);
        const int write_flags = _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT;
        // These descriptors are opened as not inheritable: the child gets just the duplicates
        // placed on 0, 1 and 2 below.
        const int files[3] = {_open(in_path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT),
                              _open(out_path.c_str(), write_flags, _S_IREAD | _S_IWRITE),
                              _open(err_path.c_str(), write_flags, _S_IREAD | _S_IWRITE)};
        std::vector<std::string> words{quoted(program)};
        for (const std::string &a : args)
            words.push_back(quoted(a));
        // The pointers lead into words, which must be complete by now: adding to it later could
        // move the strings.
        std::vector<const char *> argv;
        for (const std::string &w : words)
            argv.push_back(w.c_str());
        argv.push_back(nullptr);
        // Text still buffered in this process would otherwise be written after the switch and end
        // up in the child's output file.
        std::fflush(nullptr);
        int saved[3];
        for (int fd = 0; fd < 3; ++fd) {
            // Not fatal, because a fatal assertion needs a function that returns nothing.
            EXPECT_GE(files[fd], 0) << fd;
            saved[fd] = _dup(fd);
            _dup2(files[fd], fd);
        }
        const std::filesystem::path previous_cwd = std::filesystem::current_path();
        // True only if a change was asked for and succeeded. If it failed, the program is not
        // started and the status stays 126.
        const bool moved = !where.cwd.empty() && _chdir(where.cwd.c_str()) == 0;
        intptr_t status = 126;
        if (where.cwd.empty() || moved) {
            // Under wine the creation of a process now and then fails outright
            // (-1 with EINVAL) before the program runs at all; that says
            // nothing of the program, so the start is tried again.
            for (int attempt = 0; attempt < 5; ++attempt) {
                errno = 0;
                // A program may itself end with -1, so the return value alone does not tell a
                // failed start; errno, cleared just before, does.
                status = _spawnv(_P_WAIT, program.c_str(), argv.data());
                if (status != -1 || errno == 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        // Back to the old directory at once, since the change applies to the whole test process.
        if (moved)
            std::filesystem::current_path(previous_cwd);
        // The saved descriptors return to their places before the output files are read and before
        // the test framework prints again. Both sets are closed, so repeated runs do not use up
        // descriptors.
        for (int fd = 0; fd < 3; ++fd) {
            _dup2(saved[fd], fd);
            _close(saved[fd]);
            _close(files[fd]);
        }
        return {static_cast<int>(status), where.stdout_path.empty() ? slurp(out_path) : std::string(),
                slurp(err_path)};
    }
#else
    // Runs program with args, standard input from stdin_data.
    Result run_program(const std::string &program, const std::vector<std::string> &args,
                       const std::string &stdin_data, const Where &where)
    {
        const std::string in_path = path(".stdin"), err_path = path(".stderr");
        const std::string out_path = where.stdout_path.empty() ? path(".stdout") : where.stdout_path;
        spit(in_path, stdin_data);
        // The parent needs no changes of its own: redirection and change of directory happen in
        // the child, after the fork.
        const pid_t pid = fork();
        if (pid == 0) {
            // The files are opened before the change of directory, so their paths are taken from
            // the directory of the test process.
            const int in = open(in_path.c_str(), O_RDONLY);
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            // 126 stands for a directory that cannot be entered and, below, 127 for a program that
            // cannot be started, as in a shell. _exit leaves without flushing the output buffers
            // copied from the parent, which would otherwise be written twice.
            if (!where.cwd.empty() && chdir(where.cwd.c_str()) != 0)
                _exit(126);
            // Only the tool under test is started through the emulator helper; the shell and the
            // other system programs run directly.
            std::vector<std::string> words =
                program == tool() ? emulator::command(program) : std::vector<std::string>{program};
            words.insert(words.end(), args.begin(), args.end());
            const std::vector<char *> argv = emulator::argv_of(words);
            // Returns only on failure, which is why the exit behind it has no condition.
            execvp(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal has no exit status and is reported as -1, a value no normal
        // exit gives here, so a crash cannot pass for an error code.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                where.stdout_path.empty() ? slurp(out_path) : std::string(), slurp(err_path)};
    }
#endif

    Result run(const std::vector<std::string> &args, const std::string &stdin_data = "", const Where &where = {})
    {
        return run_program(tool(), args, stdin_data, where);
    }

    // A shell command line, for the machine's own tools, in the C locale.
    Result sh(const std::string &command, const std::string &stdin_data = "", const Where &where = {})
    {
        // The locale is exported, so the programs the shell starts also print untranslated
        // messages, and file name patterns expand in byte order.
        return run_program("/bin/sh", {"-c", "LC_ALL=C; export LC_ALL; " + command}, stdin_data, where);
    }

    // Output of a shell command (for the machine's own tools).
    std::string shell(const std::string &command) { return sh(command).out; }

    std::string dir_;
};

TEST_F(Tool, VersionHelpAndUsageErrors)
{
    Result r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "ekutil 51.39.100\n");

    r = run({"help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("info"), std::string::npos);

    r = run({"help", "info"});
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the text begins with the usage line.
    EXPECT_EQ(r.out.rfind("usage: ekutil info", 0), 0u);

    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{}, {"nonsense"}, {"--bogus", "info"}, {"help", "nonsense"}, {"-v"},
          {"--loglevel", "loud", "info"}, {"--cpuflags", "warp", "info"}, {"info", "extra"}}) {
        r = run(bad);
        // Status 2 is kept for a command line the tool does not accept; failures during the work
        // give 1. The first list is empty and has no element to name.
        EXPECT_EQ(r.status, 2) << (bad.empty() ? "(none)" : bad[0]);
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(r.err.empty());
    }
}

// The command names, as the tool's own usage lists them.
std::vector<std::string> command_names(const std::string &usage)
{
    std::vector<std::string> names;
    // The heading with its two line feeds is 11 characters long. The line feed in front keeps the
    // word from matching in the middle of a line.
    std::istringstream lines(usage.substr(usage.find("\ncommands:\n") + 11));
    // A blank line ends the list. A name starts after two blanks of indent and reaches to the next
    // blank.
    for (std::string line; std::getline(lines, line) && !line.empty();)
        names.push_back(line.substr(2, line.find(' ', 2) - 2));
    return names;
}

TEST_F(Tool, EveryCommandHasHelp)
{
    const Result usage = run({"help"});
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(run({"--help"}).out, usage.out);
    EXPECT_EQ(run({"-h"}).out, usage.out);
    const std::vector<std::string> names = command_names(usage.out);
    // A new command changes this number, and the manual page and the completion have to follow, as
    // a later test shows.
    ASSERT_EQ(names.size(), 11u) << usage.out;
    for (const std::string &name : names) {
        const Result help = run({"help", name});
        EXPECT_EQ(help.status, 0) << name;
        EXPECT_EQ(help.out.rfind("usage: ekutil " + name, 0), 0u) << name;
        EXPECT_NE(help.out.find("  -h, --help"), std::string::npos) << name;
        // Anywhere among the arguments, and before anything is done.
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{name, "--help"}, {name, "-h"}, {name, "--he"}, {name, "x", "y", "--help"}}) {
            // "--he" is an accepted abbreviation. "x" and "y" are no useful operands, so equal
            // output shows that help is answered before operands are looked at.
            const Result r = run(args);
            EXPECT_EQ(r.status, 0) << name << " " << args.back();
            EXPECT_EQ(r.out, help.out) << name << " " << args.back();
            EXPECT_EQ(r.err, "") << name << " " << args.back();
        }
    }
}

// The long options a help text lists, "--name=" for those with an argument.
std::set<std::string> long_options(const std::string &help)
{
    // A set, so the order of the options in the help does not matter when it is compared with the
    // completion.
    std::set<std::string> options;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // "  -x, --name=ARG  ..." or "      --name  ...": an option line.
        size_t at = line.find_first_not_of(' ');
        if (at == 0 || at == std::string::npos || line[at] != '-')
            continue;
        // A short form comes first: in "  -w, --wrap=COLS" the position moves 4 on, to "--wrap". A
        // line with a short form alone lists no long option and is passed over.
        if (line.compare(at, 2, "--") != 0) {
            if (line.compare(at + 2, 2, ", ") != 0)
                continue;
            at += 4;
        }
        if (line.compare(at, 2, "--") != 0)
            continue;
        // If the name ends the line, the search finds nothing and the line's length is used
        // instead. The '=' is kept as a mark that the option takes an argument, so the line above
        // yields "--wrap=".
        const size_t end = std::min(line.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2), line.size());
        options.insert(line.substr(at, end - at) + (end < line.size() && line[end] == '=' ? "=" : ""));
    }
    return options;
}

// The manual page and the completion describe what the tool's help lists.
TEST_F(Tool, ManualAndCompletionCoverEveryCommand)
{
    // Both files are found through the source directory fixed at build time, so the test does not
    // depend on where it is started.
    const std::string manual_path = std::string(EK_TEST_SOURCE_DIR) + "/tools/ekutil.1";
    const std::string completion_path = std::string(EK_TEST_SOURCE_DIR) + "/tools/ekutil.bash";
    const std::string manual = slurp(manual_path);
    ASSERT_FALSE(manual.empty());
    for (const char *section : {".SH NAME\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH OPTIONS\n",
                                ".SH \"EXIT STATUS\"\n", ".SH EXAMPLES\n", ".SH \"SEE ALSO\"\n"})
        EXPECT_NE(manual.find(section), std::string::npos) << section;
    const bool machine_tools = !no_machine_tools();
    // groff is not part of every system, so the check of the page's markup runs only where it is
    // installed.
    if (machine_tools && access("/usr/bin/groff", X_OK) == 0) {
        const Result lint = sh("groff -man -ww -z '" + manual_path + "'");
        EXPECT_EQ(lint.status, 0);
        EXPECT_EQ(lint.err, "");
    }

    // Turns lines into a set, so order and repeats do not count. Empty lines are dropped because
    // printf still prints one line feed when the completion offers nothing.
    const auto as_set = [](const std::string &lines) {
        std::set<std::string> words;
        std::istringstream in(lines);
        for (std::string word; std::getline(in, word);)
            if (!word.empty())
                words.insert(word);
        return words;
    };
    // What the completion offers for the last of "ekutil WORDS...".
    const auto bash_complete = [&](const std::string &words) {
        // Does by hand what bash does on a press of the tab key: it sets the words and the index
        // of the last one, calls the function and prints what it left in COMPREPLY. For "sum ''"
        // the words are ekutil, sum and an empty one, so the index is 2.
        const Result r = run_program("/bin/bash", {"-c", "source '" + completion_path + "'; COMP_WORDS=(ekutil " +
                                                             words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                                                             "_ekutil; printf '%s\\n' \"${COMPREPLY[@]}\""},
                                     "", {});
        EXPECT_EQ(r.err, "") << words;
        return as_set(r.out);
    };

    const std::string usage = run({"help"}).out;
    const std::vector<std::string> names = command_names(usage);
    if (machine_tools) {
        // An empty first word offers the commands, and "--" the options of the tool itself.
        EXPECT_EQ(bash_complete("''"), std::set<std::string>(names.begin(), names.end()));
        EXPECT_EQ(bash_complete("--"), long_options(usage));
    }
    for (const std::string &name : names) {
        const std::string help = run({"help", name}).out;
        // The heading of a command is either its bare name or a quoted text that begins with the
        // name and a blank.
        EXPECT_TRUE(manual.find(".SS " + name + "\n") != std::string::npos ||
                    manual.find(".SS \"" + name + " ") != std::string::npos)
            << name;
        const std::set<std::string> options = long_options(help);
        // Taken by copy, because the '=' is removed before the search in the manual.
        for (std::string option : options) {
            if (option.back() == '=')
                option.pop_back();
            std::string roff;
            // The page writes a hyphen as a backslash and a hyphen, so "--wrap" has to be searched
            // for as "\-\-wrap".
            for (const char c : option)
                roff += c == '-' ? "\\-" : std::string(1, c);
            EXPECT_NE(manual.find(roff), std::string::npos) << name << " " << option;
        }
        if (machine_tools) {
            // The '=' stays on both sides here: the completion must offer "--name=" for an option
            // with an argument.
            EXPECT_EQ(bash_complete(name + " --"), options) << name;
        }
    }
    // Placed after the loop, so that the manual page is still checked where the machine's tools
    // are missing.
    if (!machine_tools)
        GTEST_SKIP() << "the manual page was checked; the completion needs bash and the lint groff: "
                     << no_machine_tools();
    EXPECT_EQ(bash_complete("sum ''"),
              (std::set<std::string>{"md5", "sha1", "sha224", "sha256", "crc32", "adler32"}));
    // The completion has to step over a leading option and its argument to find the command.
    EXPECT_EQ(bash_complete("-v debug parse ''"),
              (std::set<std::string>{"size", "rate", "ratio", "color", "time", "duration", "layout", "timecode"}));
    // bash treats '=' as a word of its own when it splits the line, so the value is the third word
    // after the tool's name.
    EXPECT_EQ(bash_complete("--loglevel = de"), std::set<std::string>{"debug"});
}

TEST_F(Tool, UsageErrorsNameTheOption)
{
    // The table covers errors of the option parser, errors of single commands and errors in front
    // of a command. The hint names the command if one was recognised and the tool alone otherwise.
    const struct {
        std::vector<std::string> args;
        const char *message;  // the first line; a hint to the help follows
        const char *help_of;  // the command of that hint, "" for the tool's own
    } cases[] = {
        {{"base64", "-x"}, "ekutil: base64: invalid option -- 'x'", "base64"},
        {{"base64", "-dx"}, "ekutil: base64: invalid option -- 'x'", "base64"},
        {{"base64", "--bogus"}, "ekutil: base64: unrecognized option '--bogus'", "base64"},
        {{"base64", "--bogus=1"}, "ekutil: base64: unrecognized option '--bogus=1'", "base64"},
        {{"base64", "-w"}, "ekutil: base64: option requires an argument -- 'w'", "base64"},
        {{"base64", "--wrap"}, "ekutil: base64: option '--wrap' requires an argument", "base64"},
        {{"base64", "--decode=1"}, "ekutil: base64: option '--decode' doesn't allow an argument", "base64"},
        {{"base64", "-w", "-1"}, "ekutil: base64: invalid wrap size: '-1'", "base64"},
        {{"base64", "a", "b"}, "ekutil: base64: extra operand 'b'", "base64"},
        {{"sum", "md5", "--s"}, "ekutil: sum: option '--s' is ambiguous; possibilities: '--status' '--strict'",
         "sum"},
        {{"sum", "md5", "--quiet"}, "ekutil: sum: the --quiet option is meaningful only when verifying checksums",
         "sum"},
        {{"sum", "md4"}, "ekutil: sum: unknown algorithm 'md4' (md5, sha1, sha224, sha256, crc32 or adler32)", "sum"},
        {{"eval", "-x"}, "ekutil: eval: invalid option -- 'x'", "eval"},
        {{"eval", "--", "1", "2"}, "ekutil: eval: constant '2' is not NAME=VALUE", "eval"},
        {{"parse", "size", "1x1", "--rate", "25"}, "ekutil: parse: --rate goes with the timecode kind only", "parse"},
        {{"lzo1x", "-d", "--size", "-1"}, "ekutil: lzo1x: invalid size: '-1' (the decoded size in bytes)", "lzo1x"},
        {{"info", "extra"}, "ekutil: info: extra operand 'extra'", "info"},
        {{"help", "nonsense"}, "ekutil: help: unknown command 'nonsense'", "help"},
        {{"nonsense"}, "ekutil: unknown command 'nonsense'", ""},
        {{"--bogus", "info"}, "ekutil: unrecognized option '--bogus'", ""},
        {{"-v"}, "ekutil: option requires an argument -- 'v'", ""},
        {{}, "ekutil: missing COMMAND", ""},
    };
    for (const auto &c : cases) {
        const Result r = run(c.args);
        const std::string hint = *c.help_of ? std::string("ekutil ") + c.help_of : "ekutil";
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.out, "") << c.message;
        // The whole of standard error is compared, so an additional line would fail as well.
        EXPECT_EQ(r.err, std::string(c.message) + "\nTry '" + hint + " --help' for more information.\n");
    }

    // The parser's words are those of the machine's own tools.
    if (no_machine_tools())
        GTEST_SKIP() << "the messages were checked; comparing their words: " << no_machine_tools();
    for (const std::vector<std::string> &args : {std::vector<std::string>{"base64", "-x"}, {"base64", "--bogus=1"},
                                                 {"base64", "-w"}, {"base64", "--wrap"}, {"base64", "--decode=1"},
                                                 {"md5sum", "--s"}}) {
        const std::string tool = args[0];
        // "md5" is the algorithm for sum and a mere file name for base64. It does no harm there,
        // because the faulty option is reported before a file is opened.
        const std::string ours = run({tool == "md5sum" ? "sum" : tool, "md5", args[1]}).err;
        const std::string theirs = sh(tool + " " + args[1] + " </dev/null").err;
        ASSERT_NE(theirs.find('\n'), std::string::npos) << tool;
        // Compares the first lines without their prefixes. The search starts at 8, behind "ekutil:
        // ", and so finds the colon after the command name; on the other side the name and ": "
        // are cut off. Both leave, for example, "invalid option -- 'x'".
        EXPECT_EQ(ours.substr(ours.find(": ", 8) + 2, ours.find('\n') - ours.find(": ", 8) - 2),
                  theirs.substr(tool.size() + 2, theirs.find('\n') - tool.size() - 2))
            << args[1];
    }
}

TEST_F(Tool, DoubleDashAndMixedOrder)
{
    // File names that look like options: without "--" they would be taken as -c and -d.
    spit(path("-c"), "data of a file named -c");
    spit(path("-d"), "hello");
    // Run inside the scratch directory, since a name with the directory in front would no longer
    // begin with a hyphen.
    const Where here{dir_, ""};
    Result r = run({"sum", "md5", "--", "-c"}, "", here);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, digest_line("md5", slurp(path("-c")), "-c"));
    if (!no_machine_tools()) {
        EXPECT_EQ(r.out, sh("md5sum -- -c", "", here).out);
    }
    r = run({"base64", "--", "-d"}, "", here);
    EXPECT_EQ(r.out, "aGVsbG8=\n");
    r = run({"base64", "-d", "--", "-"}, "aGVsbG8=");  // "-" after "--" is still standard input
    EXPECT_EQ(r.out, "hello");
    // After "--" the first operand is the expression -x, which with x=2 gives -2.
    EXPECT_EQ(run({"eval", "--", "-x", "x=2"}).out, "-2\n");
    EXPECT_EQ(run({"eval", "-2*3"}).out, "-6\n");  // a leading digit: a number, not an option
    // Durations are printed in microseconds, so -1 second is -1000000.
    EXPECT_EQ(run({"parse", "duration", "--", "-1"}).out, "-1000000\n");
    // Options may follow the operands; "--" ends them.
    EXPECT_EQ(run({"base64", "-", "-w", "4"}, "hello").out, "aGVs\nbG8=\n");
    // The same words as in the run above, but "--" turns "-w" into an operand, and base64 takes
    // just one.
    r = run({"base64", "--", "-", "-w", "4"}, "hello");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("extra operand '-w'"), std::string::npos);
}

TEST_F(Tool, LongAndShortFormsAgree)
{
    spit(path("data"), std::string(100, 'x') + "\x01\xfe\n");
    // Each group holds spellings of one and the same call: short, joined to its value, long,
    // abbreviated or in another order. The first is the reference for the others.
    const std::vector<std::vector<std::vector<std::string>>> groups = {
        {{"base64", "-w", "0", path("data")}, {"base64", "-w0", path("data")}, {"base64", "--wrap=0", path("data")},
         {"base64", "--wrap", "0", path("data")}, {"base64", "--wr=0", path("data")}},
        {{"base64", "-d"}, {"base64", "--decode"}, {"base64", "--dec"}, {"base64", "-di"},
         {"base64", "--ignore-garbage", "--decode"}},
        {{"parse", "timecode", "-r", "25", "00:00:01:05"}, {"parse", "timecode", "-r25", "00:00:01:05"},
         {"parse", "timecode", "--rate=25", "00:00:01:05"}, {"parse", "timecode", "00:00:01:05", "--rate", "25"}},
        {{"lzo1x", "-d", "-s", "0"}, {"lzo1x", "-d", "-s0"}, {"lzo1x", "--decode", "--size=0"},
         {"lzo1x", "-ds", "0"}},
        {{"-v", "quiet", "info"}, {"-vquiet", "info"}, {"--loglevel=quiet", "info"}, {"--log", "quiet", "info"}},
    };
    const std::string base64_text = "aGVsbG8=\n";
    for (const auto &group : groups) {
        // lzo1x gets a stream that decodes to nothing, which suits its size of 0. The length is
        // given because the bytes contain zeros, at which a plain literal would end. The other
        // commands get the base64 text, whether they read it or not.
        const std::string input = group[0][0] == "lzo1x" ? std::string("\x11\0\0", 3) : base64_text;
        const Result first = run(group[0], input);
        // The reference must succeed, or the group could agree on the same error and still pass.
        EXPECT_EQ(first.status, 0) << group[0][0] << first.err;
        for (const auto &args : group) {
            const Result r = run(args, input);
            EXPECT_EQ(r.status, first.status) << args[1];
            EXPECT_EQ(r.out, first.out) << args[1];
        }
    }
}

TEST_F(Tool, InfoReportsIdentityAndForcedFlags)
{
    Result r = run({"info"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("version: 51.39.100\n"), std::string::npos);
    // The number packs the version: 51 * 65536 + 39 * 256 + 100 = 3352420.
    EXPECT_NE(r.out.find("version_int: 3352420 (0x332764)\n"), std::string::npos);
    EXPECT_NE(r.out.find("license: LGPL version 2.1 or later\n"), std::string::npos);

    r = run({"--cpuflags", "0", "info"});
    // With the flags forced to 0 the report must not depend on the processor the test runs on, so
    // the choice of kernels can be compared word for word.
    EXPECT_NE(r.out.find("cpu_flags: 0x00000000\n"), std::string::npos);
    EXPECT_NE(r.out.find("kernels: crc=portable adler32=portable sha1=portable sha256=portable aes=portable "
                         "base64_encode=portable base64_decode=portable rc4=portable\n"),
              std::string::npos);
    r = run({"--cpuflags", "sse2+avx", "info"});
    // Names are combined by '+': 0x10 for sse2 and 0x4000 for avx give 0x4010, and no other flag
    // is added for them.
    EXPECT_NE(r.out.find("cpu_flags: 0x00004010 sse2 avx\n"), std::string::npos);
    // A number works as well as names, and the names are derived back from it.
    r = run({"--loglevel", "debug", "--cpuflags", "0x8", "info"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("cpu_flags: 0x00000008 sse\n"), std::string::npos);
}

// Counts line feeds, so a heading counts as a line and an unfinished last line does not.
size_t line_count(const std::string &text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(Tool, TableListings)
{
    Result r = run({"pix_fmts"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("name nb_components nb_bits\n", 0), 0u);
    // The line feed in front ties the match to the start of a line, and the blanks fix the column
    // widths as well.
    EXPECT_NE(r.out.find("\nyuv420p           3         12\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nrgb24             3         24\n"), std::string::npos);
    // "(null)" is what some C libraries print for a null string, so this catches a table entry
    // without a name.
    EXPECT_EQ(r.out.find("(null)"), std::string::npos);

    r = run({"sample_fmts"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(line_count(r.out), 11u);
    EXPECT_NE(r.out.find("\ns16      16 \n"), std::string::npos);

    r = run({"layouts"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(line_count(r.out), 13u);
    // The mask 0x3f has six bits set, one for each of the six channels named.
    EXPECT_NE(r.out.find("\n5.1          6        0x000000000000003f FL+FR+FC+LFE+BL+BR\n"), std::string::npos);

    r = run({"colors"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(line_count(r.out), 140u);
    // The output begins with the first color, without a heading, so the 140 lines are the entries
    // themselves.
    EXPECT_EQ(r.out.rfind("AliceBlue                #f0f8ff\n", 0), 0u);
    EXPECT_NE(r.out.find("\nLightGrey                #d3d3d3\n"), std::string::npos);

    EXPECT_EQ(run({"colors", "extra"}).status, 2);
}

TEST_F(Tool, EvalWithConstantsAndErrors)
{
    // A constant may carry a unit: 1Ki is 1024, and a quarter of it 256. 0.1+0.2 is printed with
    // 17 digits, enough to tell the result from 0.3. Division by zero is a value, inf, and no
    // error.
    const struct {
        std::vector<std::string> args;
        const char *out;
    } cases[] = {
        {{"eval", "1+2*3"}, "7\n"},
        {{"eval", "2*x+sqrt(y)", "x=3", "y=16"}, "10\n"},
        {{"eval", "x/4", "x=1Ki"}, "256\n"},
        {{"eval", "0.1+0.2"}, "0.30000000000000004\n"},
        {{"eval", "PI"}, "3.141592653589793\n"},
        {{"eval", "1/0"}, "inf\n"},
    };
    for (const auto &c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[1] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[1];
    }
    // The parser's own message is the reason, without the logger's prefix.
    Result r = run({"eval", "1+"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ekutil: eval: cannot evaluate '1+': Undefined constant or missing '(' in ''\n");
    // Quiet: the library says nothing, the failure is still explained.
    r = run({"-v", "quiet", "eval", "1+"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ekutil: eval: cannot evaluate '1+': Invalid argument\n");
    // Unlike 1/0, this has no value to print and counts as a failure.
    r = run({"eval", "0/0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ekutil: eval: cannot evaluate '0/0': the value is not a number\n");
    EXPECT_EQ(run({"eval"}).status, 2);
    // A constant without '=' or with a value that is no number is a mistake in the command line,
    // hence 2 and not 1.
    EXPECT_EQ(run({"eval", "x", "x"}).status, 2);
    EXPECT_EQ(run({"eval", "x", "x=abc"}).status, 2);
}

TEST_F(Tool, ParseKinds)
{
    // An alpha of 0.5 is 0.5 * 255 = 127.5, cut to 127, while the hexadecimal 80 is 128. 1:02:03.5
    // is 3723.5 seconds, printed in microseconds. FL+FR+LFE sets bits 1, 2 and 8, so the mask is
    // 0xb and the layout is recognised as 2.1. One hour of drop-frame time is 108000 labels less 2
    // for each of 54 minutes: 107892 frames.
    const struct {
        std::vector<std::string> args;
        const char *out;
    } cases[] = {
        {{"parse", "size", "hd720"}, "1280x720\n"},
        {{"parse", "size", "640x480"}, "640x480\n"},
        {{"parse", "rate", "ntsc"}, "30000/1001\n"},
        {{"parse", "rate", "25"}, "25/1\n"},
        {{"parse", "ratio", "16:9"}, "16:9\n"},
        {{"parse", "ratio", "4/3"}, "4:3\n"},
        {{"parse", "color", "red@0.5"}, "255 0 0 127\n"},
        {{"parse", "color", "#ff000080"}, "255 0 0 128\n"},
        {{"parse", "duration", "1:02:03.5"}, "3723500000\n"},
        {{"parse", "duration", "-0.25"}, "-250000\n"},
        {{"parse", "time", "2000-01-01T00:00:00Z"}, "946684800000000\n"},
        {{"parse", "layout", "5.1"}, "0x000000000000003f 5.1\n"},
        {{"parse", "layout", "FL+FR+LFE"}, "0x000000000000000b 2.1\n"},
        {{"parse", "timecode", "--rate", "30000/1001", "01:00:00;00"}, "107892 01:00:00;00\n"},
        {{"parse", "timecode", "00:00:01:05", "--rate", "25"}, "30 00:00:01:05\n"},
    };
    for (const auto &c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[1] << " " << c.args[2] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[1] << " " << c.args[2];
    }
    Result r = run({"parse", "color", "nope"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot find color 'nope'"), std::string::npos);
    EXPECT_NE(r.err.find("ekutil: parse color: cannot parse 'nope'"), std::string::npos);
    // A value that cannot be parsed gives 1; a missing value, an unknown kind or a misplaced
    // --rate gives 2.
    EXPECT_EQ(run({"parse", "size", "huge"}).status, 1);
    EXPECT_EQ(run({"parse", "layout", "7 speakers"}).status, 1);
    EXPECT_EQ(run({"parse", "timecode", "01:00:00:00"}).status, 2);  // no --rate
    EXPECT_EQ(run({"parse", "size", "1x1", "--rate", "25"}).status, 2);
    EXPECT_EQ(run({"parse", "weight", "3"}).status, 2);
    EXPECT_EQ(run({"parse", "size"}).status, 2);
}

// The same size and seed give the same bytes on every platform, because the standard fixes the
// output of this generator. A failure can therefore be repeated.
std::string random_bytes(size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string data(size, '\0');
    for (char &c : data)
        c = static_cast<char>(rng());
    return data;
}

std::string hex32(uint32_t value)
{
    char text[16];
    // Padded to eight digits, so a checksum of 0 prints as "00000000".
    std::snprintf(text, sizeof(text), "%08x", value);
    return text;
}

// data compressed by the independent LZO1X encoder.
std::string lzo_pack(const std::string &data)
{
    const peer::Bytes packed = peer::lzo1x_compress(1, data);
    return std::string(packed.begin(), packed.end());
}

TEST_F(Tool, SumMatchesTheMachinesChecksumTools)
{
    const std::string data = random_bytes(3 * 1048576 + 12345, 1);  // several chunks, odd tail
    spit(path("data.bin"), data);
    spit(path("empty.bin"), "");
    for (const char *algo : {"md5", "sha1", "sha224", "sha256"}) {
        const Result r = run({"sum", algo, path("data.bin"), path("empty.bin")});
        EXPECT_EQ(r.status, 0) << algo;
        // One line per file in the order of the arguments, each computed on its own: the state of
        // the first file must not leak into the digest of the second.
        EXPECT_EQ(r.out, digest_line(algo, data, path("data.bin")) + digest_line(algo, "", path("empty.bin")))
            << algo;
        if (no_machine_tools())
            continue;
        const std::string expected =
            shell(std::string(algo) + "sum '" + path("data.bin") + "' '" + path("empty.bin") + "'");
        // An empty text means that the system tool did not run. Checked first, so that this is not
        // mistaken for a wrong digest.
        ASSERT_FALSE(expected.empty()) << algo;
        EXPECT_EQ(r.out, expected) << algo;
    }
    Result r = run({"sum", "crc32", path("data.bin")});
    EXPECT_EQ(r.out, hex32(peer::crc32(0, data)) + "  " + path("data.bin") + "\n");
    r = run({"sum", "adler32"}, data);  // standard input
    // Adler-32 starts from 1 and CRC-32 from 0. Standard input appears under the name "-".
    EXPECT_EQ(r.out, hex32(peer::adler32(1, data)) + "  -\n");
    r = run({"sum", "crc32", "-"}, "");
    EXPECT_EQ(r.out, "00000000  -\n");

    // A file that cannot be read does not stop the run: the next one is still printed, the message
    // goes to standard error, and the status tells of the failure at the end.
    r = run({"sum", "md5", path("missing"), path("empty.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "d41d8cd98f00b204e9800998ecf8427e  " + path("empty.bin") + "\n");
    EXPECT_NE(r.err.find("missing"), std::string::npos);
    EXPECT_EQ(run({"sum", "md4"}).status, 2);
    EXPECT_EQ(run({"sum"}).status, 2);
}

TEST_F(Tool, Base64RoundTripAndSystemEncoder)
{
    // The sizes cover empty input, both kinds of padding (1 and 2 bytes), exactly one full line
    // (57 bytes are 76 characters) and lengths that span many lines.
    for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{57}, size_t{100000}, size_t{3 * 16384 + 1}}) {
        const std::string data = random_bytes(size, static_cast<unsigned>(size));
        spit(path("in.bin"), data);
        const Result encoded = run({"base64", path("in.bin")});
        EXPECT_EQ(encoded.status, 0);
        EXPECT_EQ(encoded.out, base64_text(data)) << size;
        if (!no_machine_tools()) {
            EXPECT_EQ(encoded.out, shell("base64 '" + path("in.bin") + "'")) << size;
        }
        // Decodes the wrapped output, so the line feeds between the groups have to be skipped on
        // the way back.
        const Result decoded = run({"base64", "-d"}, encoded.out);
        EXPECT_EQ(decoded.status, 0) << size;
        EXPECT_EQ(decoded.out, data) << size;
        const Result unwrapped = run({"base64", "-w", "0", path("in.bin")});
        EXPECT_EQ(unwrapped.out, base64_text(data, false)) << size;
        if (!no_machine_tools()) {
            EXPECT_EQ(unwrapped.out, shell("base64 -w 0 '" + path("in.bin") + "'")) << size;
        }
    }
    EXPECT_EQ(run({"base64", "-d"}, "aGVsbG8=\n").out, "hello");
    EXPECT_EQ(run({"base64", "-d"}, "aGVs\nbG8").out, "hello");  // padding optional
    // Without the option to ignore garbage a foreign character is an error, and so is more data
    // after the padding.
    EXPECT_EQ(run({"base64", "-d"}, "aGVs*G8=").status, 1);
    EXPECT_EQ(run({"base64", "-d"}, "aGVsbG8=aGVs").status, 1);
    EXPECT_EQ(run({"base64", path("missing")}).status, 1);
    EXPECT_EQ(run({"base64", "a", "b"}).status, 2);
}

// Files whose names need the checksum tools' escaping, and plain ones.
const char *const awkward_names[] = {"plain", "with space", "back\\slash", "new\nline", "carriage\rreturn",
                                     "trailing\\", "(paren) = x"};

// The machine's own <algo>sum and ours, on the same lists in the same
// directory: the same lines on standard output, the same messages (after
// the program name) and the same exit status.
TEST_F(Tool, SumCheckAgreesWithTheMachinesChecksumTools)
{
    if (no_machine_tools())
        GTEST_SKIP() << no_machine_tools() << " (SumCheckOwnListsOfEveryAlgorithm checks our own lists)";
    // The tool in a form that can be put into a shell command line, because below both programs
    // are started by the same kind of shell command.
    const std::string tool = emulator::shell_command(EK_TEST_TOOL);
    for (const char *algo : {"md5", "sha1", "sha224", "sha256"}) {
        const std::string dir = path(algo), program = std::string(algo) + "sum";
        ASSERT_TRUE(std::filesystem::create_directory(dir));
        int index = 0;
        for (const char *name : awkward_names)
            spit(dir + "/" + name, "content " + std::to_string(index++));
        // The commands run inside the directory of the files, so the lists hold bare names. The
        // lists themselves are written one level up, where the pattern * does not pick them up.
        const Where here{dir, ""};
        // The lists: plain lines, "TAG (name) = digest" lines, and ours.
        ASSERT_EQ(sh(program + " -- * > ../list && " + program + " --tag -- * > ../tagged", "", here).status, 0);
        // The shell expands the pattern for both programs in the same way, so the lines must agree
        // in order as well as in the escaping of names.
        const Result written = sh(tool + " sum " + algo + " -- *", "", here);
        EXPECT_EQ(written.out, slurp(path("list"))) << algo;
        EXPECT_EQ(run({"sum", algo, "-c", "../list"}, "", here).status, 0) << algo;

        // Then a file changes, one goes away, and the lists get noise.
        spit(dir + "/plain", "changed");
        // This file stays in the lists, which brings out the messages and counts for files that
        // cannot be read.
        std::remove((dir + "/with space").c_str());
        std::string list = slurp(path("list"));
        spit(path("list"), list + "# a comment\n\nnot a checksum line\n");
        // One line of the list as it was before the noise, ended by a carriage return and a line
        // feed.
        spit(path("crlf"), std::string(list.begin(), list.begin() + static_cast<long>(list.find('\n'))) + "\r\n");
        // Turns the digest into capitals and keeps a backslash in front of it, which marks a line
        // whose file name is escaped.
        spit(path("upper"), sh("sed 's/^\\(\\\\\\?\\)\\([0-9a-f]*\\)/\\1\\U\\2/' ../list", "", here).out);
        // Only the first pair of blanks in a line is replaced, the one between digest and name.
        spit(path("single"), sh("sed 's/  / /' ../list", "", here).out);

        // Seven choices of lists times eight of options make 56 comparisons for an algorithm, so
        // combinations such as a missing list with --status are covered too.
        for (const char *lists :
             {"../list", "../tagged", "../list ../tagged", "../crlf", "../upper", "../single", "../missing"}) {
            for (const char *options : {"", "--quiet", "--status", "--warn", "--strict", "--ignore-missing",
                                        "--quiet --warn", "-w --status"}) {
                const std::string args = std::string(" -c ") + options + " " + lists;
                const Result theirs = sh(program + args, "", here);
                const Result ours = sh(tool + " sum " + algo + args, "", here);
                std::string their_err = theirs.err;
                // Puts our prefix in the place of the system tool's name, message by message. The
                // search goes on from the replaced spot, and as the new text does not contain the
                // old name, the loop ends.
                for (size_t at = 0; (at = their_err.find(program + ": ", at)) != std::string::npos;)
                    their_err.replace(at, program.size() + 2, "ekutil: sum: ");
                EXPECT_EQ(ours.status, theirs.status) << program << args;
                EXPECT_EQ(ours.out, theirs.out) << program << args;
                EXPECT_EQ(ours.err, their_err) << program << args;
            }
        }
        // A list on standard input, given as "-" or not at all.
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"sum", algo, "-c"}, {"sum", algo, "--check", "-"}}) {
            // The list comes from standard input, but the names in it are still looked up in the
            // working directory.
            const Result ours = run(args, slurp(path("tagged")), here);
            const Result theirs = sh(program + " -c", slurp(path("tagged")), here);
            EXPECT_EQ(ours.status, theirs.status) << algo;
            EXPECT_EQ(ours.out, theirs.out) << algo;
        }
    }
}

TEST_F(Tool, SumCheckOwnListsOfEveryAlgorithm)
{
    // On Windows the backslash separates directories: there "b\\c" is c in b.
    std::filesystem::create_directory(path("b"));
    spit(path("a"), "first");
    spit(path("b\\c"), "second");
    for (const char *algo : {"md5", "sha1", "sha224", "sha256", "crc32", "adler32"}) {
        const Where here{dir_, ""};
        // The tool's own output serves as the list for the checks below, since crc32 and adler32
        // have no system tool to write one.
        const Result list = run({"sum", algo, "a", "b\\c"}, "", here);
        ASSERT_EQ(list.status, 0) << algo;
        Result r = run({"sum", algo, "-c"}, list.out, here);
        EXPECT_EQ(r.status, 0) << algo << r.err;
        EXPECT_EQ(r.out, "a: OK\nb\\c: OK\n") << algo;
        // Upper-case digests are the same digests.
        std::string upper;
        std::istringstream lines(list.out);
        for (std::string line; std::getline(lines, line);) {
            // Changes the digest alone and stops at the first blank, as the file name must keep
            // its case.
            for (size_t i = 0; line[i] != ' '; ++i)
                line[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
            upper += line + "\n";
        }
        // --quiet leaves out the lines of files that match, so an empty output means that no file
        // failed.
        EXPECT_EQ(run({"sum", algo, "-c", "--quiet"}, upper, here).out, "") << algo;
        // One digit off fails that file only.
        std::string wrong = list.out;
        // Position 1 is a digit of the first line's digest, the one for "a". It becomes 0, or 1 if
        // it was 0, so it differs whatever it was.
        wrong[1] = wrong[1] == '0' ? '1' : '0';
        r = run({"sum", algo, "-c"}, wrong, here);
        EXPECT_EQ(r.status, 1) << algo;
        EXPECT_EQ(r.out, "a: FAILED\nb\\c: OK\n") << algo;
        EXPECT_EQ(r.err, "ekutil: sum: WARNING: 1 computed checksum did NOT match\n") << algo;
        // A digest of another length is no line of this algorithm.
        r = run({"sum", algo == std::string("md5") ? "sha1" : "md5", "-c"}, list.out, here);
        // An MD5 digest has 32 digits. The lists of the other algorithms have 40, 56, 64 or 8 and
        // are read as MD5; the MD5 list is read as SHA-1, which expects 40.
        EXPECT_EQ(r.status, 1) << algo;
        EXPECT_EQ(r.err, "ekutil: sum: 'standard input': no properly formatted checksum lines found\n") << algo;
    }
}

TEST_F(Tool, Base64IgnoreGarbageAndPadding)
{
    // With -i everything outside the alphabet goes, as with the machine's encoder.
    const std::string data = random_bytes(100000, 7);
    spit(path("data"), data);
    std::string text = base64_text(data), noisy;
    if (!no_machine_tools()) {
        EXPECT_EQ(text, shell("base64 '" + path("data") + "'"));
    }
    // Before every seventh character come three foreign bytes: a printable one, a control byte and
    // one above the ASCII range. The groups of four are thus torn apart in changing places.
    for (size_t i = 0; i < text.size(); ++i)
        noisy += (i % 7 == 3 ? "*\x01\xff" : "") + std::string(1, text[i]);
    Result r = run({"base64", "-d", "-i"}, noisy);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, data);
    // The same text without -i must fail, which shows that the noise was really there.
    EXPECT_EQ(run({"base64", "-d"}, noisy).status, 1);
    spit(path("noisy"), "aG*Vs!bG8=\n");
    EXPECT_EQ(run({"base64", "-di", path("noisy")}).out, "hello");
    if (!no_machine_tools()) {
        EXPECT_EQ(run({"base64", "-di", path("noisy")}).out, shell("base64 -di '" + path("noisy") + "'"));
    }

    // Padding may be absent, short or split by a line feed, but not too long or out of place. On
    // an error the complete groups in front are still written: "aGVsbA===" gives "hel" and loses
    // the 'l'. A single left-over character, as in "aGVsb", has 6 bits and cannot make a byte.
    const struct {
        const char *text;
        int status;
        const char *out;
    } cases[] = {
        {"aGVsbA==", 0, "hell"}, {"aGVsbA=", 0, "hell"},  {"aGVsbA", 0, "hell"},   {"aGVsbG8=", 0, "hello"},
        {"aGVsbG8==", 1, "hel"}, {"aGVs=", 1, "hel"},     {"aGVsb", 1, "hel"},     {"aGVsbA=\n=", 0, "hell"},
        {"aGVsbA===", 1, "hel"}, {"a", 1, ""},            {"", 0, ""},             {"====", 1, ""},
    };
    for (const auto &c : cases) {
        r = run({"base64", "-d"}, c.text);
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.err, c.status ? "ekutil: base64: invalid input\n" : "") << c.text;
    }
}

// Every command checks what it writes: a full device is an error, named;
// the null device, which takes everything, is none.
TEST_F(Tool, WritesIntoAFullDevice)
{
    spit(path("data"), random_bytes(200000, 3));
    // The inputs are made by ordinary runs first, while the output is still captured.
    spit(path("list"), run({"sum", "md5", path("data")}).out);
    spit(path("text"), run({"base64", path("data")}).out);
    // 1000 random bytes and 50000 equal ones make the 51000 given as size in the command list
    // below.
    const std::string packed = lzo_pack(random_bytes(1000, 4) + std::string(50000, 'a'));
    const std::vector<std::vector<std::string>> commands = {
        {"--version"}, {"help"}, {"help", "sum"}, {"sum", "--help"}, {"info"}, {"pix_fmts"}, {"sample_fmts"},
        {"layouts"}, {"colors"}, {"eval", "1+1"}, {"parse", "size", "hd720"}, {"sum", "md5", path("data")},
        {"sum", "md5", "-c", path("list")}, {"base64", path("data")}, {"base64", "-w", "0", path("data")},
        {"base64", "-d", "-i", path("text")}, {"lzo1x", "-d", "-s", "51000"},
    };
    for (const auto &args : commands) {
        // Run against the null device first: a command that fails here has a problem of its own,
        // and its result on the full device would mean nothing.
        const Result r = run(args, args[0] == "lzo1x" ? packed : "", {"", null_device});
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
    }
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full (Windows has no device that is always full: NUL takes every write)";
    const Where full{"", "/dev/full"};
    for (const auto &args : commands) {
        const Result r = run(args, args[0] == "lzo1x" ? packed : "", full);
        // Short output may stay in a buffer until the program ends, so the error can appear as
        // late as the last flush. A status of 1 shows that this flush is checked too.
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "ekutil: write error: No space left on device\n") << args[0];
    }
    // With an output operand the message names the file and the command, unlike the general
    // message for standard output.
    const Result r = run({"lzo1x", "-d", "-s", "51000", "-", "/dev/full"}, packed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ekutil: lzo1x: error writing /dev/full: No space left on device\n");
}

// Failures read as "ekutil: CMD: what failed: why", in words.
TEST_F(Tool, MessagesSayWhatFailedInWords)
{
    // Control bytes of the input are shown as '?', so a message cannot change the state of the
    // terminal. A name with a blank is quoted, the others are printed bare.
    const struct {
        std::vector<std::string> args;
        const char *err;
    } cases[] = {
        {{"eval", "foo"}, "ekutil: eval: cannot evaluate 'foo': Undefined constant or missing '(' in 'foo'\n"},
        {{"eval", "1)"}, "ekutil: eval: cannot evaluate '1)': Invalid chars ')' at the end of expression '1)'\n"},
        {{"eval", "\x1b[2J"}, "ekutil: eval: cannot evaluate '?[2J': Undefined constant or missing '(' in '?[2J'\n"},
        {{"parse", "ratio", "abc"}, "ekutil: parse ratio: cannot parse 'abc': Undefined constant or missing '(' in 'abc'\n"},
        {{"parse", "color", "nope"}, "ekutil: parse color: cannot parse 'nope': Cannot find color 'nope'\n"},
        {{"parse", "rate", "abc"}, "ekutil: parse rate: cannot parse 'abc': Invalid argument\n"},
        {{"parse", "timecode", "-r", "25", "xx"},
         "ekutil: parse timecode: cannot parse 'xx': Unable to parse timecode, syntax: hh:mm:ss[:;.]ff\n"},
        {{"sum", "md5", "/nonexistent/x y"}, "ekutil: sum: '/nonexistent/x y': No such file or directory\n"},
        {{"sum", "md5", "/"}, "ekutil: sum: /: Is a directory\n"},
        {{"sum", "md5", "-c", "/nonexistent"}, "ekutil: sum: /nonexistent: No such file or directory\n"},
        {{"base64", "/nonexistent"}, "ekutil: base64: /nonexistent: No such file or directory\n"},
        {{"lzo1x", "-d", "-s", "5", "/nonexistent"}, "ekutil: lzo1x: /nonexistent: No such file or directory\n"},
    };
    for (const auto &c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.err, c.err);
        // " @ " would come from the logger's prefix and "Error number" from an error code without
        // a text; neither belongs in a message for users.
        EXPECT_EQ(r.err.find(" @ "), std::string::npos);
        EXPECT_EQ(r.err.find("Error number"), std::string::npos);
    }
    // More verbose levels show the library's other messages the same way.
    const Result r = run({"-v", "debug", "parse", "color", "nope"});
    EXPECT_EQ(r.err.find(" @ "), std::string::npos);
    // At the debug level more lines may follow, so just the beginning is compared.
    EXPECT_EQ(r.err.rfind("ekutil: parse color: ", 0), 0u);
}

TEST_F(Tool, Lzo1xDecodesAndNamesItsFlags)
{
    // The number in the line runs from 0 to 36 and starts again, so the text repeats after 37
    // lines and compresses well.
    std::string data;
    for (int i = 0; i < 2000; ++i)
        data += "line " + std::to_string(i % 37) + " of a fairly repetitive text\n";
    const std::string packed = lzo_pack(data);
    const size_t packed_size = packed.size();
    spit(path("packed.lzo"), packed);
    // The decoder has to be told the size: a run without it is refused with status 2, as the end
    // of this test shows.
    const std::string size = std::to_string(data.size());

    Result r = run({"lzo1x", "-d", "--size", size, path("packed.lzo"), path("out.txt")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(path("out.txt")), data);
    r = run({"lzo1x", "-d", "--size", size}, slurp(path("packed.lzo")));
    EXPECT_EQ(r.out, data);

    // Half of the stream breaks off before its end, so the decoder runs out of input. A size of 10
    // stops it from the other side, with input left and no room for the output.
    r = run({"lzo1x", "-d", "--size", size}, slurp(path("packed.lzo")).substr(0, packed_size / 2));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("input depleted"), std::string::npos) << r.err;
    r = run({"lzo1x", "-d", "--size", "10"}, slurp(path("packed.lzo")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("output full"), std::string::npos) << r.err;
    // The size is a bound: one byte short fails, more than enough is fine.
    r = run({"lzo1x", "-d", "--size", std::to_string(data.size() - 1)}, packed);
    EXPECT_EQ(r.status, 1);
    // The number after the words is the decoder's flag value; a full output alone gives 2.
    EXPECT_EQ(r.err, "ekutil: lzo1x: decoding failed: output full (flags 2)\n");
    r = run({"lzo1x", "-d", "--size", std::to_string(data.size() + 1)}, packed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, data);
    r = run({"lzo1x", "-d", "--size", "0"}, lzo_pack(""));  // the empty stream
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // One byte is already too much for a size of 0, whereas the empty stream above fits.
    EXPECT_EQ(run({"lzo1x", "-d", "--size", "0"}, lzo_pack("x")).status, 1);

    // A size without the decode option is a usage error, as is decoding without a size or with a
    // negative one.
    EXPECT_EQ(run({"lzo1x", "--size", "10"}).status, 2);
    EXPECT_EQ(run({"lzo1x", "-d"}).status, 2);
    EXPECT_EQ(run({"lzo1x", "-d", "--size", "-1"}).status, 2);
}

}  // namespace
