// Listing an option table through the logger.
#include <array>
#include <cstring>

#include "ekutil/log.h"
#include "ekutil/opt.h"
#include "internal/opt.h"

namespace ek::opt {
namespace {

constexpr std::array<const char *, 8> type_labels = {
    "<flags>", "<int>", "<int64>", "<double>", "<float>", "<string>", "<rational>", "<binary>",
};

const char *type_label(int code) { return has_field_type(code) ? type_labels[code] : ""; }

// The letters in the order they are shown, with their flag bits.
struct FlagLetter {
    int bit;
    char letter;
};
constexpr FlagLetter flag_letters[] = {
    {EK_OPT_FLAG_ENCODING, 'E'}, {EK_OPT_FLAG_DECODING, 'D'}, {EK_OPT_FLAG_VIDEO, 'V'},
    {EK_OPT_FLAG_AUDIO, 'A'},    {EK_OPT_FLAG_SUBTITLE, 'S'},
};

// Everything after the padded name: label, letters, help, line feed. Every
// piece is its own message, so the logger prefixes only the line's start.
void show_rest(void *log_ctx, const char *label, const EKOption *o)
{
    ek_log(log_ctx, EK_LOG_INFO, "%-7s ", label);
    for (const FlagLetter &f : flag_letters)
        ek_log(log_ctx, EK_LOG_INFO, "%c", (o->flags & f.bit) ? f.letter : '.');
    if (o->help)
        ek_log(log_ctx, EK_LOG_INFO, " %s", o->help);
    ek_log(log_ctx, EK_LOG_INFO, "\n");
}

int show(void *obj, void *log_ctx, int req_flags, int rej_flags)
{
    if (!obj)
        return -1;
    const EKClass *cls = class_of(obj);
    if (!cls)
        return -1;
    ek_log(log_ctx, EK_LOG_INFO, "%s EKOptions:\n", cls->name);

    auto shown = [&](const EKOption *o) {
        return (o->flags & req_flags) != 0 && (o->flags & rej_flags) == 0;
    };
    for (const EKOption *o = ek_opt_next(obj, nullptr); o; o = ek_opt_next(obj, o)) {
        if (!shown(o) || type_code(o) == EK_OPT_TYPE_CONST)
            continue;
        // A '-' plus 17 characters, or three spaces plus 15 for a constant:
        // both name columns end after 18, so the letters line up.
        ek_log(log_ctx, EK_LOG_INFO, "-%-17s ", o->name);
        show_rest(log_ctx, type_label(type_code(o)), o);
        if (!o->group)
            continue;
        for (const EKOption *c = ek_opt_next(obj, nullptr); c; c = ek_opt_next(obj, c)) {
            if (type_code(c) != EK_OPT_TYPE_CONST || !shown(c) || !c->group ||
                std::strcmp(c->group, o->group) != 0)
                continue;
            ek_log(log_ctx, EK_LOG_INFO, "   %-15s ", c->name);
            show_rest(log_ctx, "", c);
        }
    }
    return 0;
}

}  // namespace
}  // namespace ek::opt

extern "C" int ek_opt_show2(void *obj, void *log_ctx, int req_flags, int rej_flags)
{
    return ek::opt::show(obj, log_ctx, req_flags, rej_flags);
}
