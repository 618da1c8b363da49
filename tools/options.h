// Command-line parsing shared by every command: short options ("-d",
// clustered "-di", with an argument "-w0" or "-w 0"), long options
// ("--decode", "--wrap=0" or "--wrap 0", any unambiguous prefix "--dec"),
// "--" to end the options and "-" as an operand. Options and operands may be
// mixed; "-h" and "--help" are known everywhere.
#ifndef EKUTIL_TOOLS_OPTIONS_H
#define EKUTIL_TOOLS_OPTIONS_H

#include <span>
#include <vector>

namespace ektool {

constexpr int exit_ok = 0, exit_failure = 1, exit_usage = 2;

struct OptionSpec {
    int id;                 // reported back: the short letter, or a value above 255 for a long-only option
    char short_name;        // 0: no short form
    const char *long_name;  // null: no long form
    bool takes_argument;
};

struct ParsedOption {
    int id;
    const char *argument;  // null for an option without one
};

struct Arguments {
    std::vector<ParsedOption> options;  // in command-line order, so that the last one can win
    std::vector<const char *> operands;
    bool help = false;                  // -h or --help came before any error
    int first_operand = 0;              // with stop_at_operand: the index of the first operand in argv
};

// Parses argv[1] to argv[argc - 1]. An argument that starts with '-' and a
// digit or a '.' is an operand (a negative number), since no option is a
// digit. With stop_at_operand, parsing ends at the first operand, which is
// left in argv for the caller. A usage error is reported (see report.h) and
// gives false; parsing stops at --help with help set.
bool parse_arguments(int argc, char *const *argv, std::span<const OptionSpec> specs, bool stop_at_operand,
                     Arguments &out);

// A whole decimal integer (base 0: with a 0x or 0 prefix) within [min, max].
bool parse_integer(const char *text, long long min, long long max, long long *value, int base = 10);

// What "ekutil CMD --help" and "ekutil help CMD" print: "usage: ekutil NAME
// SYNOPSIS", then the help text, which lists the options.
struct Command {
    const char *name;
    const char *summary;  // one line for the list of commands
    const char *synopsis;
    const char *help;
    std::span<const OptionSpec> options;
    int (*run)(const Arguments &arguments);
};

}  // namespace ektool

#endif
