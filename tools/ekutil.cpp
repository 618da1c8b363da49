// ekutil: the library's command-line tool, built on the public API only.
//
// Exit status: 0 success, 1 a failed operation (with the library's message),
// 2 a usage error (usage on standard error).

#include <ekutil/ekutil.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
// Windows: files are read as bytes, and not inherited by child processes.
#define O_CLOEXEC (O_BINARY | O_NOINHERIT)
#endif

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row of the command table. run gets the arguments from the command name on, so argv[0] is the
// name and argc is at least 1; its result becomes the exit status. help is printed as it stands
// and carries its own line feeds.
struct Command {
    const char *name;
    const char *synopsis;
    const char *help;
    int (*run)(int argc, char **argv);
};

// The table is defined near the end because its rows name the command functions, while print_usage
// and find_command need it before that. The unnamed namespace blocks of one source file are the
// same namespace, so declaration and definition match.
extern const Command commands[];
extern const size_t command_count;

constexpr int exit_ok = 0, exit_failure = 1, exit_usage = 2;

// fmt is used as a printf format with detail as its one argument, so it must hold a single %s.
// Fixed messages pass "%s" and put the text in detail. Returning exit_usage lets callers report
// and leave in one statement.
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

bool parse_integer(const char *text, long *value);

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

// Serves both directions: info prints these names for the bits that are set, and parse_cpu_flags
// accepts them. A name added here must not contain '+' or ',', which separate names there.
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
    // The number holds the major part above bit 16 and two parts of 8 bits below: 3352420 is
    // 0x332764, printed as 51.39.100.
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
    // exit_ok is 0, so callers can test the result in an if and go on when it is false.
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
    // Values for which the library has no name are left out, so the listing can be shorter than
    // EK_PIX_FMT_COUNT.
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
        // The shift needs a 64-bit 1, as an int would not reach the upper bits. Mask 0xB has bits
        // 0, 1 and 3 set and so prints three parts; a bit without a name prints as "bit" and its
        // number.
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
    // The index runs until the library returns something other than 0, so no count is kept here;
    // layout and name are read only after a 0.
    for (unsigned i = 0; ek_get_standard_channel_layout(i, &layout, &name) == 0; ++i) {
        std::printf("%-12s %-8d 0x%016llx ", name, ek_get_channel_layout_nb_channels(layout),
                    static_cast<unsigned long long>(layout));
        print_channels(layout);
        std::printf("\n");
    }
    return exit_ok;
}

int command_colors(int argc, char **argv)
{
    if (const int status = no_arguments(argc, argv[0]))
        return status;
    const uint8_t *rgb;
    // The declaration in the condition ends the loop at the first null name, before rgb is read.
    for (int i = 0; const char *name = ek_get_known_color_name(i, &rgb); ++i)
        std::printf("%-24s #%02x%02x%02x\n", name, rgb[0], rgb[1], rgb[2]);
    return exit_ok;
}

// ------------------------------------------------------------------ failures

// The library's message for code; for a system error number the C library's
// text follows in parentheses.
std::string error_text(int code)
{
    char message[128];
    // The C library's text is added only where ek_strerror returns nonzero and code lies from
    // -4095 to -1, the range treated as negated errno values. For -22 it would be strerror(22).
    std::string text = ek_strerror(code, message, sizeof(message)) == 0 || code >= 0 || code < -4095
                           ? message
                           : std::string(message) + " (" + std::strerror(-code) + ")";
    return text;
}

int fail(const char *what, int code)
{
    std::fprintf(stderr, "ekutil: %s: %s\n", what, error_text(code).c_str());
    return exit_failure;
}

// errno must still be that of the failed call. Callers return this result directly, so the close
// in the Input destructor runs after the message is written.
int fail_errno(const char *what, const char *name)
{
    std::fprintf(stderr, "ekutil: %s '%s': %s\n", what, name, std::strerror(errno));
    return exit_failure;
}

// ------------------------------------------------------------------ eval

// The shortest decimal text that reads back as the same double.
void print_double(double value)
{
    char text[64];
    // Whole numbers below 2^53 print in full. The loop below would settle for an exponent: 100000
    // at one digit is 1e+05, which already reads back equal.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9007199254740992.0) {
        std::printf("%.0f\n", value);
        return;
    }
    // 17 significant digits are enough for any double, so the text reads back by the end of the
    // loop; 0.1 stops at one digit. A NaN equals nothing, itself included, and needs its own test.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof(text), "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value || std::isnan(value))
            break;
    }
    std::printf("%s\n", text);
}

int command_eval(int argc, char **argv)
{
    if (argc < 2)
        return usage_error("%s", "eval needs an expression");
    std::vector<std::string> names;
    std::vector<double> values;
    for (int i = 2; i < argc; ++i) {
        // The name ends at the first '=' and may not be empty, and the value must use up the rest.
        // In a=1=2 the value text is 1=2, and the leftover =2 makes it a usage error.
        const char *equals = std::strchr(argv[i], '=');
        if (!equals || equals == argv[i])
            return usage_error("constant '%s' is not NAME=VALUE", argv[i]);
        char *end;
        const double value = ek_strtod(equals + 1, &end);
        if (end == equals + 1 || *end)
            return usage_error("invalid constant value in '%s'", argv[i]);
        names.emplace_back(argv[i], static_cast<size_t>(equals - argv[i]));
        values.push_back(value);
    }
    // Pointers are taken only when names has stopped growing: a reallocation moves the strings,
    // and short ones may keep their characters inside the object. The null ends the list, and each
    // name belongs to the value at the same index.
    std::vector<const char *> name_list;
    for (const std::string &name : names)
        name_list.push_back(name.c_str());
    name_list.push_back(nullptr);
    double result;
    const int ret = ek_expr_parse_and_eval(&result, argv[1], name_list.data(), values.data(), nullptr, nullptr,
                                           nullptr, nullptr, nullptr, 0, nullptr);
    if (ret < 0)
        return fail("eval", ret);
    print_double(result);
    return exit_ok;
}

// ------------------------------------------------------------------ parse

int parse_failed(const char *kind, const char *text, int code)
{
    std::fprintf(stderr, "ekutil: parse %s: cannot parse '%s': %s\n", kind, text, error_text(code).c_str());
    return exit_failure;
}

int command_parse(int argc, char **argv)
{
    const char *rate_text = nullptr;
    std::vector<const char *> positional;
    // --rate may stand anywhere after the command name, and a later one replaces an earlier one.
    // Everything else is positional, so a TEXT with a leading minus, such as -5, gets through to
    // the parser.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rate")) {
            if (++i >= argc)
                return usage_error("%s", "--rate needs a frame rate");
            rate_text = argv[i];
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() != 2)
        return usage_error("%s", "parse needs KIND and TEXT");
    const char *kind = positional[0], *text = positional[1];
    if (rate_text && std::strcmp(kind, "timecode"))
        return usage_error("%s", "--rate goes with the timecode kind only");

    int ret;
    if (!std::strcmp(kind, "size")) {
        int width, height;
        if ((ret = ek_parse_video_size(&width, &height, text)) < 0)
            return parse_failed(kind, text, ret);
        std::printf("%dx%d\n", width, height);
    } else if (!std::strcmp(kind, "rate")) {
        EKRational rate;
        if ((ret = ek_parse_video_rate(&rate, text)) < 0)
            return parse_failed(kind, text, ret);
        std::printf("%d/%d\n", rate.num, rate.den);
    } else if (!std::strcmp(kind, "ratio")) {
        EKRational ratio;
        if ((ret = ek_parse_ratio(&ratio, text, 255, 0, nullptr)) < 0)
            return parse_failed(kind, text, ret);
        std::printf("%d:%d\n", ratio.num, ratio.den);
    } else if (!std::strcmp(kind, "color")) {
        uint8_t rgba[4];
        if ((ret = ek_parse_color(rgba, text, -1, nullptr)) < 0)
            return parse_failed(kind, text, ret);
        std::printf("%d %d %d %d\n", rgba[0], rgba[1], rgba[2], rgba[3]);
    } else if (!std::strcmp(kind, "time") || !std::strcmp(kind, "duration")) {
        int64_t microseconds;
        // time and duration share this call; the last argument is 1 for duration and 0 for time.
        if ((ret = ek_parse_time(&microseconds, text, !std::strcmp(kind, "duration"))) < 0)
            return parse_failed(kind, text, ret);
        std::printf("%lld\n", static_cast<long long>(microseconds));
    } else if (!std::strcmp(kind, "layout")) {
        // A mask of 0 is the sign of failure here and brings no error code along, so EINVAL is
        // reported.
        const uint64_t layout = ek_get_channel_layout(text);
        if (!layout)
            return parse_failed(kind, text, EKERROR(EINVAL));
        char name[256];
        ek_get_channel_layout_string(name, sizeof(name), 0, layout);
        std::printf("0x%016llx %s\n", static_cast<unsigned long long>(layout), name);
    } else if (!std::strcmp(kind, "timecode")) {
        if (!rate_text)
            return usage_error("%s", "the timecode kind needs --rate R");
        EKRational rate;
        // The failure is reported with the rate's own text and not the timecode's, so that the
        // message points at the argument that was wrong.
        if ((ret = ek_parse_video_rate(&rate, rate_text)) < 0)
            return parse_failed("rate", rate_text, ret);
        EKTimecode tc;
        if ((ret = ek_timecode_init_from_string(&tc, rate, text, nullptr)) < 0)
            return parse_failed(kind, text, ret);
        char buf[EK_TIMECODE_STR_SIZE];
        std::printf("%d %s\n", static_cast<int>(tc.start), ek_timecode_make_string(&tc, buf, 0));
    } else {
        return usage_error("unknown kind '%s' (size, rate, ratio, color, time, duration, layout, timecode)", kind);
    }
    return exit_ok;
}

// ------------------------------------------------------------------ input files

constexpr size_t chunk_size = 1 << 16;

// An input file, or standard input for "-" or no name.
struct Input {
    int fd = -1;
    const char *name = "-";
    // Set only for a descriptor this object opened, so the destructor leaves standard input open.
    bool owned = false;

    // Call it once per object: a second file would replace fd without closing the first. A null
    // path succeeds as standard input, so after a false result path is a real string that messages
    // can print.
    bool open(const char *path)
    {
        if (!path || !std::strcmp(path, "-")) {
            fd = STDIN_FILENO;
            name = "-";
            return true;
        }
        name = path;
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
        owned = fd >= 0;
        return fd >= 0;
    }
    ~Input()
    {
        if (owned)
            close(fd);
    }
    // Bytes read, 0 at the end, -1 on an error (errno set).
    ssize_t read_chunk(uint8_t *buffer, size_t size)
    {
        // A signal that interrupts the read is not an error, so the read is repeated. The count
        // can be below size long before the end, as with a pipe; callers must go by 0, not by a
        // short count.
        ssize_t n;
        do
            n = ::read(fd, buffer, size);
        while (n < 0 && errno == EINTR);
        return n;
    }
};

bool write_all(FILE *out, const void *data, size_t size)
{
    // True means that stdio took the bytes; with buffering, an error can still appear later, at
    // the flush or close.
    return std::fwrite(data, 1, size, out) == size;
}

// Reads all of a file (or standard input) into data.
bool read_all(Input &in, std::vector<uint8_t> &data)
{
    uint8_t buffer[chunk_size];
    for (;;) {
        // Chunks are appended to whatever data holds. After a failure the part read so far stays
        // there, and errno tells the reason.
        const ssize_t n = in.read_chunk(buffer, sizeof(buffer));
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        data.insert(data.end(), buffer, buffer + n);
    }
}

// ------------------------------------------------------------------ sum

struct Digest {
    const char *name;
    int kind;  // 0 md5, 1 sha, 2 crc32, 3 adler32
    int bits;
};

constexpr Digest digests[] = {
    {"md5", 0, 128}, {"sha1", 1, 160}, {"sha224", 1, 224}, {"sha256", 1, 256}, {"crc32", 2, 32}, {"adler32", 3, 32},
};

// One running digest over a stream of chunks.
class Hasher {
public:
    // digest is kept by reference and must outlive the hasher, as the rows of digests do. MD5 and
    // SHA need an allocation that can fail, and a constructor returns no status, so callers check
    // ready before the first update. The checksums keep their running value in value_: CRC-32
    // starts from all ones, Adler-32 from 1.
    explicit Hasher(const Digest &digest) : digest_(digest)
    {
        if (digest.kind == 0) {
            state_ = ek_malloc(static_cast<uint32_t>(ek_md5_size));
            if (state_)
                ek_md5_init(static_cast<EKMD5 *>(state_));
        } else if (digest.kind == 1) {
            state_ = ek_malloc(static_cast<uint32_t>(ek_sha_size));
            if (state_)
                ek_sha_init(static_cast<EKSHA *>(state_), digest.bits);
        } else if (digest.kind == 2) {
            table_ = ek_crc_get_table(EK_CRC_ID_32_LE);
            value_ = 0xFFFFFFFFu;
        } else {
            value_ = 1;
        }
    }
    // The hasher owns state_. A copy would free the same state a second time, so hand it on by
    // reference.
    ~Hasher() { ek_free(state_); }
    bool ready() const { return digest_.kind >= 2 ? (digest_.kind == 3 || table_) : state_ != nullptr; }

    // size is narrowed to int for MD5 and to unsigned for SHA and Adler-32, so chunks must stay
    // below 2 GiB; sum_one passes at most 1 MiB.
    void update(const uint8_t *data, size_t size)
    {
        switch (digest_.kind) {
        case 0: ek_md5_update(static_cast<EKMD5 *>(state_), data, static_cast<int>(size)); break;
        case 1: ek_sha_update(static_cast<EKSHA *>(state_), data, static_cast<unsigned>(size)); break;
        case 2: value_ = ek_crc(table_, value_, data, size); break;
        default: value_ = ek_adler32_update(value_, data, static_cast<unsigned>(size)); break;
        }
    }

    // Finishes the MD5 or SHA state, so call it once, after the last update. Each byte gives two
    // digits: sha224 has 224 / 8 = 28 bytes and 56 digits. The largest digest, sha256, just fills
    // the 32 bytes.
    std::string hex()
    {
        uint8_t bytes[32];
        size_t length;
        if (digest_.kind == 0) {
            ek_md5_final(static_cast<EKMD5 *>(state_), bytes);
            length = 16;
        } else if (digest_.kind == 1) {
            ek_sha_final(static_cast<EKSHA *>(state_), bytes);
            length = static_cast<size_t>(digest_.bits / 8);
        } else {
            // CRC-32 in the common convention: register preset to all ones,
            // result complemented; big-endian hex like other checksum tools.
            const uint32_t v = digest_.kind == 2 ? ~value_ : value_;
            // Highest byte first, by shifts of 24, 16, 8 and 0, with leading zeros kept:
            // 0x0000ABCD becomes 0000abcd.
            for (int i = 0; i < 4; ++i)
                bytes[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
            length = 4;
        }
        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        for (size_t i = 0; i < length; ++i) {
            text += digits[bytes[i] >> 4];
            text += digits[bytes[i] & 15];
        }
        return text;
    }

private:
    const Digest &digest_;
    void *state_ = nullptr;
    const EKCRC *table_ = nullptr;
    uint32_t value_ = 0;
};

// Inputs above this size show progress on a terminal.
constexpr long long progress_threshold = 64ll << 20;

// Feeds the input to a Hasher chunk by chunk and prints the digest only once the end was reached,
// so a read error leaves no digest line behind.
int sum_one(const Digest &digest, const char *path)
{
    Input in;
    if (!in.open(path))
        return fail_errno("cannot open", path);
    Hasher hasher(digest);
    if (!hasher.ready())
        return fail("sum", EKERROR(ENOMEM));
    struct stat st;
    // -1 stands for an unknown size, such as a pipe's, and rules out progress. With progress on,
    // total is above the threshold and so never 0 in the division below.
    const long long total = fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
    const bool progress = total > progress_threshold && isatty(STDERR_FILENO);
    // Static to keep 1 MiB off the stack; files are summed one after the other and share it.
    static uint8_t buffer[1 << 20];
    long long done = 0;
    int shown = -1;
    for (;;) {
        const ssize_t n = in.read_chunk(buffer, sizeof(buffer));
        if (n < 0)
            return fail_errno("cannot read", in.name);
        if (n == 0)
            break;
        hasher.update(buffer, static_cast<size_t>(n));
        done += n;
        if (progress) {
            // A line is printed when the whole percentage changes, not once per chunk. shown
            // starts at -1 so that 0% appears too.
            const int percent = static_cast<int>(done * 100 / total);
            if (percent != shown) {
                std::fprintf(stderr, "\r%s: %3d%%", in.name, percent);
                shown = percent;
            }
        }
    }
    // Blanks out the progress line: the name plus 6 columns, 2 for the colon and space and 4 for
    // the padded number and percent sign.
    if (progress)
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(std::strlen(in.name)) + 6, "");
    std::printf("%s  %s\n", hasher.hex().c_str(), in.name);
    return exit_ok;
}

int command_sum(int argc, char **argv)
{
    if (argc < 2)
        return usage_error("%s", "sum needs an algorithm (md5, sha1, sha224, sha256, crc32, adler32)");
    const Digest *digest = nullptr;
    for (const Digest &d : digests)
        if (!std::strcmp(d.name, argv[1]))
            digest = &d;
    if (!digest)
        return usage_error("unknown algorithm '%s' (md5, sha1, sha224, sha256, crc32, adler32)", argv[1]);
    if (argc == 2)
        return sum_one(*digest, nullptr);
    int status = exit_ok;
    for (int i = 2; i < argc; ++i)
        if (sum_one(*digest, argv[i]) != exit_ok)
            status = exit_failure;  // go on with the other files, as checksum tools do
    return status;
}

// ------------------------------------------------------------------ base64

int base64_encode(Input &in, long width)
{
    // A multiple of 3 bytes, so each chunk encodes without padding.
    static uint8_t buffer[3 * 16384];
    static char text[EK_BASE64_SIZE(sizeof(buffer))];
    long column = 0;
    for (;;) {
        // One read may return less than asked, and a chunk cut off at, say, 1000 bytes would put
        // padding in the middle of the text. The buffer is therefore filled until it is full or
        // the input ends or fails, so only the last chunk can be short.
        size_t filled = 0;
        ssize_t n = 1;
        while (filled < sizeof(buffer) && (n = in.read_chunk(buffer + filled, sizeof(buffer) - filled)) > 0)
            filled += static_cast<size_t>(n);
        if (n < 0)
            return fail_errno("cannot read", in.name);
        if (filled == 0)
            break;
        if (!ek_base64_encode(text, sizeof(text), buffer, static_cast<int>(filled)))
            return fail("base64", EKERROR(EINVAL));
        for (const char *p = text; *p;) {
            size_t run = std::strlen(p);
            if (width > 0 && run > static_cast<size_t>(width - column))
                run = static_cast<size_t>(width - column);
            write_all(stdout, p, run);
            p += run;
            column += static_cast<long>(run);
            if (width > 0 && column == width) {
                std::fputc('\n', stdout);
                column = 0;
            }
        }
        if (filled < sizeof(buffer))
            break;
    }
    // Ends an unfinished line. A line that was just filled has its line feed already; without
    // wrapping, one is written even for empty input.
    if (column > 0 || width <= 0)
        std::fputc('\n', stdout);
    return exit_ok;
}

int base64_decode(Input &in)
{
    std::string pending;  // alphabet characters not decoded yet
    bool padded = false;
    std::vector<uint8_t> out;
    uint8_t buffer[chunk_size];
    for (;;) {
        const ssize_t n = in.read_chunk(buffer, sizeof(buffer));
        if (n < 0)
            return fail_errno("cannot read", in.name);
        for (ssize_t i = 0; i < n; ++i) {
            const char c = static_cast<char>(buffer[i]);
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
                continue;
            // Once a '=' was seen, only more '=' and white space may follow. The '=' characters go
            // into pending too, so the decoder gets the group with its padding.
            if (padded && c != '=') {
                std::fprintf(stderr, "ekutil: base64: data after the padding\n");
                return exit_failure;
            }
            pending += c;
            if (c == '=')
                padded = true;
        }
        // Whole groups of four decode on their own; the last group waits for
        // the end of the input, where its padding may be missing.
        size_t usable = n == 0 ? pending.size() : pending.size() / 4 * 4;
        // While more input may come, a full last group without padding is held back: of 8 pending
        // characters 4 decode now and 4 stay.
        if (!padded && n != 0 && usable == pending.size() && usable >= 4)
            usable -= 4;
        if (usable > 0) {
            const std::string group = pending.substr(0, usable);
            // Whole groups need 3 bytes each, and the extra 3 cover a short last one: 7 characters
            // get room for 6 bytes and need 5.
            out.resize(group.size() / 4 * 3 + 3);
            const int decoded = ek_base64_decode(out.data(), group.c_str(), static_cast<int>(out.size()));
            // A remainder of 1 can occur only at the end of the input and holds 6 bits, too few
            // for a byte.
            if (decoded < 0 || (group.size() % 4 == 1)) {
                std::fprintf(stderr, "ekutil: base64: invalid input\n");
                return exit_failure;
            }
            write_all(stdout, out.data(), static_cast<size_t>(decoded));
            pending.erase(0, usable);
        }
        // Tested after the decoding, so that the empty read still handles what pending holds.
        if (n == 0)
            return exit_ok;
    }
}

int command_base64(int argc, char **argv)
{
    bool decode = false;
    long width = 76;
    const char *path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-d") || !std::strcmp(argv[i], "--decode")) {
            decode = true;
        } else if (!std::strcmp(argv[i], "-w")) {
            if (++i >= argc || !parse_integer(argv[i], &width) || width < 0)
                return usage_error("%s", "-w needs a column count (0 for no wrapping)");
        } else if (path) {
            return usage_error("%s", "base64 takes at most one file");
        } else {
            path = argv[i];
        }
    }
    Input in;
    if (!in.open(path))
        return fail_errno("cannot open", path);
    return decode ? base64_decode(in) : base64_encode(in, width);
}

// ------------------------------------------------------------------ lzo1x

int command_lzo1x(int argc, char **argv)
{
    bool decode = false;
    long size = -1;
    const char *paths[2] = {nullptr, nullptr};
    int path_count = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-d")) {
            decode = true;
        } else if (!std::strcmp(argv[i], "--size")) {
            // The decoder takes its lengths as int, so a size above INT_MAX is refused, here and
            // for the stream below.
            if (++i >= argc || !parse_integer(argv[i], &size) || size < 0 || size > INT_MAX)
                return usage_error("%s", "--size needs the decoded size in bytes");
        } else if (path_count < 2) {
            paths[path_count++] = argv[i];
        } else {
            return usage_error("%s", "lzo1x takes at most IN and OUT");
        }
    }
    if (!decode)
        return usage_error("%s", "lzo1x decodes only: give -d");
    if (size < 0)
        return usage_error("%s", "lzo1x -d needs --size N");
    Input in;
    if (!in.open(paths[0]))
        return fail_errno("cannot open", paths[0]);
    std::vector<uint8_t> stream;
    if (!read_all(in, stream))
        return fail_errno("cannot read", in.name);
    if (stream.size() > INT_MAX)
        return fail("lzo1x", EKERROR(ERANGE));
    std::vector<uint8_t> out(static_cast<size_t>(size));
    int outlen = static_cast<int>(size), inlen = static_cast<int>(stream.size());
    // outlen goes in as the room available and comes back as the room left over, which is why size
    // - outlen bytes are written. With size 100 and outlen 20 afterwards, the output is 80 bytes.
    const int flags = ek_lzo1x_decode(out.data(), &outlen, stream.data(), &inlen);
    // A flag ends the command before the output file is opened, so a bad stream does not truncate
    // an existing file.
    if (flags) {
        static constexpr FlagName lzo_flags[] = {{EK_LZO_INPUT_DEPLETED, "input depleted"},
                                                 {EK_LZO_OUTPUT_FULL, "output full"},
                                                 {EK_LZO_INVALID_BACKREF, "invalid back-reference"},
                                                 {EK_LZO_ERROR, "error"}};
        std::fprintf(stderr, "ekutil: lzo1x: decoding failed:");
        const char *separator = " ";
        for (const FlagName &f : lzo_flags) {
            if (flags & f.flag) {
                std::fprintf(stderr, "%s%s", separator, f.name);
                separator = ", ";
            }
        }
        std::fprintf(stderr, " (flags %d)\n", flags);
        return exit_failure;
    }
    FILE *target = stdout;
    if (paths[1] && std::strcmp(paths[1], "-")) {
        target = std::fopen(paths[1], "wb");
        if (!target)
            return fail_errno("cannot create", paths[1]);
    }
    const bool written = write_all(target, out.data(), static_cast<size_t>(size - outlen));
    // fclose writes out what stdio still holds, so its result counts as much as that of fwrite. It
    // runs even after a short write, which is reported next; standard output is left open.
    if (target != stdout && std::fclose(target) != 0)
        return fail_errno("cannot write", paths[1]);
    if (!written)
        return fail_errno("cannot write", paths[1] ? paths[1] : "-");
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

// Base 0 reads 0x10 as 16 and 010 as 8. The text must be non-empty and used up, and errno is
// cleared first because strtol sets it on overflow but does not reset it. value is written even
// when the result is false.
bool parse_integer(const char *text, long *value)
{
    char *end;
    errno = 0;
    *value = std::strtol(text, &end, 0);
    return *text && !*end && errno == 0;
}

bool parse_level(const char *text, int *level)
{
    // Names are tried first and must match in full, case included; other text must be a number.
    // The bounds keep it within int where long is wider, and level is left alone on failure.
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
            // The lengths must agree as well, or sse would match the start of sse2. An empty name,
            // as in sse++avx, matches nothing and fails the whole text.
            if (std::strlen(f.name) == length && !std::strncmp(p, f.name, length)) {
                result |= f.flag;
                known = true;
            }
        }
        if (!known)
            return false;
        p += length;
        // Steps over one separator, so a trailing one is accepted: after sse2+ the loop finds the
        // end of the text.
        if (*p)
            ++p;
    }
    *flags = result;
    return true;
}

}  // namespace

namespace {

// Rows appear in the usage listing in this order. Usage, help and dispatch all read this table, so
// a new command needs its function and a row here.
const Command commands[] = {
    {"help", "[COMMAND]", "Lists the commands, or describes one.\n", command_help},
    {"info", "", "Prints the library's version, configuration, licence and the CPU flags in use.\n",
     command_info},
    {"pix_fmts", "", "Lists every defined pixel format: name, number of components, bits per pixel.\n",
     command_pix_fmts},
    {"sample_fmts", "", "Lists the sample formats with their depth in bits.\n", command_sample_fmts},
    {"layouts", "", "Lists the named channel layouts with their channel count, mask and channels.\n",
     command_layouts},
    {"colors", "", "Lists the colour names the colour parser knows, with their hexadecimal values.\n",
     command_colors},
    {"eval", "EXPR [NAME=VALUE ...]",
     "Evaluates an arithmetic expression. NAME=VALUE pairs define constants (values take SI and binary\n"
     "prefixes: 1k, 1Mi). Parse errors are logged and give exit status 1.\n",
     command_eval},
    {"parse", "KIND TEXT [--rate R]",
     "Parses TEXT as KIND and prints the value:\n"
     "  size      WIDTHxHEIGHT          rate      NUM/DEN\n"
     "  ratio     NUM:DEN               color     RED GREEN BLUE ALPHA\n"
     "  time      microseconds since 1970-01-01 UTC\n"
     "  duration  microseconds\n"
     "  layout    the channel mask and its name\n"
     "  timecode  the frame number and the timecode (needs --rate R)\n",
     command_parse},
    {"sum", "ALGO [FILE ...]",
     "Prints \"<hex>  <name>\" for each file (standard input when none, or for \"-\"). ALGO is one of\n"
     "md5, sha1, sha224, sha256, crc32 (the common CRC-32), adler32.\n",
     command_sum},
    {"base64", "[-d] [-w COLS] [FILE]",
     "Encodes FILE (standard input by default) as Base64, lines wrapped at COLS (76; 0 for none),\n"
     "or decodes it with -d (white space ignored).\n",
     command_base64},
    {"lzo1x", "-d --size N [IN [OUT]]",
     "Decodes a raw LZO1X stream whose decoded size is N bytes; standard input and output by default.\n"
     "On failure the decoder's flags are reported by name.\n",
     command_lzo1x},
};
const size_t command_count = sizeof(commands) / sizeof(commands[0]);

}  // namespace

int main(int argc, char **argv)
{
#if defined(_WIN32)
    // The standard streams carry bytes as on every other system: no CR LF
    // line ends, no end of file at a control-Z.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    int i = 1;
    // Global options end at the first argument without a leading '-', and what follows belongs to
    // the command. They act in the order given, so a log level is in force before the options
    // after it are read.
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
    // Shifts argv so that the command sees its own name as argv[0], which no_arguments and the
    // argc tests count on.
    return command->run(argc - i, argv + i);
}
