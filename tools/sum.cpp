// sum: digests of files in the line format of the usual checksum tools, and
// --check to verify such lists.

#include "commands.h"
#include "io.h"
#include "platform.h"
#include "report.h"

#include <ekutil/ekutil.h>

#include <cstring>
#include <memory>
#include <string_view>

namespace ektool {

namespace {

enum class Kind { md5, sha, crc32, adler32 };

struct Algorithm {
    const char *name;
    const char *tag;  // the name in "TAG (file) = digest" lines; null where no tool writes them
    Kind kind;
    int bits;
};

constexpr Algorithm algorithms[] = {
    {"md5", "MD5", Kind::md5, 128},          {"sha1", "SHA1", Kind::sha, 160},
    {"sha224", "SHA224", Kind::sha, 224},    {"sha256", "SHA256", Kind::sha, 256},
    {"crc32", nullptr, Kind::crc32, 32},     {"adler32", nullptr, Kind::adler32, 32},
};

constexpr const char algorithm_list[] = "md5, sha1, sha224, sha256, crc32 or adler32";

struct FreeWithLibrary {
    void operator()(void *p) const { ek_free(p); }
};

// One running digest over a stream of chunks.
class Hasher {
public:
    explicit Hasher(const Algorithm &algorithm) : algorithm_(algorithm)
    {
        switch (algorithm.kind) {
        case Kind::md5:
            state_.reset(ek_malloc(static_cast<size_t>(ek_md5_size)));
            if (state_)
                ek_md5_init(static_cast<EKMD5 *>(state_.get()));
            break;
        case Kind::sha:
            state_.reset(ek_malloc(static_cast<size_t>(ek_sha_size)));
            if (state_)
                ek_sha_init(static_cast<EKSHA *>(state_.get()), algorithm.bits);
            break;
        case Kind::crc32:
            table_ = ek_crc_get_table(EK_CRC_ID_32_LE);
            value_ = 0xFFFFFFFFu;
            break;
        case Kind::adler32:
            value_ = 1;
            break;
        }
    }

    bool ready() const
    {
        switch (algorithm_.kind) {
        case Kind::md5:
        case Kind::sha: return state_ != nullptr;
        case Kind::crc32: return table_ != nullptr;
        default: return true;
        }
    }

    void update(const uint8_t *data, size_t size)
    {
        switch (algorithm_.kind) {
        case Kind::md5: ek_md5_update(static_cast<EKMD5 *>(state_.get()), data, static_cast<int>(size)); break;
        case Kind::sha: ek_sha_update(static_cast<EKSHA *>(state_.get()), data, static_cast<unsigned>(size)); break;
        case Kind::crc32: value_ = ek_crc(table_, value_, data, size); break;
        case Kind::adler32: value_ = ek_adler32_update(value_, data, static_cast<unsigned>(size)); break;
        }
    }

    std::string hex()
    {
        uint8_t bytes[32];
        size_t length = static_cast<size_t>(algorithm_.bits / 8);
        if (algorithm_.kind == Kind::md5) {
            ek_md5_final(static_cast<EKMD5 *>(state_.get()), bytes);
        } else if (algorithm_.kind == Kind::sha) {
            ek_sha_final(static_cast<EKSHA *>(state_.get()), bytes);
        } else {
            // CRC-32 in the common convention: register preset to all ones,
            // result complemented; big-endian hex like other checksum tools.
            const uint32_t v = algorithm_.kind == Kind::crc32 ? ~value_ : value_;
            for (int i = 0; i < 4; ++i)
                bytes[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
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
    const Algorithm &algorithm_;
    std::unique_ptr<void, FreeWithLibrary> state_;
    const EKCRC *table_ = nullptr;
    uint32_t value_ = 0;
};

// Inputs above this size show their progress when standard error is a terminal.
constexpr long long progress_threshold = 64ll << 20;

// The digest of a file ("-": standard input) into hex; 0, or the errno of
// the failure.
int digest_file(const Algorithm &algorithm, const char *path, std::string &hex)
{
    Input in;
    if (!in.open(path))
        return in.error();
    Hasher hasher(algorithm);
    if (!hasher.ready())
        return ENOMEM;
    const long long total = regular_file_size(in.stream());
    const bool progress = total > progress_threshold && is_terminal(stderr);
    const std::string shown = quote(in.name());
    static uint8_t buffer[1 << 20];
    long long done = 0;
    int percent_shown = -1;
    for (size_t n; (n = in.read(buffer, sizeof(buffer))) > 0;) {
        hasher.update(buffer, n);
        done += static_cast<long long>(n);
        if (progress && done * 100 / total != percent_shown) {
            percent_shown = static_cast<int>(done * 100 / total);
            std::fprintf(stderr, "\r%s: %3d%%", shown.c_str(), percent_shown);
        }
    }
    if (progress)
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(shown.size()) + 6, "");
    if (in.failed())
        return in.error();
    hex = hasher.hex();
    return 0;
}

// A name in a list line: a backslash, a line feed and a carriage return
// become "\\", "\n" and "\r", and the line starts with a backslash.
std::string escape_name(const std::string &name)
{
    std::string escaped;
    for (const char c : name) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

bool unescape_name(std::string_view text, std::string &name)
{
    name.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            if (++i == text.size())
                return false;
            switch (text[i]) {
            case '\\': c = '\\'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            default: return false;
            }
        }
        name += c;
    }
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_hex(std::string_view text)
{
    for (const char c : text)
        if (!(c >= '0' && c <= '9') && !((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))
            return false;
    return true;
}

// One list line without its line end: "DIGEST  NAME" (or "DIGEST *NAME"),
// "DIGEST NAME" (a single blank; then every line of the list must be so),
// or "TAG (NAME) = DIGEST"; a leading backslash says NAME is escaped.
class LineReader {
public:
    explicit LineReader(const Algorithm &algorithm) : algorithm_(algorithm) {}

    bool parse(std::string_view line, std::string &digest, std::string &name)
    {
        if (line.find('\0') != std::string_view::npos)
            return false;
        size_t i = 0;
        while (i < line.size() && is_blank(line[i]))
            ++i;
        const bool escaped = i < line.size() && line[i] == '\\';
        std::string_view rest = line.substr(i + escaped);
        const size_t digest_length = static_cast<size_t>(algorithm_.bits / 4);
        std::string_view file;

        if (algorithm_.tag && rest.starts_with(algorithm_.tag)) {
            rest.remove_prefix(std::strlen(algorithm_.tag));
            if (rest.starts_with(' '))
                rest.remove_prefix(1);
            if (!rest.starts_with('('))
                return false;
            rest.remove_prefix(1);
            const size_t close = rest.rfind(')');
            if (close == std::string_view::npos)
                return false;
            file = rest.substr(0, close);
            rest.remove_prefix(close + 1);
            while (!rest.empty() && is_blank(rest.front()))
                rest.remove_prefix(1);
            if (!rest.starts_with('='))
                return false;
            rest.remove_prefix(1);
            while (!rest.empty() && is_blank(rest.front()))
                rest.remove_prefix(1);
            if (rest.size() != digest_length || !is_hex(rest))
                return false;
            digest = rest;
        } else {
            // The digest, one blank and a name of at least one character.
            if (rest.size() < digest_length + 2 || !is_hex(rest.substr(0, digest_length)) ||
                !is_blank(rest[digest_length]))
                return false;
            digest = rest.substr(0, digest_length);
            size_t start = digest_length + 1;
            if (rest.size() - start == 1 || (rest[start] != ' ' && rest[start] != '*')) {
                // A single blank. Once a list has a line with the mode
                // character, a name can no longer start right after the
                // blank, and the other way round: a file renamed to start
                // with a blank cannot pass for another entry.
                if (single_blank_ == 0)
                    return false;
                single_blank_ = 1;
            } else if (single_blank_ != 1) {
                single_blank_ = 0;
                ++start;  // ' ' text, '*' binary: the same bytes here
            }
            file = rest.substr(start);
        }
        if (escaped)
            return unescape_name(file, name);
        name = file;
        return true;
    }

private:
    const Algorithm &algorithm_;
    int single_blank_ = -1;  // -1 not known yet, 0 no, 1 yes
};

struct CheckMode {
    bool quiet = false;           // no "OK" lines
    bool status_only = false;     // nothing on standard output, the exit status says it
    bool warn = false;            // a message for each improperly formatted line
    bool strict = false;          // improperly formatted lines fail the check
    bool ignore_missing = false;  // a listed file that does not exist is skipped
};

void plural_warning(unsigned long long count, const char *one, const char *many)
{
    message("WARNING: %llu %s", count, count == 1 ? one : many);
}

// Verifies every entry of one list; true when all matched.
bool check_list(const Algorithm &algorithm, const char *list_path, const CheckMode &mode)
{
    Input list;
    const bool from_stdin = !list_path || !std::strcmp(list_path, "-");
    const std::string list_name = quote(from_stdin ? "standard input" : list_path);
    if (!list.open(list_path)) {
        fail_errno(list_name, list.error());
        return false;
    }
    LineReader reader(algorithm);
    unsigned long long line_number = 0, formatted = 0, misformatted = 0, unreadable = 0, mismatched = 0,
                       matched = 0;
    std::string line, expected, name, actual;
    while (list.read_line(line)) {
        ++line_number;
        if (line[0] == '#')
            continue;
        if (line.back() == '\n')
            line.pop_back();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (!reader.parse(line, expected, name)) {
            ++misformatted;
            if (mode.warn)
                message("%s: %llu: improperly formatted %s checksum line", list_name.c_str(), line_number,
                        algorithm.tag ? algorithm.tag : algorithm.name);
            continue;
        }
        ++formatted;
        // Only a line feed makes a name ambiguous in this output.
        const bool escape = !mode.status_only && name.find('\n') != std::string::npos;
        const std::string shown = escape ? '\\' + escape_name(name) : name;
        if (const int err = digest_file(algorithm, name.c_str(), actual)) {
            if (mode.ignore_missing && err == ENOENT)
                continue;
            fail_errno(quote(name), err);
            ++unreadable;
            if (!mode.status_only)
                out_printf("%s: FAILED open or read\n", shown.c_str());
            out_flush();
            continue;
        }
        bool same = true;
        for (size_t i = 0; i < actual.size(); ++i)
            same = same && (expected[i] | 0x20) == actual[i];
        ++(same ? matched : mismatched);
        if (!mode.status_only && (!same || !mode.quiet))
            out_printf("%s: %s\n", shown.c_str(), same ? "OK" : "FAILED");
        out_flush();  // each verdict before any message about the next file
    }
    if (list.failed()) {
        fail_errno(list_name + ": read error", list.error());
        return false;
    }
    if (formatted == 0) {
        message("%s: no properly formatted checksum lines found", list_name.c_str());
        return false;
    }
    if (!mode.status_only) {
        if (misformatted)
            plural_warning(misformatted, "line is improperly formatted", "lines are improperly formatted");
        if (unreadable)
            plural_warning(unreadable, "listed file could not be read", "listed files could not be read");
        if (mismatched)
            plural_warning(mismatched, "computed checksum did NOT match", "computed checksums did NOT match");
        if (mode.ignore_missing && matched == 0)
            message("%s: no file was verified", list_name.c_str());
    }
    return mismatched == 0 && unreadable == 0 && (!mode.strict || misformatted == 0) &&
           (!mode.ignore_missing || matched != 0);
}

enum : int { check_option = 'c', warn_option = 'w', quiet_option = 256, status_option, strict_option,
             ignore_missing_option };

constexpr OptionSpec sum_options[] = {
    {check_option, 'c', "check", false},         {quiet_option, 0, "quiet", false},
    {status_option, 0, "status", false},         {warn_option, 'w', "warn", false},
    {strict_option, 0, "strict", false},         {ignore_missing_option, 0, "ignore-missing", false},
};

int run_sum(const Arguments &arguments)
{
    bool check = false;
    CheckMode mode;
    const char *check_only = nullptr;  // an option that means something with --check only
    for (const ParsedOption &option : arguments.options) {
        switch (option.id) {
        case check_option: check = true; break;
        // The three report levels replace each other; the last one given wins.
        case quiet_option: mode.quiet = true, mode.status_only = mode.warn = false, check_only = "--quiet"; break;
        case status_option: mode.status_only = true, mode.quiet = mode.warn = false, check_only = "--status"; break;
        case warn_option: mode.warn = true, mode.quiet = mode.status_only = false, check_only = "--warn"; break;
        case strict_option: mode.strict = true, check_only = "--strict"; break;
        case ignore_missing_option: mode.ignore_missing = true, check_only = "--ignore-missing"; break;
        }
    }
    if (arguments.operands.empty())
        return usage_error("missing ALGO (%s)", algorithm_list);
    const Algorithm *algorithm = nullptr;
    for (const Algorithm &a : algorithms)
        if (!std::strcmp(a.name, arguments.operands[0]))
            algorithm = &a;
    if (!algorithm)
        return usage_error("unknown algorithm '%s' (%s)", printable(arguments.operands[0]).c_str(), algorithm_list);
    if (check_only && !check)
        return usage_error("the %s option is meaningful only when verifying checksums", check_only);

    std::vector<const char *> files(arguments.operands.begin() + 1, arguments.operands.end());
    if (files.empty())
        files.push_back("-");
    int status = exit_ok;
    for (const char *file : files) {
        if (check) {
            if (!check_list(*algorithm, file, mode))
                status = exit_failure;
            continue;
        }
        std::string hex;
        if (const int err = digest_file(*algorithm, file, hex)) {
            status = fail_errno(quote(file), err);  // go on with the other files, as checksum tools do
            continue;
        }
        const std::string name = file;
        const bool escape = name.find_first_of("\\\n\r") != std::string::npos;
        out_printf("%s%s  %s\n", escape ? "\\" : "", hex.c_str(), escape ? escape_name(name).c_str() : file);
    }
    return status;
}

}  // namespace

const Command sum_command = {
    "sum", "print or check MD5, SHA-1, SHA-224, SHA-256, CRC-32 or Adler-32 digests",
    "ALGO [OPTION]... [FILE]...",
    "Prints \"DIGEST  NAME\" for each FILE (standard input when there is none, or for \"-\"), in the\n"
    "format of the usual checksum tools; a name with a backslash, a line feed or a carriage return\n"
    "is escaped and its line starts with a backslash. ALGO is md5, sha1, sha224, sha256, crc32 (the\n"
    "common CRC-32) or adler32.\n"
    "\n"
    "  -c, --check           read lists of digests from the FILEs and check them; lines in the form\n"
    "                        \"TAG (NAME) = DIGEST\" are read too\n"
    "  -h, --help            show this help and exit\n"
    "\n"
    "With --check:\n"
    "      --ignore-missing  skip listed files that do not exist\n"
    "      --quiet           print no OK line for a file that matches\n"
    "      --status          print nothing on standard output; the exit status tells\n"
    "      --strict          fail when a line is improperly formatted\n"
    "  -w, --warn            warn about each improperly formatted line\n",
    sum_options, run_sum};

}  // namespace ektool
