// pix_fmts, sample_fmts, layouts, colors: the library's tables, one entry a line.

#include "commands.h"
#include "report.h"

#include <ekutil/ekutil.h>

namespace ektool {

namespace {

// Prints the library's built-in tables as text, one runner for each listing command. A runner
// first returns any nonzero status from no_operands, then walks its table and prints each entry as
// it is fetched. A failed write ends the program inside out_printf, so the loops carry no error
// handling. The Command records at the end tie each runner to its name and help text.
int run_pix_fmts(const Arguments &arguments)
{
    if (const int status = no_operands(arguments))
        return status;
    char line[128];
    out_printf("%s\n", ek_get_pix_fmt_string(line, sizeof(line), EK_PIX_FMT_NONE));
    // A value without a name is skipped, so gaps in the numbering print no line.
    for (int fmt = 0; fmt < EK_PIX_FMT_COUNT; ++fmt)
        if (ek_get_pix_fmt_name(static_cast<EKPixelFormat>(fmt)))
            out_printf("%s\n", ek_get_pix_fmt_string(line, sizeof(line), static_cast<EKPixelFormat>(fmt)));
    return exit_ok;
}

int run_sample_fmts(const Arguments &arguments)
{
    if (const int status = no_operands(arguments))
        return status;
    char line[128];
    out_printf("%s\n", ek_get_sample_fmt_string(line, sizeof(line), EK_SAMPLE_FMT_NONE));
    // Unlike the pixel formats, every value below the count gets a line, with no test for a name.
    for (int fmt = 0; fmt < EK_SAMPLE_FMT_COUNT; ++fmt)
        out_printf("%s\n", ek_get_sample_fmt_string(line, sizeof(line), static_cast<EKSampleFormat>(fmt)));
    return exit_ok;
}

// "FL+FR+LFE" for a mask; a bit without a name shows as "bitN".
std::string channel_names(uint64_t layout)
{
    std::string names;
    for (int bit = 0; bit < 64; ++bit) {
        // The 64-bit one matters: shifting a plain int could not reach the upper bits.
        const uint64_t channel = uint64_t{1} << bit;
        if (!(layout & channel))
            continue;
        // The separator goes before every name but the first; a mask of 0 gives an empty string.
        if (!names.empty())
            names += '+';
        const char *name = ek_get_channel_name(channel);
        names += name ? name : "bit" + std::to_string(bit);
    }
    return names;
}

int run_layouts(const Arguments &arguments)
{
    if (const int status = no_operands(arguments))
        return status;
    // The mask column is 18 wide: "0x" and 16 digits.
    out_printf("%-12s %-8s %-18s %s\n", "name", "channels", "mask", "layout");
    uint64_t layout;
    const char *name;
    // The first nonzero return ends the list; layout and name are read only after a 0.
    for (unsigned i = 0; ek_get_standard_channel_layout(i, &layout, &name) == 0; ++i)
        out_printf("%-12s %-8d 0x%016llx %s\n", name, ek_get_channel_layout_nb_channels(layout),
                   static_cast<unsigned long long>(layout), channel_names(layout).c_str());
    return exit_ok;
}

int run_colors(const Arguments &arguments)
{
    if (const int status = no_operands(arguments))
        return status;
    const uint8_t *rgb;
    // A null name ends the list before rgb is read. Two digits per component keep leading zeros:
    // 0, 128, 255 prints as #0080ff.
    for (int i = 0; const char *name = ek_get_known_color_name(i, &rgb); ++i)
        out_printf("%-24s #%02x%02x%02x\n", name, rgb[0], rgb[1], rgb[2]);
    return exit_ok;
}

}  // namespace

const Command pix_fmts_command = {
    "pix_fmts", "list the pixel formats", "",
    "Lists every defined pixel format: name, number of components, bits per pixel.\n"
    "\n"
    "  -h, --help  show this help and exit\n",
    {}, run_pix_fmts};

const Command sample_fmts_command = {
    "sample_fmts", "list the sample formats", "",
    "Lists the sample formats with their depth in bits.\n"
    "\n"
    "  -h, --help  show this help and exit\n",
    {}, run_sample_fmts};

const Command layouts_command = {
    "layouts", "list the named channel layouts", "",
    "Lists the named channel layouts with their channel count, mask and channels.\n"
    "\n"
    "  -h, --help  show this help and exit\n",
    {}, run_layouts};

const Command colors_command = {
    "colors", "list the colour names", "",
    "Lists the colour names the colour parser knows, with their hexadecimal values.\n"
    "\n"
    "  -h, --help  show this help and exit\n",
    {}, run_colors};

}  // namespace ektool
