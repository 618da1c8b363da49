// The commands of the tool, one group per source file.
#ifndef EKUTIL_TOOLS_COMMANDS_H
#define EKUTIL_TOOLS_COMMANDS_H

#include "options.h"

namespace ektool {

extern const Command info_command;         // info.cpp
extern const Command pix_fmts_command;     // tables.cpp
extern const Command sample_fmts_command;
extern const Command layouts_command;
extern const Command colors_command;
extern const Command eval_command;         // eval.cpp
extern const Command parse_command;        // parse.cpp
extern const Command sum_command;          // sum.cpp
extern const Command base64_command;       // base64.cpp
extern const Command lzo1x_command;        // lzo1x.cpp

// A bit of a flag word and its name.
struct FlagName {
    int flag;
    const char *name;
};

// CPU flags as --cpuflags takes them: a number, or flag names joined by '+'
// or ','. info.cpp keeps the names.
bool parse_cpu_flags(const char *text, int *flags);

// A command that takes no operands: a usage error for any.
int no_operands(const Arguments &arguments);

}  // namespace ektool

#endif
