// base64: encode a file as Base64 text, or decode such text.

#include "commands.h"
#include "io.h"
#include "report.h"

#include <ekutil/ekutil.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace ektool {

namespace {

int encode(Input &in, long long width)
{
    // A multiple of 3 bytes, so that each chunk encodes without padding.
    static uint8_t buffer[3 * 16384];
    static char text[EK_BASE64_SIZE(sizeof(buffer))];
    // Characters on the current line, carried over from chunk to chunk: 65536 characters at width
    // 76 fill 862 lines and leave column at 24.
    long long column = 0;
    for (;;) {
        const size_t filled = in.read(buffer, sizeof(buffer));
        if (in.failed())
            return fail_errno(quote(in.name()), in.error());
        if (filled == 0)
            break;
        if (!ek_base64_encode(text, sizeof(text), buffer, static_cast<int>(filled)))
            return fail("cannot encode", EKERROR(EINVAL));
        const size_t length = std::strlen(text);
        if (width == 0) {
            out_write(text, length);
        } else {
            for (size_t done = 0; done < length;) {
                // The run stops at the end of the line or of the chunk, whichever is nearer, so
                // column never passes width and width - column stays positive.
                const size_t run = std::min(length - done, static_cast<size_t>(width - column));
                out_write(text + done, run);
                done += run;
                column += static_cast<long long>(run);
                if (column == width) {
                    out_text("\n");
                    column = 0;
                }
            }
        }
        // A read shorter than the buffer is taken as the end of the input, so padding can come
        // from the last chunk only.
        if (filled < sizeof(buffer))
            break;
    }
    // Like the usual encoder: the last line ends with a line feed, except
    // without wrapping, where the text is one line without one.
    if (column > 0)
        out_text("\n");
    return exit_ok;
}

bool is_alphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// White space is skipped; with ignore_garbage every byte outside the
// alphabet but '='. Padding is optional, but once it starts only padding may
// follow, and never more of it than the last group lacks.
int decode(Input &in, bool ignore_garbage)
{
    std::string pending;  // alphabet characters not decoded yet
    // data_chars counts over the whole input, since pending shrinks as groups are decoded. A '='
    // is counted in padding and not added to pending.
    unsigned long long data_chars = 0, padding = 0;
    std::vector<uint8_t> out;
    uint8_t buffer[1 << 16];
    bool invalid = false;
    for (bool end = false; !end && !invalid;) {
        const size_t n = in.read(buffer, sizeof(buffer));
        if (in.failed())
            return fail_errno(quote(in.name()), in.error());
        end = n < sizeof(buffer);
        for (size_t i = 0; i < n && !invalid; ++i) {
            const char c = static_cast<char>(buffer[i]);
            // '=' is tested ahead of the garbage rule, so ignore_garbage does not hide padding.
            if (c == '=') {
                ++padding;
            } else if (is_alphabet(c) && padding == 0) {
                pending += c;
                ++data_chars;
            } else if (is_alphabet(c)) {
                invalid = true;
            } else {
                invalid = !is_space(c) && !ignore_garbage;
            }
        }
        // A lone last character carries 6 bits, less than a byte. A tail of 2 allows up to two
        // '=', a tail of 3 one and a full group none: QUJD= has tail 0 and padding 1 and is
        // refused.
        const unsigned long long tail = data_chars % 4;
        if (end && !invalid)
            invalid = tail == 1 || padding > (tail ? 4 - tail : 0);
        // Whole groups decode as they come; a short last group at the end.
        const size_t usable = end && !invalid ? pending.size() : pending.size() / 4 * 4;
        if (usable > 0) {
            const std::string groups = pending.substr(0, usable);
            // The extra 3 bytes make room for a short last group: 6 characters get 1 * 3 + 3 = 6
            // bytes and need 4.
            out.resize(usable / 4 * 3 + 3);
            const int decoded = ek_base64_decode(out.data(), groups.c_str(), static_cast<int>(out.size()));
            if (decoded > 0)
                out_write(out.data(), static_cast<size_t>(decoded));
            pending.erase(0, usable);
        }
    }
    // Groups completed before the bad character have been written by now; the message and the
    // status tell that the output is not the whole.
    if (invalid) {
        message("invalid input");
        return exit_failure;
    }
    return exit_ok;
}

enum : int { decode_option = 'd', ignore_garbage_option = 'i', wrap_option = 'w' };

constexpr OptionSpec base64_options[] = {
    {decode_option, 'd', "decode", false},
    {ignore_garbage_option, 'i', "ignore-garbage", false},
    {wrap_option, 'w', "wrap", true},
};

// Goes through options and operands before it opens the input, so a usage error is reported
// without touching a file. A repeated wrap option replaces the former one, and width has no effect
// on decoding.
int run_base64(const Arguments &arguments)
{
    bool decoding = false, ignore_garbage = false;
    long long width = 76;
    for (const ParsedOption &option : arguments.options) {
        switch (option.id) {
        case decode_option: decoding = true; break;
        case ignore_garbage_option: ignore_garbage = true; break;
        case wrap_option:
            if (!parse_integer(option.argument, 0, LLONG_MAX, &width))
                return usage_error("invalid wrap size: '%s'", printable(option.argument).c_str());
            break;
        }
    }
    if (arguments.operands.size() > 1)
        return usage_error("extra operand '%s'", printable(arguments.operands[1]).c_str());
    Input in;
    const char *path = arguments.operands.empty() ? nullptr : arguments.operands[0];
    if (!in.open(path))
        return fail_errno(quote(in.name()), in.error());
    return decoding ? decode(in, ignore_garbage) : encode(in, width);
}

}  // namespace

const Command base64_command = {
    "base64", "encode or decode Base64", "[OPTION]... [FILE]",
    "Encodes FILE (standard input when there is none, or for \"-\") as Base64, or decodes it.\n"
    "\n"
    "  -d, --decode          decode; white space is skipped and the padding may be left out\n"
    "  -i, --ignore-garbage  when decoding, skip every character outside the alphabet\n"
    "  -w, --wrap=COLS       wrap lines after COLS characters (76); 0: one line and no line feed\n"
    "  -h, --help            show this help and exit\n",
    base64_options, run_base64};

}  // namespace ektool
