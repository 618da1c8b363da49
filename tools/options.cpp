/*
 * Turns an argument vector into the options, operands and help flag that a command acts on.
 * parse_arguments walks the vector and hands each option argument to a Parser, which looks it up
 * among the given specs plus the built-in help and appends it to the same Arguments. Both share
 * the index: a Parser method moves it on when it takes the next argument as a value, and the walk
 * continues after that. Values stay pointers into argv, so argv must outlive the result.
 */
#include "options.h"

#include "report.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ektool {

namespace {

// Other ids are letters or values above 255, so -1 can't clash with one.
constexpr int help_id = -1;
constexpr OptionSpec help_spec = {help_id, 'h', "help", false};

class Parser {
public:
    Parser(std::span<const OptionSpec> specs, Arguments &out) : specs_(specs), out_(out) {}

    // One "--name[=value]" argument, which may take the next one as its
    // value. False after reporting a usage error.
    bool long_option(int argc, char *const *argv, int *index)
    {
        const char *text = argv[*index] + 2;
        const char *equals = std::strchr(text, '=');
        // Only the part before '=' is compared: "--si=10" gives length 2, finds "size" by its
        // prefix and takes "10" as the value.
        const size_t length = equals ? static_cast<size_t>(equals - text) : std::strlen(text);
        const std::string name(text, length);

        const OptionSpec *found = nullptr;
        std::string candidates;
        int matches = 0;
        for (const OptionSpec *entry : all()) {
            if (!entry->long_name || std::strncmp(entry->long_name, text, length))
                continue;
            if (std::strlen(entry->long_name) == length) {  // an exact match beats any prefix
                found = entry;
                matches = 1;
                break;
            }
            found = entry;
            ++matches;
            candidates += std::string(" '--") + entry->long_name + "'";
        }
        if (matches == 0) {
            usage_error("unrecognized option '--%s'", printable(text).c_str());
            return false;
        }
        if (matches > 1) {
            usage_error("option '--%s' is ambiguous; possibilities:%s", printable(name).c_str(), candidates.c_str());
            return false;
        }
        const char *argument = nullptr;
        if (found->takes_argument) {
            if (equals) {
                argument = equals + 1;
            } else if (*index + 1 < argc) {
                // Taken whatever it looks like, so "--loglevel -8" gets -8 as its level.
                argument = argv[++*index];
            } else {
                usage_error("option '--%s' requires an argument", found->long_name);
                return false;
            }
        } else if (equals) {
            usage_error("option '--%s' doesn't allow an argument", found->long_name);
            return false;
        }
        add(*found, argument);
        return true;
    }

    // A cluster of short options, the last of which may take a value from
    // the rest of the argument or from the next one.
    bool short_options(int argc, char *const *argv, int *index)
    {
        for (const char *p = argv[*index] + 1; *p; ++p) {
            const OptionSpec *found = nullptr;
            for (const OptionSpec *entry : all())
                if (entry->short_name == *p)
                    found = entry;
            if (!found) {
                usage_error("invalid option -- '%s'", printable(std::string(1, *p)).c_str());
                return false;
            }
            if (!found->takes_argument) {
                add(*found, nullptr);
                // The rest of the cluster isn't looked at, so an unknown letter after h is no
                // error.
                if (out_.help)
                    return true;
                continue;
            }
            // The rest of the cluster is the value: in "-ds10", d is a flag and s gets "10". An
            // '=' isn't skipped here, so "-s=10" gives "=10".
            const char *argument = p + 1;
            if (!*argument) {
                if (*index + 1 >= argc) {
                    usage_error("option requires an argument -- '%c'", *p);
                    return false;
                }
                argument = argv[++*index];
            }
            add(*found, argument);
            return true;
        }
        return true;
    }

private:
    std::vector<const OptionSpec *> all() const
    {
        std::vector<const OptionSpec *> list{&help_spec};
        for (const OptionSpec &entry : specs_)
            list.push_back(&entry);
        return list;
    }

    void add(const OptionSpec &entry, const char *argument)
    {
        if (entry.id == help_id)
            out_.help = true;
        else
            out_.options.push_back({entry.id, argument});
    }

    std::span<const OptionSpec> specs_;
    Arguments &out_;
};

bool is_operand(const char *arg)
{
    // The empty string is an operand as well, since its first character isn't '-'.
    return arg[0] != '-' || arg[1] == '\0' || (arg[1] >= '0' && arg[1] <= '9') || arg[1] == '.';
}

}  // namespace

bool parse_arguments(int argc, char *const *argv, std::span<const OptionSpec> specs, bool stop_at_operand,
                     Arguments &out)
{
    out = Arguments{};
    Parser parser(specs, out);
    int i = 1;
    for (; i < argc; ++i) {
        const char *arg = argv[i];
        if (!std::strcmp(arg, "--")) {
            ++i;
            break;
        }
        if (is_operand(arg)) {
            if (stop_at_operand)
                break;
            out.operands.push_back(arg);
            continue;
        }
        if (!(arg[1] == '-' ? parser.long_option(argc, argv, &i) : parser.short_options(argc, argv, &i)))
            return false;
        if (out.help)  // nothing after --help matters
            return true;
    }
    // Points past a "--" if there was one. With stop_at_operand the rest of argv is added
    // unparsed, so a command's own options show up among the operands.
    out.first_operand = i;
    for (; i < argc; ++i)
        out.operands.push_back(argv[i]);
    return true;
}

bool parse_integer(const char *text, long long min, long long max, long long *value, int base)
{
    char *end;
    errno = 0;
    const long long v = std::strtoll(text, &end, base);
    // In order: no digits, trailing text, overflow of long long, out of range. "12x" stops at the
    // x and fails; *value is then left as it was.
    if (end == text || *end || errno || v < min || v > max)
        return false;
    *value = v;
    return true;
}

}  // namespace ektool
