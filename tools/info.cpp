// info: what this build of the library is and what it runs on.

#include "commands.h"
#include "report.h"

#include <ekutil/ekutil.h>

#include <cstring>

#include "internal/kernels.h"

namespace ektool {

namespace {

// Used in both directions: run_info prints these names and parse_cpu_flags reads them. A name must
// not contain '+' or ',', which separate names in the input.
constexpr FlagName cpu_flag_names[] = {
    {EK_CPU_FLAG_MMX, "mmx"},         {EK_CPU_FLAG_MMX_EXT, "mmxext"},     {EK_CPU_FLAG_3DNOW, "3dnow"},
    {EK_CPU_FLAG_SSE, "sse"},         {EK_CPU_FLAG_SSE2, "sse2"},          {EK_CPU_FLAG_3DNOW_EXT, "3dnowext"},
    {EK_CPU_FLAG_SSE3, "sse3"},       {EK_CPU_FLAG_SSSE3, "ssse3"},        {EK_CPU_FLAG_SSE41, "sse4.1"},
    {EK_CPU_FLAG_SSE42, "sse4.2"},    {EK_CPU_FLAG_XOP, "xop"},            {EK_CPU_FLAG_FMA4, "fma4"},
    {EK_CPU_FLAG_AVX, "avx"},         {EK_CPU_FLAG_ATOM, "atom"},          {EK_CPU_FLAG_SSE3_SLOW, "sse3slow"},
    {EK_CPU_FLAG_SSE2_SLOW, "sse2slow"},
};

// One "key: value" line each; further lines (such as the code each family
// runs) go after the CPU flags.
int run_info(const Arguments &arguments)
{
    if (const int status = no_operands(arguments))
        return status;
    const unsigned version = ekutil_version();
    // The low two bytes are minor and micro, the rest major: 0x010203 prints as 1.2.3.
    out_printf("version: %u.%u.%u\n", version >> 16, (version >> 8) & 0xFF, version & 0xFF);
    out_printf("version_int: %u (0x%06X)\n", version, version);
    out_printf("configuration: %s\n", ekutil_configuration());
    out_printf("license: %s\n", ekutil_license());
    const int flags = ek_get_cpu_flags();
    // The line stays open for the names; its newline comes with "kernels:". Set bits missing from
    // the table show only in the hex value.
    out_printf("cpu_flags: 0x%08X", static_cast<unsigned>(flags));
    for (const FlagName &f : cpu_flag_names)
        if (flags & f.flag)
            out_printf(" %s", f.name);
    out_text("\nkernels:");
    ek::report_kernels([](const char *family, const char *kernel, void *) { out_printf(" %s=%s", family, kernel); },
                       nullptr);
    out_text("\n");
    return exit_ok;
}

}  // namespace

// Tries the text as a number first, then as names joined by '+' or ','. An unknown name leaves
// *flags untouched.
bool parse_cpu_flags(const char *text, int *flags)
{
    long long value;
    // The range admits both signed and unsigned spellings of 32 bits, so -1 and 0xFFFFFFFF both
    // set every bit.
    if (parse_integer(text, -0x80000000LL, 0xFFFFFFFFLL, &value, 0)) {
        *flags = static_cast<int>(static_cast<unsigned>(value));
        return true;
    }
    int result = 0;
    for (const char *p = text; *p;) {
        const size_t length = std::strcspn(p, "+,");
        bool known = false;
        for (const FlagName &f : cpu_flag_names) {
            // Comparing lengths first keeps "sse" from matching the start of "sse2", or the
            // reverse.
            if (std::strlen(f.name) == length && !std::strncmp(p, f.name, length)) {
                result |= f.flag;
                known = true;
            }
        }
        // An empty piece matches no name, so "sse++avx" fails here.
        if (!known)
            return false;
        // Steps past the name and one separator, so a single trailing separator, as in "sse+", is
        // accepted.
        p += length;
        if (*p)
            ++p;
    }
    *flags = result;
    // Empty text never enters the loop, so it is refused here, after *flags has been set to 0.
    return *text != '\0';
}

const Command info_command = {
    "info", "show the library's version, configuration, licence and CPU flags", "",
    "Prints the library's version, configuration and licence, and the CPU flags in use\n"
    "(all those detected, or those forced with --cpuflags), and the code each family runs\n"
    "with them (\"portable\", or the instruction set of its processor-specific kernel).\n"
    "\n"
    "  -h, --help  show this help and exit\n",
    {}, run_info};

}  // namespace ektool
