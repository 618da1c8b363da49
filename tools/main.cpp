// ekutil: the library's command-line tool, built on the public API and one
// internal query: which kernel each family runs, for info.
//
// Exit status: 0 success, 1 a failed operation, 2 a usage error.

#include "commands.h"
#include "platform.h"
#include "report.h"

#include <ekutil/ekutil.h>

#include <cstring>
#include <new>

namespace ektool {

namespace {

// Declared ahead because commands points to it, while run_help, which it points to, searches
// commands. Without extern this would be a definition, and a const object needs its value there.
extern const Command help_command;

const Command *const commands[] = {
    &help_command,     &info_command,  &pix_fmts_command, &sample_fmts_command, &layouts_command,
    &colors_command,   &eval_command,  &parse_command,    &sum_command,         &base64_command,
    &lzo1x_command,
};

// Only the full name matches, unlike long options, which may be shortened; null when there is
// none.
const Command *find_command(const char *name)
{
    for (const Command *command : commands)
        if (!std::strcmp(command->name, name))
            return command;
    return nullptr;
}

void print_usage()
{
    out_text("usage: ekutil [OPTION]... COMMAND [ARG]...\n"
             "Puts the library's tables, parsers, checksums and decoders on the command line.\n"
             "\n"
             "  -v, --loglevel=LEVEL  show the library's messages up to LEVEL: quiet, panic, fatal,\n"
             "                        error, warning, info (the default), verbose, debug, or a number\n"
             "      --cpuflags=FLAGS  use only these CPU features: a number, or names joined by '+'\n"
             "                        or ',' (0: the portable code everywhere)\n"
             "  -h, --help            show this help and exit\n"
             "      --version         show the version and exit\n"
             "\n"
             "commands:\n");
    for (const Command *command : commands)
        out_printf("  %-12s %s\n", command->name, command->summary);
    out_text("\n'ekutil help COMMAND' or 'ekutil COMMAND --help' describes a command.\n"
             "Exit status: 0 success, 1 a failed operation, 2 a usage error.\n");
}

void print_help(const Command &command)
{
    // The space goes in only before a synopsis that isn't empty, so the usage line has no trailing
    // blank.
    out_printf("usage: ekutil %s%s%s\n\n%s", command.name, *command.synopsis ? " " : "", command.synopsis,
               command.help);
}

int run_help(const Arguments &arguments)
{
    if (arguments.operands.empty()) {
        print_usage();
        return exit_ok;
    }
    if (arguments.operands.size() > 1)
        return usage_error("extra operand '%s'", printable(arguments.operands[1]).c_str());
    const Command *command = find_command(arguments.operands[0]);
    if (!command)
        return usage_error("unknown command '%s'", printable(arguments.operands[0]).c_str());
    print_help(*command);
    return exit_ok;
}

const Command help_command = {
    "help", "list the commands, or describe one", "[COMMAND]",
    "Lists the commands, or describes one.\n"
    "\n"
    "  -h, --help  show this help and exit\n",
    {}, run_help};

struct LevelName {
    const char *name;
    int level;
};

constexpr LevelName level_names[] = {
    {"quiet", EK_LOG_QUIET},     {"panic", EK_LOG_PANIC}, {"fatal", EK_LOG_FATAL},     {"error", EK_LOG_ERROR},
    {"warning", EK_LOG_WARNING}, {"info", EK_LOG_INFO},   {"verbose", EK_LOG_VERBOSE}, {"debug", EK_LOG_DEBUG},
};

// A name has to match exactly; other text is read as a number in base 0, so 0x10 gives 16. The
// bounds keep the value within an int for the cast. *level is left alone on failure.
bool parse_level(const char *text, int *level)
{
    for (const LevelName &l : level_names) {
        if (!std::strcmp(text, l.name)) {
            *level = l.level;
            return true;
        }
    }
    long long value;
    if (!parse_integer(text, -0x7FFFFFFFLL, 0x7FFFFFFFLL, &value, 0))
        return false;
    *level = static_cast<int>(value);
    return true;
}

// Options without a short letter start at 256, above the letters, so the ids can't collide.
enum : int { loglevel_option = 'v', cpuflags_option = 256, version_option };

constexpr OptionSpec global_options[] = {
    {loglevel_option, 'v', "loglevel", true},
    {cpuflags_option, 0, "cpuflags", true},
    {version_option, 0, "version", false},
};

int run_command(const Command &command, int argc, char **argv)
{
    // Set before parsing, so that a usage error already names the command and points to its own
    // --help.
    set_command(command.name);
    Arguments arguments;
    if (!parse_arguments(argc, argv, command.options, false, arguments))
        return exit_usage;
    // Help is handled here, so a command's run function isn't called with help set.
    if (arguments.help) {
        print_help(command);
        return exit_ok;
    }
    return command.run(arguments);
}

int run(int argc, char **argv)
{
    Arguments arguments;
    if (!parse_arguments(argc, argv, global_options, true, arguments))
        return exit_usage;
    if (arguments.help) {
        print_usage();
        return exit_ok;
    }
    // Options act in command-line order: a later -v replaces an earlier level, and --version ends
    // the run before the values of the options after it are checked.
    for (const ParsedOption &option : arguments.options) {
        switch (option.id) {
        case version_option:
            out_printf("ekutil %s\n", EKUTIL_VERSION_STRING);
            return exit_ok;
        case loglevel_option: {
            int level;
            if (!parse_level(option.argument, &level))
                return usage_error("invalid log level '%s'", printable(option.argument).c_str());
            ek_log_set_level(level);
            break;
        }
        case cpuflags_option: {
            int flags;
            if (!parse_cpu_flags(option.argument, &flags))
                return usage_error("invalid CPU flags '%s'", printable(option.argument).c_str());
            ek_force_cpu_flags(flags);
            break;
        }
        }
    }
    if (arguments.operands.empty())
        return usage_error("missing COMMAND");
    const Command *command = find_command(arguments.operands[0]);
    if (!command)
        return usage_error("unknown command '%s'", printable(arguments.operands[0]).c_str());
    // The command sees its own name as argv[0]. For "ekutil -v debug lzo1x -d" first_operand is 3,
    // so it gets argc 5 - 3 = 2 and the arguments "lzo1x" and "-d".
    return run_command(*command, argc - arguments.first_operand, argv + arguments.first_operand);
}

}  // namespace

// For commands that take no operands. The result is an exit status: exit_ok when there are none,
// else exit_usage after naming the first one.
int no_operands(const Arguments &arguments)
{
    if (arguments.operands.empty())
        return exit_ok;
    return usage_error("extra operand '%s'", printable(arguments.operands[0]).c_str());
}

}  // namespace ektool

int main(int argc, char **argv)
{
    using namespace ektool;
    // Has to come before any input or output, as Windows would otherwise translate line ends in
    // binary data.
    set_binary_mode(stdin);
    set_binary_mode(stdout);
    install_log_callback();
    int status;
    try {
        status = run(argc, argv);
    } catch (const std::bad_alloc &) {
        message("out of memory");
        status = exit_failure;
    }
    // The log goes first because out_flush leaves the process when standard output can't be
    // written, and the held messages would be lost. Flushing here also lets a late write error
    // turn a success into status 1.
    flush_log();
    out_flush();
    return status;
}
