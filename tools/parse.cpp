// parse: the library's text parsers, one kind of value at a time.

#include "commands.h"
#include "report.h"

#include <ekutil/ekutil.h>

#include <cstring>

namespace ektool {

namespace {

constexpr int rate_option = 'r';
constexpr OptionSpec parse_options[] = {{rate_option, 'r', "rate", true}};

// Puts the kind into the command name, so a bad size reads "ekutil: parse size: cannot parse 'x':"
// and then the reason, which fail takes from a held library error if there is one, else from code.
int parse_failed(const char *kind, const char *text, int code)
{
    set_command(std::string("parse ") + kind);
    return fail("cannot parse '" + printable(text) + "'", code);
}

int run_parse(const Arguments &arguments)
{
    const char *rate_text = nullptr;
    // --rate is the only option in parse_options, so any entry is a rate; the last one wins.
    for (const ParsedOption &option : arguments.options)
        rate_text = option.argument;
    // Operands are counted before KIND is looked at, so a single unknown KIND is reported as
    // missing TEXT.
    if (arguments.operands.size() < 2)
        return usage_error("%s", arguments.operands.empty() ? "missing KIND and TEXT" : "missing TEXT");
    if (arguments.operands.size() > 2)
        return usage_error("extra operand '%s'", printable(arguments.operands[2]).c_str());
    const char *kind = arguments.operands[0], *text = arguments.operands[1];
    const bool timecode = !std::strcmp(kind, "timecode");
    // Checked before the kind itself, so an unknown KIND with --rate gets this message.
    if (rate_text && !timecode)
        return usage_error("--rate goes with the timecode kind only");

    // A negative code from a parser means failure, and the value it fills is read only after that
    // test.
    int ret;
    if (!std::strcmp(kind, "size")) {
        int width, height;
        if ((ret = ek_parse_video_size(&width, &height, text)) < 0)
            return parse_failed(kind, text, ret);
        out_printf("%dx%d\n", width, height);
    } else if (!std::strcmp(kind, "rate")) {
        EKRational rate;
        if ((ret = ek_parse_video_rate(&rate, text)) < 0)
            return parse_failed(kind, text, ret);
        out_printf("%d/%d\n", rate.num, rate.den);
    } else if (!std::strcmp(kind, "ratio")) {
        EKRational ratio;
        if ((ret = ek_parse_ratio(&ratio, text, 255, 0, nullptr)) < 0)
            return parse_failed(kind, text, ret);
        out_printf("%d:%d\n", ratio.num, ratio.den);
    } else if (!std::strcmp(kind, "color")) {
        uint8_t rgba[4];
        if ((ret = ek_parse_color(rgba, text, -1, nullptr)) < 0)
            return parse_failed(kind, text, ret);
        out_printf("%d %d %d %d\n", rgba[0], rgba[1], rgba[2], rgba[3]);
    } else if (!std::strcmp(kind, "time") || !std::strcmp(kind, "duration")) {
        int64_t microseconds;
        // The two kinds share one parser; its last argument is true for a duration and false for a
        // point in time.
        if ((ret = ek_parse_time(&microseconds, text, !std::strcmp(kind, "duration"))) < 0)
            return parse_failed(kind, text, ret);
        out_printf("%lld\n", static_cast<long long>(microseconds));
    } else if (!std::strcmp(kind, "layout")) {
        // This call gives a mask, not a code: 0 counts as failure, and EINVAL serves as the reason
        // when no library error is held.
        const uint64_t layout = ek_get_channel_layout(text);
        if (!layout)
            return parse_failed(kind, text, EKERROR(EINVAL));
        char name[256];
        ek_get_channel_layout_string(name, sizeof(name), 0, layout);
        out_printf("0x%016llx %s\n", static_cast<unsigned long long>(layout), name);
    } else if (timecode) {
        // Tested before the rate is parsed, as rate_text is null without the option.
        if (!rate_text)
            return usage_error("the timecode kind needs --rate R");
        EKRational rate;
        // A bad rate is reported as kind "rate" with the option's text, so the message points to
        // --rate and not to TEXT.
        if ((ret = ek_parse_video_rate(&rate, rate_text)) < 0)
            return parse_failed("rate", rate_text, ret);
        EKTimecode tc;
        if ((ret = ek_timecode_init_from_string(&tc, rate, text, nullptr)) < 0)
            return parse_failed(kind, text, ret);
        char buf[EK_TIMECODE_STR_SIZE];
        out_printf("%d %s\n", static_cast<int>(tc.start), ek_timecode_make_string(&tc, buf, 0));
    } else {
        // A new kind needs a branch above, a name in this list and a line in the help text.
        return usage_error("unknown kind '%s' (size, rate, ratio, color, time, duration, layout, timecode)",
                           printable(kind).c_str());
    }
    return exit_ok;
}

}  // namespace

const Command parse_command = {
    "parse", "parse a size, rate, ratio, colour, time, duration, layout or timecode",
    "KIND TEXT [-r R]",
    "Parses TEXT as KIND and prints the value:\n"
    "  size      WIDTHxHEIGHT          rate      NUM/DEN\n"
    "  ratio     NUM:DEN               color     RED GREEN BLUE ALPHA\n"
    "  time      microseconds since 1970-01-01 UTC\n"
    "  duration  microseconds\n"
    "  layout    the channel mask and its name\n"
    "  timecode  the frame number and the timecode (needs --rate)\n"
    "\n"
    "  -r, --rate=R  the frame rate of a timecode (25, 30000/1001, ntsc...)\n"
    "  -h, --help    show this help and exit\n",
    parse_options, run_parse};

}  // namespace ektool
