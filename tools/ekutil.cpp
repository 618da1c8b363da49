// ekutil: the library's command-line tool, built on the public API only.
//
// Exit status: 0 success, 1 a failed operation (with the library's message),
// 2 a usage error (usage on standard error).

#include <ekutil/ekutil.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Command {
    const char *name;
    const char *synopsis;
    const char *help;
    int (*run)(int argc, char **argv);
};

extern const Command commands[];
extern const size_t command_count;

constexpr int exit_ok = 0, exit_failure = 1, exit_usage = 2;

int usage_error(const char *fmt, const char *detail)
{
    std::fprintf(stderr, "ekutil: ");
    std::fprintf(stderr, fmt, detail);
    std::fprintf(stderr, "\nTry 'ekutil help' for more information.\n");
    return exit_usage;
}

void print_usage(FILE *out)
{
    std::fprintf(out,
                 "usage: ekutil [-v LEVEL | --loglevel LEVEL] [--cpuflags FLAGS] COMMAND [ARGS...]\n"
                 "       ekutil --version\n"
                 "       ekutil help [COMMAND]\n\ncommands:\n");
    for (size_t i = 0; i < command_count; ++i)
        std::fprintf(out, "  %-12s %s\n", commands[i].name, commands[i].synopsis);
}

const Command *find_command(const char *name)
{
    for (size_t i = 0; i < command_count; ++i)
        if (!std::strcmp(commands[i].name, name))
            return &commands[i];
    return nullptr;
}

// ------------------------------------------------------------------ info

struct FlagName {
    int flag;
    const char *name;
};

constexpr FlagName cpu_flag_names[] = {
    {EK_CPU_FLAG_MMX, "mmx"},         {EK_CPU_FLAG_MMX_EXT, "mmxext"},     {EK_CPU_FLAG_3DNOW, "3dnow"},
    {EK_CPU_FLAG_SSE, "sse"},         {EK_CPU_FLAG_SSE2, "sse2"},          {EK_CPU_FLAG_3DNOW_EXT, "3dnowext"},
    {EK_CPU_FLAG_SSE3, "sse3"},       {EK_CPU_FLAG_SSSE3, "ssse3"},        {EK_CPU_FLAG_SSE41, "sse4.1"},
    {EK_CPU_FLAG_SSE42, "sse4.2"},    {EK_CPU_FLAG_XOP, "xop"},            {EK_CPU_FLAG_FMA4, "fma4"},
    {EK_CPU_FLAG_AVX, "avx"},         {EK_CPU_FLAG_ATOM, "atom"},          {EK_CPU_FLAG_SSE3_SLOW, "sse3slow"},
    {EK_CPU_FLAG_SSE2_SLOW, "sse2slow"},
};

int command_info(int argc, char **)
{
    if (argc != 1)
        return usage_error("%s", "info takes no arguments");
    const unsigned version = ekutil_version();
    std::printf("version: %u.%u.%u\n", version >> 16, (version >> 8) & 0xFF, version & 0xFF);
    std::printf("version_int: %u (0x%06X)\n", version, version);
    std::printf("configuration: %s\n", ekutil_configuration());
    std::printf("license: %s\n", ekutil_license());
    const int flags = ek_get_cpu_flags();
    std::printf("cpu_flags: 0x%08X", static_cast<unsigned>(flags));
    for (const FlagName &f : cpu_flag_names)
        if (flags & f.flag)
            std::printf(" %s", f.name);
    std::printf("\n");
    return exit_ok;
}

int command_help(int argc, char **argv)
{
    if (argc == 1) {
        print_usage(stdout);
        return exit_ok;
    }
    if (argc != 2)
        return usage_error("%s", "help takes at most one command name");
    const Command *command = find_command(argv[1]);
    if (!command)
        return usage_error("unknown command '%s'", argv[1]);
    std::printf("usage: ekutil %s %s\n\n%s", command->name, command->synopsis, command->help);
    return exit_ok;
}

// ------------------------------------------------------------------ table listings

int no_arguments(int argc, const char *name)
{
    if (argc == 1)
        return exit_ok;
    std::fprintf(stderr, "ekutil: %s takes no arguments\nTry 'ekutil help' for more information.\n", name);
    return exit_usage;
}

int command_pix_fmts(int argc, char **argv)
{
    if (const int status = no_arguments(argc, argv[0]))
        return status;
    char line[128];
    std::printf("%s\n", ek_get_pix_fmt_string(line, sizeof(line), EK_PIX_FMT_NONE));
    for (int fmt = 0; fmt < EK_PIX_FMT_COUNT; ++fmt)
        if (ek_get_pix_fmt_name(static_cast<EKPixelFormat>(fmt)))
            std::printf("%s\n", ek_get_pix_fmt_string(line, sizeof(line), static_cast<EKPixelFormat>(fmt)));
    return exit_ok;
}

int command_sample_fmts(int argc, char **argv)
{
    if (const int status = no_arguments(argc, argv[0]))
        return status;
    char line[128];
    std::printf("%s\n", ek_get_sample_fmt_string(line, sizeof(line), EK_SAMPLE_FMT_NONE));
    for (int fmt = 0; fmt < EK_SAMPLE_FMT_COUNT; ++fmt)
        std::printf("%s\n", ek_get_sample_fmt_string(line, sizeof(line), static_cast<EKSampleFormat>(fmt)));
    return exit_ok;
}

// "FL+FR+LFE" for a mask.
void print_channels(uint64_t layout)
{
    bool first = true;
    for (int bit = 0; bit < 64; ++bit) {
        const uint64_t channel = uint64_t{1} << bit;
        if (!(layout & channel))
            continue;
        const char *name = ek_get_channel_name(channel);
        if (name)
            std::printf("%s%s", first ? "" : "+", name);
        else
            std::printf("%sbit%d", first ? "" : "+", bit);
        first = false;
    }
}

int command_layouts(int argc, char **argv)
{
    if (const int status = no_arguments(argc, argv[0]))
        return status;
    std::printf("%-12s %-8s %-18s %s\n", "name", "channels", "mask", "layout");
    uint64_t layout;
    const char *name;
    for (unsigned i = 0; ek_get_standard_channel_layout(i, &layout, &name) == 0; ++i) {
        std::printf("%-12s %-8d 0x%016llx ", name, ek_get_channel_layout_nb_channels(layout),
                    static_cast<unsigned long long>(layout));
        print_channels(layout);
        std::printf("\n");
    }
    return exit_ok;
}

// ------------------------------------------------------------------ global options

struct LevelName {
    const char *name;
    int level;
};

constexpr LevelName level_names[] = {
    {"quiet", EK_LOG_QUIET}, {"panic", EK_LOG_PANIC},     {"fatal", EK_LOG_FATAL},     {"error", EK_LOG_ERROR},
    {"warning", EK_LOG_WARNING}, {"info", EK_LOG_INFO}, {"verbose", EK_LOG_VERBOSE}, {"debug", EK_LOG_DEBUG},
};

bool parse_integer(const char *text, long *value)
{
    char *end;
    errno = 0;
    *value = std::strtol(text, &end, 0);
    return *text && !*end && errno == 0;
}

bool parse_level(const char *text, int *level)
{
    for (const LevelName &l : level_names) {
        if (!std::strcmp(text, l.name)) {
            *level = l.level;
            return true;
        }
    }
    long value;
    if (!parse_integer(text, &value) || value < -0x7FFFFFFFL || value > 0x7FFFFFFFL)
        return false;
    *level = static_cast<int>(value);
    return true;
}

// A number, or flag names joined by '+' or ','.
bool parse_cpu_flags(const char *text, int *flags)
{
    long value;
    if (parse_integer(text, &value)) {
        *flags = static_cast<int>(value);
        return true;
    }
    int result = 0;
    const char *p = text;
    while (*p) {
        const size_t length = std::strcspn(p, "+,");
        bool known = false;
        for (const FlagName &f : cpu_flag_names) {
            if (std::strlen(f.name) == length && !std::strncmp(p, f.name, length)) {
                result |= f.flag;
                known = true;
            }
        }
        if (!known)
            return false;
        p += length;
        if (*p)
            ++p;
    }
    *flags = result;
    return true;
}

}  // namespace

namespace {

const Command commands[] = {
    {"help", "[COMMAND]", "Lists the commands, or describes one.\n", command_help},
    {"info", "", "Prints the library's version, configuration, licence and the CPU flags in use.\n",
     command_info},
    {"pix_fmts", "", "Lists every defined pixel format: name, number of components, bits per pixel.\n",
     command_pix_fmts},
    {"sample_fmts", "", "Lists the sample formats with their depth in bits.\n", command_sample_fmts},
    {"layouts", "", "Lists the named channel layouts with their channel count, mask and channels.\n",
     command_layouts},
};
const size_t command_count = sizeof(commands) / sizeof(commands[0]);

}  // namespace

int main(int argc, char **argv)
{
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const char *option = argv[i];
        if (!std::strcmp(option, "--version")) {
            std::printf("ekutil %s\n", EKUTIL_VERSION_STRING);
            return exit_ok;
        }
        if (!std::strcmp(option, "-h") || !std::strcmp(option, "--help")) {
            print_usage(stdout);
            return exit_ok;
        }
        if (!std::strcmp(option, "-v") || !std::strcmp(option, "--loglevel")) {
            int level;
            if (i + 1 >= argc)
                return usage_error("%s needs a level", option);
            if (!parse_level(argv[++i], &level))
                return usage_error("invalid log level '%s'", argv[i]);
            ek_log_set_level(level);
            continue;
        }
        if (!std::strcmp(option, "--cpuflags")) {
            int flags;
            if (i + 1 >= argc)
                return usage_error("%s needs a value", option);
            if (!parse_cpu_flags(argv[++i], &flags))
                return usage_error("invalid CPU flags '%s'", argv[i]);
            ek_force_cpu_flags(flags);
            continue;
        }
        return usage_error("unknown option '%s'", option);
    }
    if (i >= argc) {
        print_usage(stderr);
        return exit_usage;
    }
    const Command *command = find_command(argv[i]);
    if (!command)
        return usage_error("unknown command '%s'", argv[i]);
    return command->run(argc - i, argv + i);
}
