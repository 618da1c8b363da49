// lzo1x: decode a raw LZO1X stream.

#include "commands.h"
#include "io.h"
#include "report.h"

#include <ekutil/ekutil.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace ektool {

namespace {

// Names for the bits of the decoder's result; run_lzo1x walks them in this order, so a result with
// the first two bits set reads "input depleted, output full".
constexpr FlagName lzo_flag_names[] = {{EK_LZO_INPUT_DEPLETED, "input depleted"},
                                       {EK_LZO_OUTPUT_FULL, "output full"},
                                       {EK_LZO_INVALID_BACKREF, "invalid back-reference"},
                                       {EK_LZO_ERROR, "error"}};

// Writes data to path, or to standard output for null or "-".
int write_output(const char *path, const std::vector<uint8_t> &data, size_t size)
{
    if (!path || !std::strcmp(path, "-")) {
        out_write(data.data(), size);
        return exit_ok;
    }
    errno = 0;
    std::FILE *file = std::fopen(path, "wb");
    if (!file)
        return fail_errno("cannot create " + quote(path), errno);
    // Cleared again so that a failed write or close isn't explained by an errno left over from
    // before.
    errno = 0;
    const bool written = std::fwrite(data.data(), 1, size, file) == size;
    // fclose may set errno itself, so the value from fwrite is saved first and used when the write
    // was what failed.
    const int write_errno = errno;
    // The close comes first in the test so that it runs even after a short write; it also flushes
    // the buffered bytes, so a full disk may show up only here.
    if (std::fclose(file) != 0 || !written)
        return fail_errno("error writing " + quote(path), written ? errno : write_errno);
    return exit_ok;
}

enum : int { decode_option = 'd', size_option = 's' };

constexpr OptionSpec lzo1x_options[] = {
    {decode_option, 'd', "decode", false},
    {size_option, 's', "size", true},
};

int run_lzo1x(const Arguments &arguments)
{
    bool decode = false;
    long long size = -1;
    // The last -s wins, but each one has to parse. The limit INT_MAX - 1 leaves space for the
    // extra byte below, so that the buffer size still fits the decoder's int.
    for (const ParsedOption &option : arguments.options) {
        if (option.id == decode_option)
            decode = true;
        else if (!parse_integer(option.argument, 0, INT_MAX - 1, &size))
            return usage_error("invalid size: '%s' (the decoded size in bytes)", printable(option.argument).c_str());
    }
    if (!decode)
        return usage_error("only decoding is supported: give -d");
    if (size < 0)
        return usage_error("missing --size N, the decoded size in bytes");
    if (arguments.operands.size() > 2)
        return usage_error("extra operand '%s'", printable(arguments.operands[2]).c_str());
    const char *in_path = arguments.operands.size() > 0 ? arguments.operands[0] : nullptr;
    const char *out_path = arguments.operands.size() > 1 ? arguments.operands[1] : nullptr;

    Input in;
    if (!in.open(in_path))
        return fail_errno(quote(in.name()), in.error());
    std::vector<uint8_t> stream;
    if (!in.read_all(stream))
        return fail_errno(quote(in.name()), in.error());
    // The decoder takes the input length as an int, so a longer stream is refused before the cast.
    if (stream.size() > INT_MAX)
        return fail(quote(in.name()), EKERROR(EFBIG));
    // One byte more than the size given tells a stream that ends at exactly
    // N bytes from one that holds more, and lets an empty stream decode
    // with N = 0 (the decoder refuses an output of no room at all).
    std::vector<uint8_t> out(static_cast<size_t>(size) + 1);
    int room = static_cast<int>(out.size()), inlen = static_cast<int>(stream.size());
    // room goes in as the buffer's size and comes back as the bytes left unused. With -s 5 the
    // buffer has 6 bytes: a stream of 5 leaves room at 1 and 6 - 1 = 5 bytes are written, while
    // one that fills all 6 leaves 0 and fails below.
    int flags = ek_lzo1x_decode(out.data(), &room, stream.data(), &inlen);
    if (room == 0)
        flags |= EK_LZO_OUTPUT_FULL;
    // A failure returns before write_output, so OUT is neither created nor truncated.
    if (flags) {
        std::string why;
        for (const FlagName &f : lzo_flag_names)
            if (flags & f.flag)
                why += (why.empty() ? "" : ", ") + std::string(f.name);
        message("decoding failed: %s (flags %d)", why.c_str(), flags);
        return exit_failure;
    }
    return write_output(out_path, out, out.size() - static_cast<size_t>(room));
}

}  // namespace

const Command lzo1x_command = {
    "lzo1x", "decode a raw LZO1X stream", "-d -s N [IN [OUT]]",
    "Decodes a raw LZO1X stream (no header) whose decoded size is N bytes; standard input and\n"
    "standard output by default, or for \"-\". On failure the decoder's flags are reported by name.\n"
    "\n"
    "  -d, --decode  decode (the only direction there is)\n"
    "  -s, --size=N  the decoded size in bytes\n"
    "  -h, --help    show this help and exit\n",
    lzo1x_options, run_lzo1x};

}  // namespace ektool
