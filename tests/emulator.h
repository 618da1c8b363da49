// Starting a program of this build from a test: directly, or through the
// emulator that runs the build's programs when they are for another
// processor (EK_TEST_EMULATOR, its words separated by '|'; a child of an
// emulated test is a process of this machine, so it must name the emulator
// itself).
#pragma once

#include <string>
#include <vector>

namespace emulator {

// True when the build's programs run under an emulator.
inline bool active()
{
#ifdef EK_TEST_EMULATOR
    return true;
#else
    return false;
#endif
}

// The words that run program with its arguments following: the emulator's
// (if any), then program.
inline std::vector<std::string> command(const std::string &program)
{
    std::vector<std::string> words;
#ifdef EK_TEST_EMULATOR
    const std::string emulator = EK_TEST_EMULATOR;
    for (size_t from = 0;;) {
        const size_t bar = emulator.find('|', from);
        words.push_back(emulator.substr(from, bar - from));
        if (bar == std::string::npos)
            break;
        from = bar + 1;
    }
#endif
    words.push_back(program);
    return words;
}

// The words that run this test program again, in a fresh process.
inline std::vector<std::string> self_command()
{
#ifdef EK_TEST_EMULATOR
    return command(EK_TEST_PROGRAM);
#else
    return {"/proc/self/exe"};
#endif
}

// The same words for a shell command line, each in single quotes.
inline std::string shell_command(const std::string &program)
{
    std::string line;
    for (const std::string &word : command(program)) {
        line += line.empty() ? "'" : " '";
        for (char c : word)
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

// A null-terminated argument vector over words, for execvp and posix_spawnp
// (which find the emulator on PATH); valid while words lives.
inline std::vector<char *> argv_of(std::vector<std::string> &words)
{
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace emulator
